// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Helpers of the emulator tests: packets as the host sends them (tests/support/packet.h), text bodies,
// the replies of the model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/model.h"
#include "tests/support/packet.h"

namespace vn::emu::test {

using vn::test::Bytes;
using vn::test::Packet;

// A text body as the host sends it: the text and a zero byte.
inline std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// Sends bytes, returns all the reply bytes joined (the chunk timing is looked at separately).
inline Bytes Send(Model& m, const Bytes& bytes, uint64_t now_us = 0) {
  Bytes out;
  for (const auto& c : m.Receive(bytes.data(), bytes.size(), now_us))
    out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  return out;
}

inline std::string Data(const Bytes& reply) {
  return reply.size() < 5 ? std::string() : std::string(reply.begin() + 4, reply.end() - 1);
}

}  // namespace vn::emu::test
