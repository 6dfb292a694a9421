// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// A register stand-in on the simulated clock whose replies the test writes out by hand
// (tests/support/packet.h), so the exact bytes both ways are pinned. It answers each request with
// the next entry of `script` while there is one, otherwise by the request's command byte.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/link/link.h"
#include "driver/platform/sim/sim.h"
#include "tests/support/packet.h"

namespace vn::test {

inline Bytes Status(uint8_t code, uint8_t status) { return Packet(code, {status}); }

class ScriptedRegister : public sim::Peer {
 public:
  using Answer = std::function<std::vector<sim::Chunk>(const Bytes& request, uint64_t now_us)>;
  static constexpr uint64_t kAnswerAfterUs = 2000;

  // Every request with this command gets `reply` after `delay_us`.
  void Reply(uint8_t command, Bytes reply, uint64_t delay_us = kAnswerAfterUs) {
    answers_[command] = [reply, delay_us](const Bytes&, uint64_t now) {
      return std::vector<sim::Chunk>{{now + delay_us, reply}};
    };
  }
  void AnswerWith(uint8_t command, Answer answer) { answers_[command] = std::move(answer); }
  void Silence(uint8_t command) { answers_.erase(command); }

  std::vector<sim::Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) override {
    requests.emplace_back(data, data + size);
    if (!script.empty()) {
      std::optional<Bytes> reply = std::move(script.front());
      script.pop_front();
      if (!reply) return {};
      return {sim::Chunk{now_us + kAnswerAfterUs, *reply}};
    }
    if (size < 4) return {};
    auto it = answers_.find(data[3]);
    if (it == answers_.end()) return {};
    return it->second(requests.back(), now_us);
  }

  // One entry per request, in order, before the answers by command; nullopt is silence.
  std::deque<std::optional<Bytes>> script;
  std::vector<Bytes> requests;

 private:
  std::map<uint8_t, Answer> answers_;
};

// Simulated platform, a link open on COM1 to the scripted register, a log kept in memory.
class ScriptedRegisterTest : public ::testing::Test {
 protected:
  class MemoryFiles : public platform::Files {
   public:
    bool Append(const std::string&, const std::string& bytes) override {
      text += bytes;
      return true;
    }
    // The document record's file, in memory.
    bool ReadWhole(const std::string& path, std::string* bytes) override {
      auto it = files.find(path);
      if (it == files.end()) return false;
      *bytes = it->second;
      return true;
    }
    bool ReplaceDurably(const std::string& path, const std::string& bytes) override {
      files[path] = bytes;
      return true;
    }
    bool Rename(const std::string& from, const std::string& to) override {
      files[to] = files[from];
      files.erase(from);
      return true;
    }
    bool Remove(const std::string& path) override {
      files.erase(path);
      return true;
    }
    std::string StateDirectory(bool) override { return {}; }
    std::string ProgramPath() override { return "/usr/bin/pos"; }
    long long ProcessId() override { return 100; }
    std::string text;
    std::map<std::string, std::string> files;
  };

  ScriptedRegisterTest() {
    sim.platform.files = &log;
    platform::Install(&sim.platform);
    sim.ports.Attach("COM1", &kkm);
    OpenPort(link.Port.get(), 1, 115200);
    start_us = sim.clock.NowUs();
  }

  uint64_t ElapsedMs() const { return (sim.clock.NowUs() - start_us) / 1000; }

  sim::SimPlatform sim;
  MemoryFiles log;
  ScriptedRegister kkm;
  LinkState link;
  uint64_t start_us = 0;
};

}  // namespace vn::test
