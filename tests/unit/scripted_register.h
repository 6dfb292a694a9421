// A register that answers each request with the next packet of a script, on the simulated
// clock; the test builds the reply bytes by hand, so the exact bytes both ways are pinned.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/link/link.h"
#include "driver/platform/sim/sim.h"

namespace vn::test {

using Bytes = std::vector<uint8_t>;

// A whole packet: start, length, address 0, code, data, checksum.
inline Bytes Packet(uint8_t code, std::string_view data = {}) {
  Bytes p(data.size() + 5);
  link::BuildPacket(0, code, reinterpret_cast<const uint8_t*>(data.data()), data.size(), p.data());
  return p;
}
inline Bytes Packet(uint8_t code, std::initializer_list<uint8_t> data) {
  return Packet(code, std::string_view(reinterpret_cast<const char*>(data.begin()), data.size()));
}
inline Bytes Status(uint8_t code, uint8_t status) { return Packet(code, {status}); }

class ScriptedRegister : public sim::Peer {
 public:
  static constexpr uint64_t kAnswerAfterUs = 2000;
  // One entry per request, in order; nullopt (or the end of the script) is silence.
  std::deque<std::optional<Bytes>> script;
  std::vector<Bytes> requests;

  std::vector<sim::Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) override {
    requests.emplace_back(data, data + size);
    if (script.empty()) return {};
    std::optional<Bytes> reply = std::move(script.front());
    script.pop_front();
    if (!reply) return {};
    return {sim::Chunk{now_us + kAnswerAfterUs, *reply}};
  }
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
    std::string text;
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
