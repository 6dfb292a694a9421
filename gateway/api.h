// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The HTTP/JSON API on cpp-httplib: routes, request checks (the browser rules and authorization
// of access.h, size, Idempotency-Key, validation) and problem details (RFC 9457) for every refusal.
#pragma once

#include <httplib.h>

#include <map>
#include <string>

#include "access.h"
#include "service.h"

namespace vn::gateway {

struct ApiSettings {
  int wait_seconds = 120;
  // A register's configured password: the X report and the drawer use it when a request gives none.
  std::map<std::string, std::string> passwords;
};

constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr int kMaxStreams = 256;        // event streams open at once
constexpr int kMaxStreamsPerTask = 16;  // following one task

// `access` outlives the server.
void InstallApi(httplib::Server& server, Service& service, Access& access, const ApiSettings& settings);

// Sends an answer: its status, headers and JSON body (invalid UTF-8 in it replaced, never thrown).
void Reply(httplib::Response& res, const Answer& answer);

}  // namespace vn::gateway
