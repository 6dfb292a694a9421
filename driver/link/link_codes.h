// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Link codes: the outcome of one exchange or register command, kept in LinkState::LinkErrorCode.
// Their texts are the link table of driver/core/errors.cpp; each maps to one driver code.
#pragma once

namespace vn::link_code {
constexpr int kOk = 0;
constexpr int kNoPort = 7;     // no port object: never opened or already closed
constexpr int kNoReply = 8;    // no valid reply within the attempts, or the device is gone
constexpr int kBadReply = 11;  // a reply whose data cannot be read
constexpr int kNotCashMode = 12;
constexpr int kStateError = 13;  // the register is in a state the command does not expect
constexpr int kSumTooLarge = 14;
constexpr int kNoSection = 15;
constexpr int kBadRequest = 16;  // request data the register refuses, or too long for a packet
constexpr int kCashShort = 18;
constexpr int kDrawerShortForReturn = 19;
constexpr int kCheckEmpty = 20;
constexpr int kBadCheckType = 21;
constexpr int kCashierPasswordUnset = 22;
constexpr int kCashierPasswordWrong = 23;
constexpr int kAdminPasswordUnset = 24;
constexpr int kAdminPasswordWrong = 25;
constexpr int kSumRefused = 26;
constexpr int kDrawerShort = 27;
constexpr int kNotOnline = 28;
constexpr int kUnknown = 29;
constexpr int kShiftEmpty = 30;
constexpr int kNoModel = 31;
constexpr int kClockFault = 36;

// The purchase's own data was refused (amount, section, request data): reported as its own driver
// code, not as a lost link.
[[nodiscard]] constexpr bool IsPurchaseDataRefusal(int code) {
  return code == kSumTooLarge || code == kNoSection || code == kBadRequest;
}
}  // namespace vn::link_code
