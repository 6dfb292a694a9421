// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// A connected driver on the simulated clock, talking to the register model in-process.
// Faults are scripted by the occurrence of a command on the wire: the n-th request of a
// command can be lost on the line (the register never hears it) or answered with an
// emulator fault.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VellNorda02MK.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "cp1251.h"
#include "driver/platform/sim/sim.h"
#include "emulator/inprocess.h"
#include "emulator/model.h"

namespace vn::test {

using vn::operator""_cp;

inline std::string Utf8(std::string_view cp1251_text) { return cp1251::ToUtf8(cp1251_text); }

// What the host's event procedures saw.
struct EventLog {
  std::vector<int> prepare;
  int query = 0;
  int close_check = 0;
  std::vector<int> errors;
  std::vector<std::string> messages;    // what the error event was given, cp1251
  std::function<void(int)> on_prepare;  // runs inside the prepare event
};
inline EventLog* g_events = nullptr;

inline void VN_STDCALL OnPrepare(int percent) {
  g_events->prepare.push_back(percent);
  if (g_events->on_prepare) g_events->on_prepare(percent);
}
inline void VN_STDCALL OnQuery() { ++g_events->query; }
inline void VN_STDCALL OnCloseCheck() { ++g_events->close_check; }
inline void VN_STDCALL OnError(int code, const char* message) {
  g_events->errors.push_back(code);
  g_events->messages.push_back(message ? message : "");
}

// One scripted fault: requests number `from` to `to` (1-based, counted per command since the
// script was armed) are lost on the line, or answered with `fault`.
struct Rule {
  uint8_t command = 0;
  int from = 1;
  int to = 1;
  std::optional<emu::Fault> fault;  // none: the request is lost
};

inline Rule Lost(uint8_t command, int from = 1, int count = 10) { return {command, from, from + count - 1, {}}; }
inline Rule Answer(uint8_t command, int from, int count, emu::FaultKind kind, int value = 0) {
  emu::Fault f;
  f.kind = kind;
  f.value = value;
  return {command, from, from + count - 1, f};
}

class ScriptedLine : public sim::Peer {
 public:
  explicit ScriptedLine(emu::Model& model) : model_(model) {}

  std::vector<sim::Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) override {
    if (size >= 4 && data[0] == 0x02) {
      const uint8_t command = data[3];
      sent.push_back(command);
      if (on_command) on_command(command);
      const int n = ++count_[command];
      for (const Rule& r : rules)
        if (r.command == command && n >= r.from && n <= r.to) {
          if (!r.fault) return {};
          emu::Fault f = *r.fault;
          f.command = command;
          f.count = 1;
          model_.Inject(f);
        }
    }
    return emu::OnWire(model_.Receive(data, size, now_us));
  }

  // Starts counting afresh.
  void Arm(std::vector<Rule> r) {
    rules = std::move(r);
    count_.fill(0);
    sent.clear();
  }

  std::vector<Rule> rules;
  std::vector<uint8_t> sent;                        // command byte of every request the host wrote since Arm
  std::function<void(uint8_t command)> on_command;  // called as each request arrives

 private:
  emu::Model& model_;
  std::array<int, 256> count_{};
};

// Whole files kept in memory (the document record), a state directory and the program's
// identity as the test sets them; `writable` false makes every write fail.
class MemoryFiles : public platform::Files {
 public:
  bool ReadWhole(const std::string& path, std::string* bytes) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    *bytes = it->second;
    return true;
  }
  bool ReplaceDurably(const std::string& path, const std::string& bytes) override {
    if (!writable) return false;
    if (path.rfind(state_dir, 0) != 0 && !protocol_dir_writable) return false;
    files[path] = bytes;
    ++writes;
    return true;
  }
  bool Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    files.erase(it);
    return true;
  }
  bool Remove(const std::string& path) override {
    files.erase(path);
    return true;
  }
  std::string StateDirectory(bool) override { return state_dir; }
  std::string ProgramPath() override { return program; }
  long long ProcessId() override { return pid; }

  std::map<std::string, std::string> files;
  std::string state_dir = "/state/vellnorda/";
  std::string program = "/usr/bin/pos";
  long long pid = 100;
  bool writable = true;               // false: no file can be written
  bool protocol_dir_writable = true;  // false: only the state directory can
  int writes = 0;
};

// Collects protocol log entries as their texts (time stamp taken off, line ends as "\n").
class CapturedLog : public MemoryFiles {
 public:
  bool Append(const std::string&, const std::string& bytes) override {
    std::string text = bytes.substr(bytes.find(' ', bytes.find(' ') + 1) + 1);
    if (text.size() >= 2) text.resize(text.size() - 2);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
    entries.push_back(plain);
    return true;
  }
  std::vector<std::string> entries;
};

class ModelRegisterTest : public ::testing::Test {
 protected:
  ModelRegisterTest() {
    platform_ = {&sim_.clock, &sim_.ports, &log_, &sim_.pump, sim_.platform.dialog};
    platform::Install(&platform_);
    register_.UseClock(sim_.clock);
    sim_.ports.Attach("COM1", &line_);
    g_events = &events_;
  }

  void SetUp() override {
    TNordaVell& d = Driver();
    d.link.Port->Close();
    d.sales = {};
    d.events = {};
    d.ClearBufMode = true;
    d.records.reset();  // each test starts as a new process would, on its own files
    d.last_document = {};
    ASSERT_EQ(ConnectKKM(1), 1) << Utf8(d.ErrorText);
    SetChPrepareEvent(&OnPrepare);
    SetQueryEvent(&OnQuery);
    SetCloseCheckEvent(&OnCloseCheck);
    SetErrorEvent(&OnError);
    Arm({});
  }

  void TearDown() override {
    Driver().link.Port->Close();
    Driver().events = {};
    g_events = nullptr;
  }

  // Starts a scenario: the wire record, the log and the events begin here.
  void Arm(std::vector<Rule> rules) {
    line_.Arm(std::move(rules));
    log_.entries.clear();
    events_ = {};
    start_ms_ = sim_.clock.TickMs();
  }

  static void Add(std::string_view name, uint32_t price, uint32_t quantity, uint8_t section = 1, int32_t discount = 0) {
    SalesBuffer& s = Driver().sales;
    Purchase p;
    p.Name.assign(name);
    p.Price = price;
    p.Quantity = quantity;
    p.Section = section;
    p.Discount = discount;
    s.purchases.push_back(p);
  }

  int ErrorCode() const { return Driver().ErrorCode; }
  std::string ErrorText() const { return Utf8(Driver().ErrorText); }
  std::vector<std::string> LogUtf8() const {
    std::vector<std::string> out;
    for (const std::string& e : log_.entries) out.push_back(Utf8(e));
    return out;
  }
  bool Logged(std::string_view utf8) const {
    for (const std::string& e : LogUtf8())
      if (e == utf8) return true;
    return false;
  }
  int Sent(uint8_t command) const {
    int n = 0;
    for (uint8_t c : line_.sent) n += c == command;
    return n;
  }
  uint64_t ElapsedMs() { return sim_.clock.TickMs() - start_ms_; }

  sim::SimPlatform sim_;
  CapturedLog log_;
  platform::Platform platform_{};
  emu::InProcessRegister register_;
  emu::Model& model_ = register_.model();
  ScriptedLine line_{model_};
  EventLog events_;
  uint64_t start_ms_ = 0;
};

// Link parts as ReportLinkFailure composes them.
inline std::string NoReply() { return "\n (kkm: 8, ККМ не отвечает)"; }
inline std::string LinkPart(int code, std::string_view text) {
  return "\n (kkm: " + std::to_string(code) + ", " + std::string(text) + ")";
}

// What VellNordaLastDocument says of the last fiscal export: `known` is its return value.
struct Outcome {
  int known = 0;
  int outcome = 0, shift = 0, checks = 0;
};
inline Outcome Last() {
  Outcome o;
  o.known = VellNordaLastDocument(&o.outcome, &o.shift, &o.checks);
  return o;
}

}  // namespace vn::test
