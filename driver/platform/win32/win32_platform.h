// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// What the library entry hands to the Win32 platform: its own module (for the dialog and
// version resources) and the wait dialog's cancel path, which lives above the platform layer.
#pragma once

#include <windows.h>

namespace vn::platform::win32 {

// The wait dialog resource of the library's .rc.
constexpr int kWaitDialogResource = 101;

void SetLibraryInstance(HINSTANCE instance);
HINSTANCE LibraryInstance();

// Run by the wait dialog's procedure on its Cancel command (button and close box).
using CancelHook = void (*)();
void SetWaitCancelHook(CancelHook hook);

}  // namespace vn::platform::win32
