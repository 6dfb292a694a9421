// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Exports of the confirmation wait. Windows names them "?StartWait@@YGHXZ" and so on; the
// Linux library defines same-length placeholders that the build renames to those names.
#include "driver/interface/export.h"

#include "driver/core/driver.h"
#include "driver/interface/decorated.h"
#include "driver/interface/guard.h"
#include "driver/operations/confirmation_wait.h"

using vn::Driver;

extern "C" {

VN_API int VN_STDCALL VN_DECORATED(StartWait)(void) try {
  VN_EXPORT_LOCK("StartWait", 0);
  vn::ExportGuard guard("StartWait", vn::ExportGuard::kFiscal);
  if (guard.refused()) return 0;
  return vn::StartWait(Driver()) == 0 ? 1 : 0;
}
VN_EXPORT_BARRIER("StartWait", 0)

VN_API int VN_STDCALL VN_DECORATED(StopWait)(void) try {
  VN_EXPORT_LOCK("StopWait", 0);
  vn::StopWait(Driver());
  return 1;
}
VN_EXPORT_BARRIER("StopWait", 0)

// The wait's own loop dispatches the host's messages between ticks, so the export does not hold
// the guard while it waits: StopWait from a host window handler must still reach the register.
VN_API int VN_STDCALL VN_DECORATED(CheckPrint02MK)(void) try {
  VN_EXPORT_LOCK("CheckPrint02MK", 0);
  if (vn::ExportGuard("CheckPrint02MK", vn::ExportGuard::kFiscal).refused()) return 0;
  return vn::CheckPrint02MK(Driver());
}
VN_EXPORT_BARRIER("CheckPrint02MK", 0)

}  // extern "C"
