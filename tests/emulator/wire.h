// Packets written out by hand for the emulator tests: 02, length, address, command, data, ~sum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/model.h"

namespace vn::emu::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Pkt(uint8_t command, const std::string& data = {}, uint8_t address = 0) {
  Bytes p;
  p.reserve(data.size() + 5);
  for (uint8_t b : {uint8_t(0x02), uint8_t(data.size() + 3), address, command}) p.push_back(b);
  for (char c : data) p.push_back(uint8_t(c));
  unsigned sum = 0;
  for (uint8_t b : p) sum += b;
  p.push_back(uint8_t(~sum));
  return p;
}

// A text body as the host sends it: the text and a zero byte.
inline std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// Sends bytes, returns all the reply bytes joined (the chunk timing is looked at separately).
inline Bytes Send(Model& m, const Bytes& bytes, uint64_t now_us = 0) {
  Bytes out;
  for (const auto& c : m.Receive(bytes.data(), bytes.size(), now_us)) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  return out;
}

inline std::string Data(const Bytes& reply) {
  return reply.size() < 5 ? std::string() : std::string(reply.begin() + 4, reply.end() - 1);
}

}  // namespace vn::emu::test
