#include "panel.h"

#include <cstring>
#include <fstream>

#include "api.h"

namespace vn::gateway {

namespace {

constexpr std::streamoff kTapeTailBytes = 256 * 1024;  // the end of a long tape is what is asked for

const char* TypeOf(const std::string& path) {
  auto ends = [&](const char* s) {
    return path.size() >= std::strlen(s) && path.compare(path.size() - std::strlen(s), std::string::npos, s) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void Serve(httplib::Response& res, const PanelFile& f) {
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
  res.set_content(reinterpret_cast<const char*>(f.data), f.size, TypeOf(f.path));
}

}  // namespace

bool IsPanelFile(const std::string& path) {
  if (path == "/") return true;
  for (const PanelFile& f : PanelFiles())
    if (path == f.path && path != "/index.html") return true;
  return false;
}

void InstallPanel(httplib::Server& server, Service& service, std::map<std::string, std::string> tapes) {
  for (const PanelFile& f : PanelFiles()) {
    const std::string path = f.path;
    server.Get(path == "/index.html" ? "/" : path,
               [&f](const httplib::Request&, httplib::Response& res) { Serve(res, f); });
  }
  server.Get(R"(/registers/([^/]+)/tape)", [&service, tapes](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const auto it = tapes.find(id);
    Answer a;
    if (!service.HasRegister(id))
      a = Problem(404, "unknown-register", "No such register", "no register named " + id);
    else if (it == tapes.end())
      a = Problem(404, "no-tape", "No tape", "register " + id + " is not a built-in register: its tape is paper");
    if (a.problem()) return Reply(res, a);
    std::ifstream in(it->second, std::ios::binary | std::ios::ate);
    std::string text;
    if (in) {
      const std::streamoff size = in.tellg();
      const std::streamoff from = size > kTapeTailBytes ? size - kTapeTailBytes : 0;
      in.seekg(from);
      text.resize(size_t(size - from));
      in.read(text.data(), std::streamsize(text.size()));
      if (from > 0) text.erase(0, text.find('\n') + 1);  // from a whole line on
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(text, "text/plain; charset=utf-8");
  });
}

}  // namespace vn::gateway
