// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The reply of get_shift_state decoded into the shift state.
#include <cstdlib>

#include "driver/commands/replies.h"
#include "fuzz/fuzz_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vn::fuzz::InputReader in(data, size);
  vn::fuzz::Bench bench(in);
  vn::ShiftState shift;
  const int ok = vn::ReadShiftState(bench.link, &shift);
  if (ok != (bench.link.LinkErrorCode == 0 ? 1 : 0)) std::abort();
  return 0;
}
