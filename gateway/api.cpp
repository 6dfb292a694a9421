// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "api.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>
#include <regex>

#include "http_server.h"
#include "log.h"
#include "metrics.h"
#include "panel.h"
#include "requests.h"

namespace vn::gateway {

using nlohmann::json;

// Headers are copied before the content is set, and the content type follows a.problem():
// application/problem+json when it is true, application/json otherwise.
void Reply(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  for (const auto& [k, v] : a.headers) res.set_header(k.c_str(), v.c_str());
  res.set_content(a.body.dump(-1, ' ', false, json::error_handler_t::replace),
                  a.problem() ? "application/problem+json" : "application/json");
}

namespace {

// Titles for the statuses this file and the HTTP layer refuse with; any status not listed, such as
// 403 or 503, falls back to the generic "Request refused".
const char* TitleOf(int status) {
  switch (status) {
    case 400:
      return "Bad request";
    case 401:
      return "Authorization required";
    case 404:
      return "Not found";
    case 405:
      return "Method not allowed";
    case 413:
      return "Request body too large";
    case 414:
      return "URI too long";
    default:
      return "Request refused";
  }
}

// The wait a request asks for: ?async=1 none, ?wait=SECONDS up to the limit, else the default.
bool WaitOf(const httplib::Request& req, int default_seconds, std::chrono::milliseconds* wait) {
  // async accepts only 1, true, 0 or false, and any other value fails the whole parse so the
  // caller answers 400; async=0 or false falls through to wait, so ?async=0&wait=5 waits five
  // seconds.
  if (req.has_param("async")) {
    const std::string v = req.get_param_value("async");
    if (v != "1" && v != "true" && v != "0" && v != "false") return false;
    if (v == "1" || v == "true") {
      *wait = std::chrono::milliseconds(0);
      return true;
    }
  }
  // Without a wait parameter the caller's default is taken as it is, with no range check.
  int seconds = default_seconds;
  if (req.has_param("wait")) {
    const std::string v = req.get_param_value("wait");
    // from_chars must consume the whole text: "5s" stops short of the end, "+5" does not parse and
    // "-1" or "3601" is out of range, so each is refused.
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
    if (ec != std::errc() || p != v.data() + v.size() || seconds < 0 || seconds > 3600) return false;
  }
  *wait = std::chrono::seconds(seconds);
  return true;
}

// A key is 1 to 255 bytes, each from '!' to '~'; a space, a tab or any byte of a multi-byte UTF-8
// character (negative when char is signed, so below 0x21) refuses it.
bool ValidKey(const std::string& key) {
  if (key.empty() || key.size() > 255) return false;
  for (char c : key)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: passing a negative char to tolower is undefined behaviour.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The service's paths and the methods each takes: another method is answered 405 with Allow.
struct Route {
  std::regex path;
  const char* methods;
};

std::string AllowedMethods(const std::string& path) {
  // The patterns compile once, on the first call, and the initialization of a function-local
  // static is thread-safe; each must match the whole path, since regex_match is used.
  static const std::vector<Route> routes = {
      {std::regex("/metrics|/tasks|/registers|/registers/[^/]+|/registers/[^/]+/tape|/tasks/[0-9a-f]+/events"), "GET"},
      {std::regex("/registers/[^/]+/[a-z-]+"), "POST"},
      {std::regex("/tasks/[0-9a-f]+"), "GET, DELETE"},
      {std::regex("/session"), "GET, POST, DELETE"},
  };
  std::string allow;
  // Every matching route adds its methods: /registers/abc/tape matches both the GET list and the
  // POST pattern, giving "GET, POST", and /tasks/ab gives "GET, DELETE"; an empty result means the
  // path is unknown.
  for (const Route& r : routes)
    if (std::regex_match(path, r.path)) allow += (allow.empty() ? "" : ", ") + std::string(r.methods);
  // Panel files are consulted only when no API route matched.
  if (allow.empty() && IsPanelFile(path)) allow = "GET";
  return allow;
}

// Event streams open, in all and per task: each holds a connection's thread while its task runs.
class StreamCount {
 public:
  // Take refuses when either the total or this task's count has reached its limit.
  bool Take(const std::string& task) {
    std::lock_guard lock(mutex_);
    if (total_ >= kMaxStreams || per_task_[task] >= kMaxStreamsPerTask) {
      // per_task_[task] inserts a zero entry for a task not yet followed, so a refusal removes it
      // again; the map then holds only tasks with open streams.
      if (per_task_[task] == 0) per_task_.erase(task);
      return false;
    }
    ++total_;
    ++per_task_[task];
    return true;
  }
  // Give must follow a successful Take for the same task; a task's entry goes when its count drops
  // to zero.
  void Give(const std::string& task) {
    std::lock_guard lock(mutex_);
    --total_;
    if (--per_task_[task] <= 0) per_task_.erase(task);
  }

 private:
  std::mutex mutex_;
  int total_ = 0;
  std::map<std::string, int> per_task_;
};

// WWW-Authenticate: Bearer names the scheme the client must use, as HTTP asks of a 401.
Answer Unauthorized() {
  Answer a = Problem(401, "unauthorized", "Authorization required",
                     "нужен токен службы: заголовок Authorization: Bearer <токен> или вход в панель");
  a.headers["WWW-Authenticate"] = "Bearer";
  return a;
}

// HttpOnly keeps the cookie from page scripts, and SameSite=Strict keeps browsers from sending it
// on cross-site requests; clear adds Max-Age=0 so the browser drops it at once.
std::string SessionCookie(const std::string& value, bool clear) {
  return std::string(kSessionCookie) + "=" + value + "; HttpOnly; SameSite=Strict; Path=/" +
         (clear ? "; Max-Age=0" : "");
}

}  // namespace

// Requests pass the pre-routing handler (browser rules, preflight, authorization) before any
// route; refusals of the HTTP layer pass the error handler and thrown exceptions the exception
// handler. The handlers capture service and access by reference, so both must outlive the server.
void InstallApi(httplib::Server& server, Service& service, Access& access, const ApiSettings& settings) {
  // A larger body is refused with 413 by the HTTP layer, and the error handler below gives that
  // refusal its problem body.
  server.set_payload_max_length(kMaxBodyBytes);

  server.set_pre_routing_handler([&access](const httplib::Request& req, httplib::Response& res) {
    // Panel files fetched with GET or HEAD are public: they skip authorization, and BrowserRules
    // is told so.
    const bool public_file = (req.method == "GET" || req.method == "HEAD") && IsPanelFile(req.path);
    bool cors = false;
    if (auto refusal = access.BrowserRules(req, public_file, &cors)) {
      Log("warning", "refused",
          {{"remote", req.remote_addr},
           {"method", req.method},
           {"path", req.path},
           {"status", std::to_string(refusal->status)},
           {"type", refusal->body.value("type", "")}});
      Reply(res, *refusal);
      // A refused request's body is never read, so its bytes would be taken for the next request's
      // start; the connection is closed whenever a body is announced.
      if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
        res.set_header("Connection", "close");  // its body is not read: the connection ends
      return httplib::Server::HandlerResponse::Handled;
    }
    // Whether CORS headers appear depends on Origin, so every answer that gets this far says so; a
    // cache must not serve one origin's answer to another.
    res.set_header("Vary", "Origin");
    if (cors) {
      // The request's own Origin is echoed rather than "*", since BrowserRules found it among the
      // configured ones.
      res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
      // Without this, cross-origin scripts could not read Location or Retry-After.
      res.set_header("Access-Control-Expose-Headers", "Location, Retry-After");
    }
    // Preflights are answered before authorization, since browsers send them without credentials.
    if (req.method == "OPTIONS") {  // a browser's preflight
      if (cors) {
        res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization, Idempotency-Key");
        // The browser may reuse this preflight result for 600 seconds.
        res.set_header("Access-Control-Max-Age", "600");
        // Chromium's Private Network Access preflight: a public page asking for a loopback service.
        if (Lower(req.get_header_value("Access-Control-Request-Private-Network")) == "true")
          res.set_header("Access-Control-Allow-Private-Network", "true");
      }
      // A preflight from an origin that is not configured still gets 204, but with no allow
      // headers, so the browser does not send the actual request.
      res.status = 204;
      return httplib::Server::HandlerResponse::Handled;
    }
    // /session is exempt so a panel without a session can ask whether a token is needed and log
    // in.
    if (!public_file && req.path != "/session" && !access.Authorized(req)) {
      Log("warning", "unauthorized", {{"remote", req.remote_addr}, {"method", req.method}, {"path", req.path}});
      Reply(res, Unauthorized());
      return httplib::Server::HandlerResponse::Handled;
    }
    // Unhandled lets routing go on to the routes below.
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Refusals made by the HTTP layer itself (size, unknown path, a method a path does not take)
  // get a problem body too.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // A body already set means a route built its own answer, such as the 404 problem for an
        // unknown register, and it is kept as it is.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        // A 404 or 400 on a path that exists, for a method that path does not take, becomes 405
        // with an Allow header.
        if (res.status == 404 || res.status == 400) {
          const std::string allow = AllowedMethods(req.path);
          // HEAD is checked as GET, the method it is answered with.
          const std::string method = req.method == "HEAD" ? "GET" : req.method;
          // Wrapping both sides in ", " and "," matches whole names: "GET" finds ", GET," in ",
          // GET, DELETE,", while "GE" finds no ", GE,".
          if (!allow.empty() && (", " + allow + ",").find(", " + method + ",") == std::string::npos) {
            Answer a = Problem(405, "method-not-allowed", TitleOf(405), "этот путь принимает только " + allow,
                               {{"allow", allow}});
            a.headers["Allow"] = allow;
            Reply(res, a);
            return httplib::Server::HandlerResponse::Handled;
          }
        }
        // The status is the one the HTTP layer chose; only the detail and type are added here.
        std::string detail = "the request was refused";
        if (res.status == 413) detail = "a request body is at most " + std::to_string(kMaxBodyBytes) + " bytes";
        if (res.status == 404) detail = "no such resource";
        // The type is "too-large" for 413 and "http" for every other status.
        Reply(res, Problem(res.status, res.status == 413 ? "too-large" : "http", TitleOf(res.status), detail));
        return httplib::Server::HandlerResponse::Handled;
      }));

  // No exception's text reaches a client: it is logged, and the client is told only that it happened.
  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    // The exception is rethrown only to read its message; one not derived from std::exception
    // keeps the generic text.
    std::string what = "unknown exception";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    Log("error", "http-exception", {{"remote", req.remote_addr}, {"method", req.method}, {"error", what}});
    // Headers a handler set before it threw, such as Set-Cookie or CORS headers, are dropped, so
    // the 500 carries none of them.
    res.headers.clear();
    Reply(res, Problem(500, "internal", "Internal error",
                       "внутренняя ошибка службы; запрос не выполнен, подробности в журнале службы"));
  });

  server.Get("/session", [&access](const httplib::Request& req, httplib::Response& res) {
    Answer a;
    // no-store keeps a cached answer from showing a stale login state.
    a.body = {{"required", access.token_required()}, {"authenticated", access.Authorized(req)}};
    res.set_header("Cache-Control", "no-store");
    Reply(res, a);
  });
  server.Post("/session", [&access](const httplib::Request& req, httplib::Response& res) {
    // With exceptions turned off, invalid JSON yields a discarded value instead of throwing.
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("token") || !body.at("token").is_string())
      return Reply(res, Problem(400, "validation", "Invalid request", "тело запроса: {\"token\": \"...\"}",
                                {{"field", "token"}}));
    // With no token configured there is nothing to log in to: 204 and no cookie, after the body
    // has still been checked.
    if (!access.token_required()) {
      res.status = 204;
      return;
    }
    if (!access.TokenMatches(body.at("token").get<std::string>())) {
      Log("warning", "login-refused", {{"remote", req.remote_addr}});
      return Reply(res, Problem(401, "unauthorized", "Authorization required", "неверный токен"));
    }
    // Open keeps the session in memory; its id goes out only in the HttpOnly cookie.
    res.set_header("Set-Cookie", SessionCookie(access.sessions().Open(), false));
    res.set_header("Cache-Control", "no-store");
    Log("info", "login", {{"remote", req.remote_addr}});
    res.status = 204;
  });
  server.Delete("/session", [&access](const httplib::Request& req, httplib::Response& res) {
    // Without a cookie, CookieValue gives "" and that is what Close gets; the cookie is cleared
    // and 204 answered either way.
    access.sessions().Close(CookieValue(req.get_header_value("Cookie"), kSessionCookie));
    res.set_header("Set-Cookie", SessionCookie("", true));
    res.status = 204;
  });

  server.Get("/metrics", [&service](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(MetricsText(service), kMetricsContentType);
  });
  server.Get("/tasks", [&service](const httplib::Request& req, httplib::Response& res) {
    // At most 100 recent tasks; without ?register= the parameter reads as "".
    Reply(res, service.RecentTasks(req.get_param_value("register"), 100));
  });

  server.Get("/registers",
             [&service](const httplib::Request&, httplib::Response& res) { Reply(res, service.Registers()); });
  server.Get(R"(/registers/([^/]+))", [&service](const httplib::Request& req, httplib::Response& res) {
    Reply(res, service.RegisterStatus(req.matches[1]));
  });

  server.Post(
      R"(/registers/([^/]+)/([a-z-]+))", [&service, settings](const httplib::Request& req, httplib::Response& res) {
        const std::string register_id = req.matches[1], kind = req.matches[2];
        // The checks run in order: unknown register 404, unknown operation 404, bad wait or async
        // 400, key 400, malformed JSON 400, validation 422.
        if (!service.HasRegister(register_id))
          return Reply(res, Problem(404, "unknown-register", "No such register", "no register named " + register_id));
        // The route pattern takes any word of lower-case letters and hyphens; IsPrintKind narrows
        // that to the known operations.
        if (!IsPrintKind(kind)) return Reply(res, Problem(404, "http", "Not found", "no operation " + kind));
        std::chrono::milliseconds wait{};
        if (!WaitOf(req, settings.wait_seconds, &wait))
          return Reply(res, Problem(400, "validation", "Invalid request", "async is 1 or 0, wait is 0 to 3600 seconds",
                                    {{"field", req.has_param("wait") ? "wait" : "async"}}));
        std::string key;
        // Repeats are looked for both in the head as received and in the parsed headers; more than
        // one in either refuses the request, so a key is never picked from several.
        const auto keys = RawHeaderValues("Idempotency-Key");
        if (keys.size() > 1 || req.get_header_value_count("Idempotency-Key") > 1)
          return Reply(
              res, Problem(400, "validation", "Invalid request",
                           "заголовок Idempotency-Key дан несколько раз: нужен один", {{"field", "Idempotency-Key"}}));
        // A header that is present but empty (the raw values are trimmed) is refused rather than
        // taken as no key.
        if (keys.size() == 1 && keys[0].empty())
          return Reply(res, Problem(400, "validation", "Invalid request",
                                    "заголовок Idempotency-Key пуст: нужен ключ или никакого заголовка",
                                    {{"field", "Idempotency-Key"}}));
        if (req.has_header("Idempotency-Key")) {
          key = req.get_header_value("Idempotency-Key");
          if (!ValidKey(key))
            return Reply(res, Problem(400, "validation", "Invalid request",
                                      "an Idempotency-Key is 1 to 255 visible ASCII characters",
                                      {{"field", "Idempotency-Key"}}));
        }
        // An empty body stands for {}, so an operation with no arguments can be posted without a
        // body.
        json body = json::object();
        if (!req.body.empty()) {
          body = json::parse(req.body, nullptr, false);
          // Only text that does not parse is refused here; ValidateJob judges the parsed value.
          if (body.is_discarded())
            return Reply(res, Problem(400, "malformed-json", "The body is not JSON",
                                      "the request body must be one JSON object in UTF-8", {{"field", "body"}}));
        }
        json args;
        // A register with no configured password gives ValidateJob "".
        const auto password = settings.passwords.find(register_id);
        if (auto fault = ValidateJob(kind, body, password == settings.passwords.end() ? "" : password->second, &args))
          return Reply(res, Problem(422, "validation", "Invalid request", fault->field + ": " + fault->detail,
                                    {{"field", fault->field}}));
        // ClientGone reads thread-local state of the thread serving this connection, so it is
        // meaningful only when called on that thread.
        Reply(res, service.Submit(register_id, kind, args, key, wait, ClientGone));
      });

  server.Get(R"(/tasks/([0-9a-f]+))", [&service](const httplib::Request& req, httplib::Response& res) {
    Reply(res, service.TaskState(req.matches[1]));
  });
  server.Delete(R"(/tasks/([0-9a-f]+))", [&service](const httplib::Request& req, httplib::Response& res) {
    Reply(res, service.Cancel(req.matches[1]));
  });

  // Server-sent events: progress, the confirmation prompt, the final state.
  auto streams = std::make_shared<StreamCount>();
  server.Get(R"(/tasks/([0-9a-f]+)/events)", [&service, streams](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    std::vector<json> first;
    bool finished = false;
    // A zero wait from event 0 checks that the task exists; an unknown task gets 404 before a
    // stream slot is taken.
    if (!service.Events(id, 0, std::chrono::milliseconds(0), &first, &finished))
      return Reply(res, Problem(404, "unknown-task", "No such task", "no task " + id + " in the journal"));
    // A full counter answers 503 with Retry-After: 5.
    if (!streams->Take(id)) {
      Answer a = Problem(503, "too-many-streams", "Too many event streams",
                         "открыто наибольшее число потоков событий (" + std::to_string(kMaxStreamsPerTask) +
                             " на задание, " + std::to_string(kMaxStreams) + " всего); повторите позже");
      a.headers["Retry-After"] = "5";
      return Reply(res, a);
    }
    res.set_header("Cache-Control", "no-store");
    // A client that reconnects (EventSource does so by itself) goes on after the last event it got.
    size_t from = 0;
    // Event ids are indexes, so Last-Event-ID 4 resumes at event 5; an id that does not parse
    // completely, such as "4x", starts again at 0.
    if (const std::string last = req.get_header_value("Last-Event-ID"); !last.empty()) {
      size_t seen = 0;
      const auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), seen);
      if (ec == std::errc() && end == last.data() + last.size()) from = seen + 1;
    }
    // next lives outside the provider, which is called again for each chunk, and counts the events
    // sent so far.
    auto next = std::make_shared<size_t>(from);
    // Balanced by StreamClosed in the release callback.
    service.StreamOpened();
    res.set_chunked_content_provider(
        "text/event-stream",
        [&service, id, next](size_t, httplib::DataSink& sink) {
          std::vector<json> events;
          bool done = false;
          // Short waits, so a stream whose client has gone ends within a fraction of a second.
          const auto ping_at = std::chrono::steady_clock::now() + std::chrono::seconds(15);
          for (;;) {
            // Events returning false means the task is no longer known, and the stream ends
            // normally.
            if (!service.Events(id, *next, std::chrono::milliseconds(250), &events, &done)) {
              sink.done();
              return true;
            }
            if (!events.empty() || done) break;
            // Returning false aborts the response, which frees the connection's thread.
            if (ClientGone()) return false;
            if (std::chrono::steady_clock::now() >= ping_at) {
              // A line starting with ':' is a server-sent-events comment that clients ignore; it
              // keeps the connection from looking idle.
              const std::string ping = ": keep-alive\n\n";
              return sink.write(ping.data(), ping.size());
            }
          }
          for (const json& e : events) {
            // The id is the event's index, which Last-Event-ID later brings back; the event name
            // comes from the event's "event" field, "message" if it has none.
            const std::string text = "id: " + std::to_string((*next)++) + "\nevent: " + e.value("event", "message") +
                                     "\ndata: " + e.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
            if (!sink.write(text.data(), text.size())) return false;
          }
          // The final batch is written before the stream is ended, so the client gets the final
          // state.
          if (done) sink.done();
          return true;
        },
        [&service, streams, id](bool) {
          // Returns the slot taken by Take when the stream ends, whether or not it finished.
          streams->Give(id);
          service.StreamClosed();
        });
  });
}

}  // namespace vn::gateway
