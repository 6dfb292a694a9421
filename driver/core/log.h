// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The protocol log: one file a day in ProtocolDir, one time-stamped entry per call.
#pragma once

#include <string>
#include <string_view>

#include "driver/platform/platform.h"

namespace vn {

class TNordaVell;

// "VellNorda02MK_<year>_<month>_<day>.log" under the directory prefix, numbers without leading zeros.
std::string LogFileName(std::string_view dir, const platform::LocalTime& now);
// The entry as written: stamp, blank, text, line end. A line feed that ends the text or is
// followed by a blank becomes CR LF (the driver's own continuation lines); every other line
// feed and control character is written visibly ("\n", "\r", "\t", "\x1B"), so a host text
// with CR/LF stays inside its entry and cannot forge another.
std::string LogEntry(const platform::LocalTime& now, std::string_view text);
// Appends one entry in one write; a file that cannot be opened drops the entry silently.
void WriteLog(TNordaVell& driver, std::string_view text);

}  // namespace vn
