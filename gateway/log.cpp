// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "log.h"

#include <unistd.h>

#include <chrono>
#include <ctime>

namespace vn::gateway {

namespace {

// Formats one log line and writes it to stderr. Quoted leaves a value bare only when it is
// non-empty and free of space, '"', '=', backslash and control bytes. Otherwise it wraps the value
// in quotes, escapes quote and backslash, writes a newline as \n and turns other control bytes
// into a space. Log stamps the line with UTC time to the millisecond and appends each field as
// key=Quoted(value), in the given order.
std::string Quoted(const std::string& v) {
  bool plain = !v.empty();
  for (char c : v)
    if (c == ' ' || c == '"' || c == '=' || c == '\\' || static_cast<unsigned char>(c) < 0x20) plain = false;
  if (plain) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    // The newline test precedes the control-byte test because '\n' is itself below 0x20.
    if (c == '\n')
      out += "\\n";
    else if (static_cast<unsigned char>(c) < 0x20)
      out += ' ';
    else
      out += c;
  }
  return out + "\"";
}

}  // namespace

void Log(const char* level, const char* event, std::initializer_list<LogField> fields) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The remainder of the milliseconds since the epoch: a value ending in ...123 gives ms = 123,
  // printed as .123.
  const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char when[64];
  std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  std::string line = std::string("time=") + when + " level=" + level + " event=" + event;
  for (const auto& [key, value] : fields) line += std::string(" ") + key + "=" + Quoted(value);
  line += '\n';
  // The line goes out in a single write; a short or failed write is not retried.
  [[maybe_unused]] auto n = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace vn::gateway
