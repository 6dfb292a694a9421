// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Packets written out by hand for the tests, independent of the driver's own framing:
// 02, length, address, command, data, checksum (the complement of the sum of the bytes before it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vn::test {

using Bytes = std::vector<uint8_t>;

inline uint8_t Sum(const uint8_t* bytes, std::size_t size) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
  return uint8_t(~sum);
}

inline Bytes Packet(uint8_t code, const Bytes& data = {}, uint8_t address = 0) {
  Bytes p{0x02, uint8_t(data.size() + 3), address, code};
  for (uint8_t b : data) p.push_back(b);  // (g++ 12 takes an insert here for an overflow)
  p.push_back(Sum(p.data(), p.size()));
  return p;
}
inline Bytes Packet(uint8_t code, std::string_view data, uint8_t address = 0) {
  return Packet(code, Bytes(data.begin(), data.end()), address);
}
inline Bytes Packet(uint8_t code, std::initializer_list<uint8_t> data, uint8_t address = 0) {
  return Packet(code, Bytes(data), address);
}

}  // namespace vn::test
