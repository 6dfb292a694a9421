// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Library entry on POSIX: runs when the shared library is loaded, after the driver object exists.
#include "driver/core/driver.h"
#include "driver/core/errors.h"

namespace {
__attribute__((constructor)) void OnLoad() {
  vn::LoadLibraryVersion();
  vn::SetError(vn::Driver(), 0, {});
}
}  // namespace
