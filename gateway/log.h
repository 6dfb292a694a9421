// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Structured one-line logs to stderr (journald keeps them): time, level, event, then key=value
// pairs with values quoted when they contain spaces. One write per line, so lines of the parent
// and its workers never mix. Passwords never reach a log line: no field of a request is logged.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace vn::gateway {

using LogField = std::pair<const char*, std::string>;

void Log(const char* level, const char* event, std::initializer_list<LogField> fields = {});

}  // namespace vn::gateway
