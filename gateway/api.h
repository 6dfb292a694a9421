// The HTTP/JSON API on cpp-httplib: routes, request checks (size, authorization, CORS,
// Idempotency-Key, validation) and problem details (RFC 9457) for every refusal.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "service.h"

namespace vn::gateway {

struct ApiSettings {
  std::string token;  // empty: no authorization asked
  std::vector<std::string> cors_origins;
  int wait_seconds = 120;
};

constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr size_t kHttpThreads = 64;

void InstallApi(httplib::Server& server, Service& service, const ApiSettings& settings);

// Equal texts, in a time that does not depend on where they differ.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

}  // namespace vn::gateway
