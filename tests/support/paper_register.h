// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// A second register for the tests, written from the wire protocol alone and sharing nothing with
// the project's emulator model: it frames its own replies, keeps its own shift counters and a
// paper tape of what it printed. It knows only what a sale, a deposit and a Z report need, so a
// verdict reached against both registers does not rest on one register program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/platform/sim/sim.h"
#include "tests/support/packet.h"

namespace vn::test {

class PaperRegister : public sim::Peer {
 public:
  enum class Printed { kCheck, kDuplicate, kDeposit, kZReport };

  explicit PaperRegister(std::function<platform::LocalTime()> now) : now_(std::move(now)) {}

  // The shift as the register counts it.
  uint32_t shift_number = 1;
  bool shift_open = false;
  uint32_t checks = 0;
  int64_t turnover = 0, drawer = 0;  // kopecks
  std::vector<Printed> tape;
  std::vector<uint8_t> commands;  // every request's command byte, as heard
  int Heard(uint8_t command) const {
    int n = 0;
    for (uint8_t c : commands) n += c == command;
    return n;
  }
  int32_t number = 777;

  // The next print_check or add_sum runs, and the register then answers nothing at all until
  // `mute` is cleared (the cable was pulled after the command).
  bool mute_after_commit = false;
  bool mute = false;
  // The next print_check is lost on the line (never heard), and the register answers nothing
  // until `mute` is cleared.
  bool drop_next_commit = false;

  int Count(Printed kind) const {
    int n = 0;
    for (Printed p : tape) n += p == kind;
    return n;
  }

  std::vector<sim::Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) override {
    if (size < 5 || data[0] != 0x02 || data[1] + 2u != size) return {};
    const uint8_t command = data[3];
    commands.push_back(command);
    const std::string body(reinterpret_cast<const char*>(data + 4), size - 5);
    if (mute) return {};
    if (command == 0x23 && drop_next_commit) {
      drop_next_commit = false;
      mute = true;
      return {};
    }
    std::optional<Bytes> reply = Answer(command, body);
    if (mute || !reply) return {};
    return {sim::Chunk{now_us + 1500, *reply}};
  }

 private:
  static constexpr uint8_t kReady = 0xAF, kTaken = 0xA2, kPrepared = 0xA3;

  static std::string Element(const std::string& body, const std::string& tag) {
    const std::size_t b = body.find("<" + tag + ">");
    const std::size_t e = body.find("</" + tag + ">");
    if (b == std::string::npos || e == std::string::npos) return {};
    return body.substr(b + tag.size() + 2, e - b - tag.size() - 2);
  }
  // "123.45" -> 12345, "-1.50" -> -150, "1.500" with `digits` 3 -> 1500.
  static int64_t Fixed(const std::string& text, int digits) {
    int64_t whole = 0, fraction = 0;
    int seen = -1;
    bool negative = false;
    for (char c : text) {
      if (c == '-') negative = true;
      if (c == '.') seen = 0;
      if (c < '0' || c > '9') continue;
      if (seen < 0) {
        whole = whole * 10 + (c - '0');
      } else if (seen < digits) {
        fraction = fraction * 10 + (c - '0');
        ++seen;
      }
    }
    for (; seen < digits; ++seen) fraction *= 10;
    int64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    const int64_t v = whole * scale + fraction;
    return negative ? -v : v;
  }
  static std::string Money(int64_t k) {
    char t[40];
    std::snprintf(t, sizeof t, "%s%lld.%02lld", k < 0 ? "-" : "", (long long)((k < 0 ? -k : k) / 100),
                  (long long)((k < 0 ? -k : k) % 100));
    return t;
  }
  static uint8_t Bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

  std::optional<Bytes> Answer(uint8_t command, const std::string& body) {
    switch (command) {
      case 0x08: {  // who it is
        const std::string xml = "<name>\xCD\xCE\xD0\xC4\xC0-02\xCC\xCA</name><num>" + std::to_string(number) +
                                "</num><v>3.01.2</v><d>7</d>";
        return Packet(0x88, xml);
      }
      case 0x04: {  // its clock, the same as the computer's
        const platform::LocalTime t = now_();
        return Packet(0x84,
                      {0, Bcd(t.second), Bcd(t.minute), Bcd(t.hour), 0, Bcd(t.day), Bcd(t.month), Bcd(t.year % 100)});
      }
      case 0x7F:  // out of online mode; drops an unprinted check
      case 0x03:
        state_ = kReady;
        purchases_ = 0;
        open_total_ = 0;
        paid_ = false;
        return Packet(kReady);
      case 0x30:
        return Packet(0xE0, {0});
      case 0x07:
      case 0x09:
        return Packet(0x87);
      case 0x20:
        return Packet(state_);
      case 0x11:
        return Packet(0x91, "<nr>" + std::to_string(purchases_) + "</nr>");
      case 0x21: {  // a purchase: price x quantity, rounded halves up, less its discount
        const int64_t price = Fixed(Element(body, "p"), 2), quantity = Fixed(Element(body, "q"), 3);
        pending_ = (price * quantity + 500) / 1000;
        state_ = kTaken;
        return Packet(0xF1, {0});
      }
      case 0x22:
        if (state_ == kTaken) {
          open_total_ += pending_;
          ++purchases_;
          state_ = kReady;
        }
        return Packet(0xA2);
      case 0x24:
        return Packet(0xF4, {0});
      case 0x33:
        type_ = int(Fixed(Element(body, "ty"), 0));
        paid_ = true;
        texts_ = 0;
        return Packet(0xE3, {0});
      case 0x35:
        if (paid_ && ++texts_ == 2) state_ = kPrepared;
        return Packet(0xE5, {0});
      case 0x23:
        if (state_ == kPrepared) {
          shift_open = true;
          ++checks;
          turnover += type_ == 1 ? -open_total_ : open_total_;
          drawer += type_ == 1 ? -open_total_ : type_ == 0 ? open_total_ : 0;
          tape.push_back(Printed::kCheck);
          state_ = kReady;
          purchases_ = 0;
          open_total_ = 0;
          paid_ = false;
          have_last_ = true;
        } else if (have_last_) {
          tape.push_back(Printed::kDuplicate);
        } else {
          return Packet(0xA3, {1});
        }
        if (mute_after_commit) mute = true, mute_after_commit = false;
        return Packet(0xA3, {0});
      case 0x10: {
        const std::string xml = "<nw>" + std::to_string(shift_number) + "</nw><st>" + (shift_open ? "3" : "0") +
                                "</st><ch>" + std::to_string(checks) + "</ch><sum>" + Money(turnover) + "</sum><cash>" +
                                Money(drawer) + "</cash>";
        return Packet(0x90, xml);
      }
      case 0x06:
        return Packet(0x86, {0});
      case 0x34: {
        drawer += Fixed(Element(body, "sum"), 2);
        shift_open = true;
        tape.push_back(Printed::kDeposit);
        if (mute_after_commit) mute = true, mute_after_commit = false;
        return Packet(0xE4, {0});
      }
      case 0x36:
        if (!shift_open) return Packet(0xE6, {4});
        tape.push_back(Printed::kZReport);
        ++shift_number;
        shift_open = false;
        checks = 0;
        turnover = 0;
        return Packet(0xE6, {0});
      default:
        return std::nullopt;
    }
  }

  std::function<platform::LocalTime()> now_;
  uint8_t state_ = kReady;
  int purchases_ = 0;
  int64_t pending_ = 0, open_total_ = 0;
  int type_ = 0;
  bool paid_ = false;
  int texts_ = 0;
  bool have_last_ = false;
};

}  // namespace vn::test
