// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Library entry on Windows: runs when the DLL is loaded, after the driver object exists.
#include <windows.h>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/reentry.h"
#include "driver/operations/confirmation_wait.h"
#include "driver/platform/win32/win32_platform.h"

namespace {
// The wait dialog's Cancel button and close box (run by the host's own message loop too, so it
// takes the driver lock like an export).
void CancelFromDialog() {
  vn::DriverLock lock("CancelWait");
  if (lock.held()) vn::CancelWait(vn::Driver());
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    vn::platform::win32::SetLibraryInstance(instance);
    vn::platform::win32::SetWaitCancelHook(&CancelFromDialog);
    vn::LoadLibraryVersion();
    vn::SetError(vn::Driver(), 0, {});
  }
  return TRUE;
}
