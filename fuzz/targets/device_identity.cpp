// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The reply of read_device_info decoded into the device identity.
#include <cstdlib>

#include "driver/commands/identity.h"
#include "fuzz/fuzz_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vn::fuzz::InputReader in(data, size);
  vn::fuzz::Bench bench(in);
  vn::DeviceIdentity identity;
  const int ok = vn::ReadDeviceIdentity(&identity, bench.link);
  if (ok != (bench.link.LinkErrorCode == 0 ? 1 : 0)) std::abort();
  if (ok && identity.name.size() > 251) std::abort();
  return 0;
}
