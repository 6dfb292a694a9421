// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Driver codes the operations report to the host (ErrorCode, GetLastError); their texts are the
// driver table of driver/core/errors.cpp. Codes reported for a link failure come from
// DriverCodeForLink.
#pragma once

namespace vn::code {
constexpr int kOk = 0;
constexpr int kPortError = 1;       // the port cannot be opened
constexpr int kInterfaceError = 2;  // no link to the register, or an unreadable reply
constexpr int kUnsupported = 3;     // not a register this driver serves
constexpr int kClockMismatch = 27;  // the register's clock differs from the computer's
constexpr int kOperatorCancelled = 34;
constexpr int kUnknownError = 91;  // "Неизвестная ошибка": also what a caught exception reports
constexpr int kStateError = 94;    // the register is not in the state the operation expects
}  // namespace vn::code
