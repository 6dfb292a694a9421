// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The exchanges of a document as the driver's own packet trace shows them: each attempt's
// command, bytes both ways, round trip, outcome, and when its line was written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/link/trace.h"

namespace vn::bench {

struct TracedAttempt {
  uint8_t command = 0;
  int attempt = 1;  // 1 for the first attempt of an exchange
  uint64_t request_bytes = 0, reply_bytes = 0;
  double round_trip_us = 0;
  bool ok = false;
  double end_us = 0;  // when the line was written, on the benchmark's own steady clock
  double sent_us() const { return end_us - round_trip_us; }
};

inline double SteadyUs() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class WireCount : public link::PacketTrace {
 public:
  std::vector<TracedAttempt> attempts;

  void Reset() { attempts.clear(); }

  // "<date> <time> k/N > 02 03 00 20 DA < 02 04 00 AF 00 4A 587 us ok  get_state → …"; a password
  // body shows as "<17 bytes hidden>" (its checksum is not shown), a missing reply as "-".
  void Write(std::string_view line) override {
    const double now = SteadyUs();
    std::vector<std::string_view> t;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t end = std::min(line.find_first_of(" \n", at), line.size());
      if (end > at) t.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    std::size_t i = 0;
    while (i < t.size() && t[i] != ">") ++i;
    if (i < 1 || i >= t.size()) return;
    TracedAttempt a;
    a.end_us = now;
    a.attempt = std::atoi(std::string(t[i - 1]).c_str());
    int index = 0;  // of the request byte
    for (++i; i < t.size() && t[i] != "<"; ++i) {
      const std::string_view s = t[i];
      if (s.size() > 1 && s[0] == '<' && s[1] >= '0' && s[1] <= '9') {
        a.request_bytes += std::strtoull(std::string(s.substr(1)).c_str(), nullptr, 10) + 1;  // body + checksum
        i += 2;                                                                               // "bytes hidden>"
      } else if (IsHex(s)) {
        if (index++ == 3) a.command = uint8_t(std::strtoul(std::string(s).c_str(), nullptr, 16));
        ++a.request_bytes;
      }
    }
    for (++i; i + 1 < t.size(); ++i) {
      if (t[i + 1] == "us" && IsDecimal(t[i])) {
        a.round_trip_us = std::strtod(std::string(t[i]).c_str(), nullptr);
        a.ok = i + 2 < t.size() && t[i + 2] == "ok";
        break;
      }
      if (IsHex(t[i])) ++a.reply_bytes;
    }
    attempts.push_back(a);
  }

 private:
  static bool IsHex(std::string_view s) {
    if (s.size() != 2) return false;
    for (char c : s)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
  }
  static bool IsDecimal(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  }
};

}  // namespace vn::bench
