// Counts exchanges and wire bytes from the driver's own packet trace lines.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/link/trace.h"

namespace vn::bench {

class WireCount : public link::PacketTrace {
 public:
  uint64_t exchanges = 0;  // first attempts
  uint64_t attempts = 0;
  uint64_t bytes = 0;  // both ways

  void Reset() { exchanges = attempts = bytes = 0; }

  // "<date> <time> k/N > 02 03 00 20 DA < 02 04 00 AF 00 4A 587 us ok"; a password body shows
  // as "<17 bytes hidden>" (and its checksum is not shown).
  void Write(std::string_view line) override {
    std::vector<std::string_view> t;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t end = std::min(line.find_first_of(" \n", at), line.size());
      if (end > at) t.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    std::size_t i = 0;
    while (i < t.size() && t[i] != ">") ++i;
    if (i < 1 || i >= t.size()) return;
    ++attempts;
    if (t[i - 1].substr(0, 2) == "1/") ++exchanges;
    std::size_t us = t.size();
    while (us > 0 && t[us - 1] != "us") --us;
    const std::size_t stop = us >= 2 ? us - 2 : 0;  // the round-trip number
    for (++i; i < stop; ++i) {
      const std::string_view s = t[i];
      if (s.size() == 2 && s != "<>" && IsHex(s))
        ++bytes;
      else if (s.size() > 1 && s[0] == '<' && s[1] >= '0' && s[1] <= '9')
        bytes += std::strtoull(std::string(s.substr(1)).c_str(), nullptr, 10) + 1;  // body + checksum
    }
  }

 private:
  static bool IsHex(std::string_view s) {
    for (char c : s)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
  }
};

}  // namespace vn::bench
