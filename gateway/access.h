// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Who may call the service. First the browser rules, which keep web pages the shop did not choose
// away from the registers: the Host header must name the service (DNS rebinding), an Origin must
// be the service's own or a configured one, a cross-site request needs an allowed Origin, a POST
// must say it carries JSON (no form, beacon or no-cors fetch is a JSON request). Then, with a
// token configured, authorization: the token as a Bearer credential, or the panel's session cookie.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service.h"

namespace vn::gateway {

struct AccessSettings {
  int port = 8417;
  std::vector<std::string> host_names;  // what Host may name besides localhost, 127.0.0.1 and [::1]
  std::vector<std::string> cors_origins;
  std::string token;  // empty: no authorization asked
};

constexpr char kSessionCookie[] = "vellnorda_session";

// The panel's sessions, in memory: a restart logs the panel out.
class Sessions {
 public:
  std::string Open();  // a new session's id: 256 random bits in hex
  bool Valid(const std::string& id);
  void Close(const std::string& id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> last_used_;
};

class Access {
 public:
  explicit Access(AccessSettings settings);

  // The refusal of a request that breaks a browser rule; `*cors` when it comes from a configured
  // origin (its answer carries the CORS headers).
  std::optional<Answer> BrowserRules(const httplib::Request& req, bool public_file, bool* cors) const;
  // With a token configured: whether the request carries it, or a session cookie the panel may use.
  bool Authorized(const httplib::Request& req);
  bool token_required() const { return !settings_.token.empty(); }
  bool TokenMatches(const std::string& given) const;
  Sessions& sessions() { return sessions_; }

 private:
  bool HostAllowed(const std::string& host) const;
  bool OwnOrigin(const httplib::Request& req) const;

  AccessSettings settings_;
  std::vector<std::string> hosts_;  // lower case, brackets around IPv6
  Sessions sessions_;
};

// The credential of `Authorization: Bearer <credential>` (the scheme in any case), or "".
std::string BearerCredential(const std::string& header);
// A cookie's value from a Cookie header, or "".
std::string CookieValue(const std::string& header, const std::string& name);

// Equal texts, in a time that does not depend on where they differ.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

}  // namespace vn::gateway
