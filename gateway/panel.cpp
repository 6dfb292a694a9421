// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "panel.h"

#include <cstring>
#include <fstream>

#include "api.h"

namespace vn::gateway {

namespace {

// The tape route reads at most this many bytes from the file's end: for a 300000-byte tape,
// reading starts at 300000 - 262144 = 37856.
constexpr std::streamoff kTapeTailBytes = 256 * 1024;  // the end of a long tape is what is asked for

// Picks the Content-Type by the path's suffix, compared case-sensitively; a path such as
// "/app.JS", or one with no listed suffix, gets application/octet-stream.
const char* TypeOf(const std::string& path) {
  auto ends = [&](const char* s) {
    // The size check comes first, so a path shorter than the suffix never gives compare a position
    // before its start.
    return path.size() >= std::strlen(s) && path.compare(path.size() - std::strlen(s), std::string::npos, s) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

// Every panel file is sent with no-cache, so a browser revalidates it before reuse, and with a CSP
// that allows only the page's own origin and forbids framing it.
void Serve(httplib::Response& res, const PanelFile& f) {
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
  res.set_content(reinterpret_cast<const char*>(f.data), f.size, TypeOf(f.path));
}

// Sets only the status and the problem body; headers in `a.headers` are not copied, which is why
// the keys route sets Retry-After itself.
void Refuse(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  res.set_content(a.body.dump(), "application/problem+json");
}

}  // namespace

// "/" counts because index.html is served there; "/index.html" itself does not, matching
// InstallPanel, which registers index.html only under "/".
bool IsPanelFile(const std::string& path) {
  if (path == "/") return true;
  for (const PanelFile& f : PanelFiles())
    if (path == f.path && path != "/index.html") return true;
  return false;
}

const std::map<std::string, std::string>& RegisterKeys() {
  static const std::map<std::string, std::string> keys = {{"ИТОГ", "itog"}, {"ФЦ", "fc"}, {"1", "1"}, {"ВВ", "bb"}};
  return keys;
}

// `keys` is copied into the handler, but `service` is captured by reference and must outlive the
// server.
void InstallKeys(httplib::Server& server, Service& service, std::map<std::string, PressKey> keys) {
  server.Post(R"(/registers/([^/]+)/keys)", [&service, keys](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const auto it = keys.find(id);
    if (!service.HasRegister(id))
      return Refuse(res, Problem(404, "unknown-register", "No such register", "нет ККМ с именем " + id));
    // A register the service knows but `keys` lacks has no built-in keys: 404 no-keys, not
    // unknown-register.
    if (it == keys.end())
      return Refuse(res, Problem(404, "no-keys", "No keys",
                                 "ККМ " + id + " — не встроенная: её клавиши на самой ККМ"));
    // With exceptions off, a malformed body gives a discarded value rather than a throw, answered
    // with 400.
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded())
      return Refuse(res, Problem(400, "malformed-json", "The body is not JSON",
                                 "тело запроса должно быть одним объектом JSON в UTF-8", {{"field", "body"}}));
    std::string names;
    for (const auto& [name, line] : RegisterKeys()) {
      if (!names.empty()) names += ", ";
      names += name;
    }
    // Only exactly {"key": "<name>"} passes; an extra field, a non-string key or an unknown name
    // all end at end() and the same 422.
    const auto key = body.is_object() && body.size() == 1 && body.contains("key") && body["key"].is_string()
                         ? RegisterKeys().find(body["key"].get<std::string>())
                         : RegisterKeys().end();
    if (key == RegisterKeys().end())
      return Refuse(res, Problem(422, "validation", "Invalid request", "key: одна из клавиш " + names, {{"field", "key"}}));
    // The key's control line, for example "ФЦ" to "fc", goes to this register's PressKey; false
    // becomes 503 with Retry-After 5.
    if (!it->second(key->second)) {
      res.set_header("Retry-After", "5");
      return Refuse(res, Problem(503, "register-disconnected", "The register is not connected",
                                 "встроенная ККМ " + id + " остановлена"));
    }
    res.status = 204;
  });
}

void InstallPanel(httplib::Server& server, Service& service, std::map<std::string, std::string> tapes) {
  for (const PanelFile& f : PanelFiles()) {
    const std::string path = f.path;
    // The lambda captures the PanelFiles() element by reference, so that vector must outlive the
    // server.
    server.Get(path == "/index.html" ? "/" : path,
               [&f](const httplib::Request&, httplib::Response& res) { Serve(res, f); });
  }
  server.Get(R"(/registers/([^/]+)/tape)", [&service, tapes](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const auto it = tapes.find(id);
    Answer a;
    if (!service.HasRegister(id))
      a = Problem(404, "unknown-register", "No such register", "нет ККМ с именем " + id);
    else if (it == tapes.end())
      a = Problem(404, "no-tape", "No tape", "register " + id + " is not a built-in register: its tape is paper");
    if (a.problem()) return Reply(res, a);
    // Opened at its end so tellg gives the size; a file that cannot be opened gives an empty 200
    // text.
    std::ifstream in(it->second, std::ios::binary | std::ios::ate);
    std::string text;
    if (in) {
      const std::streamoff size = in.tellg();
      const std::streamoff from = size > kTapeTailBytes ? size - kTapeTailBytes : 0;
      in.seekg(from);
      text.resize(size_t(size - from));
      in.read(text.data(), std::streamsize(text.size()));
      // When reading began mid-file, the cut first line is dropped; with no newline in the tail,
      // npos + 1 wraps to 0 and nothing is erased.
      if (from > 0) text.erase(0, text.find('\n') + 1);  // from a whole line on
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(text, "text/plain; charset=utf-8");
  });
}

}  // namespace vn::gateway
