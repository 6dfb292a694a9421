// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The reply of get_check_state decoded into the number of purchases of the open check.
#include <cstdlib>

#include "driver/commands/replies.h"
#include "fuzz/fuzz_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vn::fuzz::InputReader in(data, size);
  vn::fuzz::Bench bench(in);
  vn::CheckState check;
  const int ok = vn::ReadCheckState(&check, bench.link);
  if (ok != (bench.link.LinkErrorCode == 0 ? 1 : 0)) std::abort();
  if (!ok && check.PurchaseCount != 0) std::abort();
  return 0;
}
