// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/core/log.h"

#include "driver/core/driver.h"

namespace vn {

std::string LogFileName(std::string_view dir, const platform::LocalTime& now) {
  std::string name(dir);
  name += "VellNorda02MK_" + std::to_string(now.year) + "_" + std::to_string(now.month) + "_" +
          std::to_string(now.day) + ".log";
  return name;
}

std::string LogEntry(const platform::LocalTime& now, std::string_view text) {
  std::string stamp = std::to_string(now.year) + "." + std::to_string(now.month) + "." + std::to_string(now.day) + " " +
                      std::to_string(now.hour) + ":" + std::to_string(now.minute) + ":" + std::to_string(now.second) +
                      ":" + std::to_string(now.millisecond) + " ";
  std::string entry;
  entry.reserve(stamp.size() + text.size() + 8);
  entry += stamp;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A line break continues the entry only onto a line that begins with a blank, which no
    // entry does; any other break or control character (a host text with CR/LF) is shown.
    if (c == '\n' && (i + 1 == text.size() || text[i + 1] == ' ')) {
      entry += "\r\n";
    } else if (c == '\n') {
      entry += "\\n";
    } else if (c == '\r') {
      entry += "\\r";
    } else if (c == '\t') {
      entry += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      entry += "\\x";
      entry += kDigits[c >> 4];
      entry += kDigits[c & 0x0F];
    } else {
      entry += char(c);
    }
  }
  entry += "\r\n";
  return entry;
}

void WriteLog(TNordaVell& driver, std::string_view text) {
  platform::Platform& p = platform::Current();
  const platform::LocalTime now = p.clock->Now();
  p.files->Append(LogFileName(driver.ProtocolDir, now), LogEntry(now, text));
}

}  // namespace vn
