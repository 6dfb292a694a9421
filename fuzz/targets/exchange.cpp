// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Reply bytes on the simulated wire fed into Exchange: whatever comes back, the call ends
// within its budget, and an accepted reply is a whole packet with a good checksum.
#include <cstdlib>

#include "fuzz/fuzz_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vn::fuzz::InputReader in(data, size);
  const uint8_t setup = in.Byte();
  const int attempts = setup & 3;                  // 0 .. 3
  const int timeout = (setup >> 2 & 3) * 500 - 1;  // -1 (1000 ms), 499, 999, 1499
  const std::size_t reply_size = in.Byte();
  const uint8_t address = setup & 0x80 ? 5 : 0;
  vn::fuzz::Bench bench(in);
  bench.link.Address = address;
  const uint8_t request[] = {'<', 'a', '>', 0};
  uint8_t reply[256] = {};
  const uint64_t start = bench.sim.clock.TickMs();
  const int ok = vn::Exchange(bench.link, 0x20, request, sizeof request, attempts, reply, reply_size, timeout);
  const uint64_t spent = bench.sim.clock.TickMs() - start;
  const uint64_t budget = uint64_t(timeout < 0 ? 1000 : timeout);
  if (spent > 5 + uint64_t(attempts) * budget) std::abort();  // never waits past its budget
  if (ok) {
    if (bench.link.LinkErrorCode != 0) std::abort();
    if (reply_size >= 2) {
      const std::size_t length = reply[1];
      if (reply[0] != 0x02 || length < 3 || length > 251) std::abort();
      if (reply_size >= length + 2 && vn::link::Checksum(reply, length + 1) != reply[length + 1]) std::abort();
      if (reply_size >= 3 && address != 0 && reply[2] != address) std::abort();
    }
  } else if (bench.link.LinkErrorCode != 8) {
    std::abort();
  }
  return 0;
}
