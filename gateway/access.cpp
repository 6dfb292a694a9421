// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "access.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>

namespace vn::gateway {

namespace {

constexpr auto kSessionIdle = std::chrono::hours(12);  // a session unused this long ends
constexpr size_t kMaxSessions = 1000;                  // past this the least recently used ends

// tolower takes unsigned char values: a negative char, such as a non-ASCII byte, would be
// undefined.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips only spaces and tabs; an all-blank string becomes empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// "name:port", "[v6]:port" or a name alone (port 80): the name in lower case and the port.
bool SplitHost(const std::string& host, std::string* name, int* port) {
  std::string rest;
  // A bracketed IPv6 name keeps its brackets to match entries like "[::1]". For example
  // "[::1]:8080" gives name "[::1]" and rest ":8080".
  if (!host.empty() && host[0] == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return false;
    *name = Lower(host.substr(0, close + 1));
    rest = host.substr(close + 1);
  } else {
    // Splits at the first colon: "Example.com:443" gives "example.com" and ":443". An unbracketed
    // "::1" gives an empty name and is refused below.
    const auto colon = host.find(':');
    *name = Lower(host.substr(0, colon));
    rest = colon == std::string::npos ? "" : host.substr(colon);
  }
  if (name->empty()) return false;
  if (rest.empty()) return *port = 80, true;
  // After the colon come one to five digits, so "host:" and "host:123456" are refused and the port
  // is at most 99999. HostAllowed then compares it with the configured port.
  if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
  int p = 0;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
    p = p * 10 + (rest[i] - '0');
  }
  *port = p;
  return true;
}

// Parameters after ';' are ignored and case does not matter, so "Application/JSON; charset=utf-8"
// counts as JSON.
bool IsJson(const std::string& content_type) {
  return Lower(Trim(content_type.substr(0, content_type.find(';')))) == "application/json";
}

}  // namespace

// Always walks the longer string and reads missing bytes as 0. The time depends on the length
// alone, not on where the first difference is. A length mismatch is marked up front, so "a" and
// "a\0" still differ.
bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::string& longer = a.size() >= b.size() ? a : b;
  for (size_t i = 0; i < longer.size(); ++i) {
    const unsigned char x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

// The scheme is matched in any case, and the value is trimmed: "Bearer  abc " gives "abc". A
// missing space or another scheme gives "", which never matches a non-empty token.
std::string BearerCredential(const std::string& header) {
  const std::string h = Trim(header);
  const auto space = h.find(' ');
  if (space == std::string::npos || Lower(h.substr(0, space)) != "bearer") return "";
  return Trim(h.substr(space + 1));
}

// Each ';'-separated pair is trimmed, and the name must match exactly, case included. The first
// match wins; no match gives "".
std::string CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    const std::string pair = Trim(header.substr(at, end - at));
    const auto eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    at = end + 1;
  }
  return "";
}

// Retries until all 32 random bytes are filled, giving 64 hex characters. Under the lock, idle
// sessions go first, then the least recently used one if 1000 remain, so the map never holds more
// than 1000.
std::string Sessions::Open() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += size_t(n);
  }
  static const char hex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) id += {hex[b >> 4], hex[b & 15]};
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  for (auto it = last_used_.begin(); it != last_used_.end();)
    it = now - it->second > kSessionIdle ? last_used_.erase(it) : std::next(it);
  if (last_used_.size() >= kMaxSessions)
    last_used_.erase(
        std::min_element(last_used_.begin(), last_used_.end(), [](auto& a, auto& b) { return a.second < b.second; }));
  last_used_[id] = now;
  return id;
}

// An empty id never matches. An expired entry is refused but stays until the next Open sweeps it.
// A valid use resets its idle time.
bool Sessions::Valid(const std::string& id) {
  if (id.empty()) return false;
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Looked up by each entry, compared in constant time: the id is a secret.
  for (auto& [known, used] : last_used_)
    if (ConstantTimeEqual(known, id)) {
      if (now - used > kSessionIdle) return false;
      used = now;
      return true;
    }
  return false;
}

// Erasing an unknown id does nothing.
void Sessions::Close(const std::string& id) {
  std::lock_guard lock(mutex_);
  last_used_.erase(id);
}

// Loopback names come first. A configured name with a colon and no bracket is taken as IPv6 and
// bracketed, so "::1" becomes "[::1]", the form SplitHost produces.
Access::Access(AccessSettings settings) : settings_(std::move(settings)) {
  hosts_ = {"localhost", "127.0.0.1", "[::1]"};
  for (const std::string& n : settings_.host_names) {
    const std::string name = Lower(n);
    hosts_.push_back(name.find(':') != std::string::npos && name[0] != '[' ? "[" + name + "]" : name);
  }
}

bool Access::HostAllowed(const std::string& host) const {
  std::string name;
  int port = 0;
  // A Host without a port counts as port 80, so it matches only when the service runs on port 80.
  if (!SplitHost(host, &name, &port) || port != settings_.port) return false;
  return std::find(hosts_.begin(), hosts_.end(), name) != hosts_.end();
}

bool Access::OwnOrigin(const httplib::Request& req) const {
  return req.has_header("Origin") &&
         Lower(req.get_header_value("Origin")) == "http://" + Lower(req.get_header_value("Host"));
}

// Checks run in order: Host, Origin, Sec-Fetch-Site, Content-Type. The first failure is the
// answer, and nullopt means the request passes. *cors is set only for a listed origin.
std::optional<Answer> Access::BrowserRules(const httplib::Request& req, bool public_file, bool* cors) const {
  *cors = false;
  // A request with two Host headers is refused like a wrong one.
  if (req.get_header_value_count("Host") != 1 || !HostAllowed(req.get_header_value("Host")))
    return Problem(421, "wrong-host", "The request names another host",
                   "заголовок Host не называет эту службу: допустимы localhost, 127.0.0.1, [::1] с портом " +
                       std::to_string(settings_.port) + " и имена из --host-name");
  const bool has_origin = req.has_header("Origin");
  bool allowed = false;
  if (has_origin) {
    const std::string origin = Lower(req.get_header_value("Origin"));
    // The "null" origin never counts as listed, even if "null" was configured.
    for (const auto& o : settings_.cors_origins) *cors = *cors || (origin != "null" && Lower(o) == origin);
    allowed = *cors || OwnOrigin(req);
    if (!allowed)
      return Problem(403, "origin-not-allowed", "The request's origin is not allowed",
                     "страница с этого источника (Origin) не может обращаться к службе; источники web-кассы "
                     "указывают в --cors-origin");
  }
  // Ports do not count in a site: a page on another loopback port is "same-site", not same-origin.
  const std::string site = Lower(req.get_header_value("Sec-Fetch-Site"));
  // Without an allowed Origin, requests from another site or the same site are refused, except GET
  // of a public file. A missing header passes.
  if (!allowed && (site == "cross-site" || site == "same-site") && !(public_file && req.method == "GET"))
    return Problem(403, "cross-site", "A cross-site request",
                   "запрос со страницы другого сайта без разрешённого источника (Origin) отклонён");
  // Only POST bodies are held to JSON.
  if (req.method == "POST" && !IsJson(req.get_header_value("Content-Type")))
    return Problem(415, "unsupported-media-type", "The body must be JSON",
                   "у POST-запроса должен быть заголовок Content-Type: application/json");
  return std::nullopt;
}

bool Access::TokenMatches(const std::string& given) const {
  return !settings_.token.empty() && ConstantTimeEqual(given, settings_.token);
}

// With no token configured everyone is authorized. A present Authorization header decides alone,
// and the cookie is not tried after a wrong bearer.
bool Access::Authorized(const httplib::Request& req) {
  if (settings_.token.empty()) return true;
  if (req.has_header("Authorization")) return TokenMatches(BearerCredential(req.get_header_value("Authorization")));
  // The cookie counts only for the panel's own pages: a POST or DELETE carries the service's own
  // Origin (browsers always send one with them), a GET is not sent from another origin.
  const bool reads = req.method == "GET" || req.method == "HEAD";
  const std::string site = Lower(req.get_header_value("Sec-Fetch-Site"));
  // Reads need Sec-Fetch-Site absent, "same-origin" or "none"; other methods need the service's
  // own Origin.
  if (reads ? !(site.empty() || site == "same-origin" || site == "none") : !OwnOrigin(req)) return false;
  // No cookie gives an empty id, which Valid refuses.
  return sessions_.Valid(CookieValue(req.get_header_value("Cookie"), kSessionCookie));
}

}  // namespace vn::gateway
