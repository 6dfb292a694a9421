// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The packet trace for service engineers: every exchange attempt's request and reply in hex
// with its round-trip time, one line each. Off unless VELLNORDA_TRACE names a file or
// "stderr"; the variable is read once, and an exchange with the trace off pays one branch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/platform/platform.h"

namespace vn::link {

class PacketTrace {
 public:
  virtual ~PacketTrace() = default;
  // One whole line, written at once so lines of several processes never mix.
  virtual void Write(std::string_view line) = 0;
};

// One attempt of an exchange as the trace shows it.
struct TracedAttempt {
  int attempt = 1, attempts = 1;
  const uint8_t* request = nullptr;
  std::size_t request_size = 0;
  const uint8_t* reply = nullptr;  // the bytes read, whole or not
  std::size_t reply_size = 0;
  uint64_t round_trip_us = 0;  // from writing the request to the end of the attempt
  bool accepted = false;
};

// The trace the exchange writes to; nullptr when off. Reads VELLNORDA_TRACE at the first call.
PacketTrace* ActiveTrace();
// Replaces the active trace (nullptr: off) and stops the variable from being read; returns
// the one it replaced. For tests and hosts that collect the lines themselves.
PacketTrace* SetTrace(PacketTrace* trace);
// The trace a value of VELLNORDA_TRACE names: "stderr", a file appended to, or nothing for an
// unset or empty value or a file that cannot be opened.
std::unique_ptr<PacketTrace> TraceFor(const char* value);

// The text of a status byte in a command's reply with the given reply code (cp1251), nullptr
// when no status table names it. The commands layer owns the status tables and registers this;
// until it does, the trace shows status bytes as numbers.
using StatusMeaning = const char* (*)(uint8_t command, uint8_t reply_code, uint8_t status);
void SetStatusMeaning(StatusMeaning meaning);

// The commands whose bodies carry a password: the trace shows only the body's length.
bool CarriesPassword(uint8_t command);
// "2013-06-14 19:23:00.005 1/10 > 02 03 00 20 DC < 02 04 00 AF 00 4C 2000 us ok  get_state → 0xAF готова":
// the bytes, then in UTF-8 the command's name, a text body («<sale>…</sale>», never a password)
// and what the reply means (a register state, a status byte with its text, a refusal, an XML text).
std::string TraceLine(const platform::LocalTime& at, const TracedAttempt& a);

}  // namespace vn::link
