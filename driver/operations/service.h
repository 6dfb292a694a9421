// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Single register functions outside a check; each returns the driver code it leaves.
#pragma once

#include <string_view>

namespace vn {

class TNordaVell;

namespace service {
constexpr uint32_t kFeedPauseMs = 50;  // after every fed line, the last included
}

int ClearIndicatorBody(TNordaVell& driver);
// The text's first 16 bytes on the customer display, the rest blank (an empty text blanks it).
int ShowDisplayBody(TNordaVell& driver, std::string_view text);
// Feeds `lines` empty lines; stops at the first line the register does not answer.
int FeedBody(TNordaVell& driver, int lines);
int SetLockBody(TNordaVell& driver, int flag);
int PrintStrBody(TNordaVell& driver, std::string_view text);
int SetCasherPasswordBody(TNordaVell& driver, std::string_view password);
int OpenMoneyBoxBody(TNordaVell& driver, std::string_view password);

}  // namespace vn
