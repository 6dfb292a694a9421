#include "api.h"

#include <charconv>
#include <memory>

#include "log.h"
#include "metrics.h"
#include "requests.h"

namespace vn::gateway {

using nlohmann::json;

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::string& longer = a.size() >= b.size() ? a : b;
  for (size_t i = 0; i < longer.size(); ++i) {
    const unsigned char x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

namespace {

void Send(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  for (const auto& [k, v] : a.headers) res.set_header(k.c_str(), v.c_str());
  res.set_content(a.body.dump(-1, ' ', false, json::error_handler_t::replace),
                  a.problem() ? "application/problem+json" : "application/json");
}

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
  if (req.has_param("async")) {
    const std::string v = req.get_param_value("async");
    if (v != "1" && v != "true" && v != "0" && v != "false") return false;
    if (v == "1" || v == "true") {
      *wait = std::chrono::milliseconds(0);
      return true;
    }
  }
  int seconds = default_seconds;
  if (req.has_param("wait")) {
    const std::string v = req.get_param_value("wait");
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
    if (ec != std::errc() || p != v.data() + v.size() || seconds < 0 || seconds > 3600) return false;
  }
  *wait = std::chrono::seconds(seconds);
  return true;
}

bool ValidKey(const std::string& key) {
  if (key.empty() || key.size() > 255) return false;
  for (char c : key)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

}  // namespace

void InstallApi(httplib::Server& server, Service& service, const ApiSettings& settings) {
  server.set_payload_max_length(kMaxBodyBytes);
  // Synchronous requests and event streams each hold a thread while they wait.
  server.new_task_queue = [] { return new httplib::ThreadPool(kHttpThreads); };
  // A response goes out as two writes, head and body: the body must not wait for the head's ACK.
  server.set_tcp_nodelay(true);

  server.set_pre_routing_handler([settings](const httplib::Request& req, httplib::Response& res) {
    const std::string origin = req.get_header_value("Origin");
    bool allowed_origin = false;
    for (const auto& o : settings.cors_origins) allowed_origin = allowed_origin || o == origin;
    if (!origin.empty() && allowed_origin) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
      res.set_header("Access-Control-Expose-Headers", "Location, Retry-After");
    }
    if (req.method == "OPTIONS") {  // a browser's preflight
      if (allowed_origin) {
        res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization, Idempotency-Key");
        res.set_header("Access-Control-Max-Age", "600");
      }
      res.status = 204;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!settings.token.empty()) {
      const std::string given = req.get_header_value("Authorization");
      const std::string prefix = "Bearer ";
      const bool ok = given.rfind(prefix, 0) == 0 && ConstantTimeEqual(given.substr(prefix.size()), settings.token);
      if (!ok) {
        Log("warning", "unauthorized", {{"remote", req.remote_addr}, {"path", req.path}});
        Answer a = Problem(401, "unauthorized", "Authorization required",
                           "send the service's token as `Authorization: Bearer <token>`");
        a.headers["WWW-Authenticate"] = "Bearer";
        Send(res, a);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Refusals made by the HTTP layer itself (size, unknown path) get a problem body too.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string detail = "the request was refused";
    if (res.status == 413) detail = "a request body is at most " + std::to_string(kMaxBodyBytes) + " bytes";
    if (res.status == 404) detail = "no such resource";
    Send(res, Problem(res.status, res.status == 413 ? "too-large" : "http", TitleOf(res.status), detail));
    return httplib::Server::HandlerResponse::Handled;
  }));

  server.Get("/metrics", [&service](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(MetricsText(service), kMetricsContentType);
  });
  server.Get("/tasks", [&service](const httplib::Request& req, httplib::Response& res) {
    Send(res, service.RecentTasks(req.get_param_value("register"), 100));
  });

  server.Get("/registers",
             [&service](const httplib::Request&, httplib::Response& res) { Send(res, service.Registers()); });
  server.Get(R"(/registers/([^/]+))", [&service](const httplib::Request& req, httplib::Response& res) {
    Send(res, service.RegisterStatus(req.matches[1]));
  });

  server.Post(
      R"(/registers/([^/]+)/([a-z-]+))", [&service, settings](const httplib::Request& req, httplib::Response& res) {
        const std::string register_id = req.matches[1], kind = req.matches[2];
        if (!service.HasRegister(register_id))
          return Send(res, Problem(404, "unknown-register", "No such register", "no register named " + register_id));
        if (!IsPrintKind(kind)) return Send(res, Problem(404, "http", "Not found", "no operation " + kind));
        std::chrono::milliseconds wait{};
        if (!WaitOf(req, settings.wait_seconds, &wait))
          return Send(res, Problem(400, "validation", "Invalid request", "async is 1 or 0, wait is 0 to 3600 seconds",
                                   {{"field", req.has_param("wait") ? "wait" : "async"}}));
        std::string key;
        if (req.has_header("Idempotency-Key")) {
          key = req.get_header_value("Idempotency-Key");
          if (!ValidKey(key))
            return Send(res, Problem(400, "validation", "Invalid request",
                                     "an Idempotency-Key is 1 to 255 visible ASCII characters",
                                     {{"field", "Idempotency-Key"}}));
        }
        json body = json::object();
        if (!req.body.empty()) {
          body = json::parse(req.body, nullptr, false);
          if (body.is_discarded())
            return Send(res, Problem(400, "malformed-json", "The body is not JSON",
                                     "the request body must be one JSON object in UTF-8", {{"field", "body"}}));
        }
        json args;
        if (auto fault = ValidateJob(kind, body, &args))
          return Send(res, Problem(422, "validation", "Invalid request", fault->field + ": " + fault->detail,
                                   {{"field", fault->field}}));
        Send(res, service.Submit(register_id, kind, args, key, wait));
      });

  server.Get(R"(/tasks/([0-9a-f]+))", [&service](const httplib::Request& req, httplib::Response& res) {
    Send(res, service.TaskState(req.matches[1]));
  });
  server.Delete(R"(/tasks/([0-9a-f]+))", [&service](const httplib::Request& req, httplib::Response& res) {
    Send(res, service.Cancel(req.matches[1]));
  });

  // Server-sent events: progress, the confirmation prompt, the final state.
  server.Get(R"(/tasks/([0-9a-f]+)/events)", [&service](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    std::vector<json> first;
    bool finished = false;
    if (!service.Events(id, 0, std::chrono::milliseconds(0), &first, &finished))
      return Send(res, Problem(404, "unknown-task", "No such task", "no task " + id + " in the journal"));
    res.set_header("Cache-Control", "no-store");
    // A client that reconnects (EventSource does so by itself) goes on after the last event it got.
    size_t from = 0;
    if (const std::string last = req.get_header_value("Last-Event-ID"); !last.empty()) {
      size_t seen = 0;
      const auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), seen);
      if (ec == std::errc() && end == last.data() + last.size()) from = seen + 1;
    }
    auto next = std::make_shared<size_t>(from);
    service.StreamOpened();
    res.set_chunked_content_provider(
        "text/event-stream",
        [&service, id, next](size_t, httplib::DataSink& sink) {
          std::vector<json> events;
          bool done = false;
          if (!service.Events(id, *next, std::chrono::seconds(15), &events, &done)) {
            sink.done();
            return true;
          }
          if (events.empty() && !done) {
            const std::string ping = ": keep-alive\n\n";
            return sink.write(ping.data(), ping.size());
          }
          for (const json& e : events) {
            const std::string text = "id: " + std::to_string((*next)++) + "\nevent: " + e.value("event", "message") +
                                     "\ndata: " + e.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
            if (!sink.write(text.data(), text.size())) return false;
          }
          if (done) sink.done();
          return true;
        },
        [&service](bool) { service.StreamClosed(); });
  });
}

}  // namespace vn::gateway
