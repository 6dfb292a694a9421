// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Connections held open against the register service: the time of a receipt and of GET /registers
// with nothing else open, then with 200 slow clients (each sends a request's head one byte every
// 2 s, and is opened again when the service cuts it at its deadline) and 100 event streams (tasks
// waiting behind a check that waits for the operator) open on other connections.
//   vellnorda_bench_connections [--repeat N]     (other options of ./do bench are ignored)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli/spawn.h"

namespace {

using Clock = std::chrono::steady_clock;
// kPort is where the gateway listens in this run. kSlow and kStreams are how many slow-head
// connections and event-stream connections are held open during the loaded phase.
constexpr int kPort = 18518, kSlow = 200, kStreams = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its copy and takes the element at floor(size × p), clamped to the last. With 10 values, p
// = 0.5 gives index 5 (the sixth smallest) and p = 1 gives 10, clamped to 9 (the largest). An
// empty vector gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// A connection to the service from `source` (any address of 127/8 is this host).
int Connect(const std::string& source) {
  // The source address is bound before connecting so the held connections come from several
  // loopback addresses. On a failed bind or connect the socket is closed and -1 returned, which
  // callers treat as no connection.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(kPort);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Times in milliseconds, one per request answered 200. Measure appends to both vectors; main
// clears a phase with `= {}`.
struct Phase {
  std::vector<double> receipt_ms, registers_ms;
};

// `repeat` receipts on emu1, one after another on a kept-alive connection, while another
// connection asks GET /registers every 20 ms.
bool Measure(int repeat, const std::string& tag, Phase* phase) {
  // The poller thread writes only registers_ms, under m, and the calling thread writes only
  // receipt_ms. `stop` tells the poller to end.
  std::atomic<bool> stop{false};
  std::mutex m;
  std::thread poller([&] {
    // The poller has its own client, so its GETs travel on a separate connection from the
    // receipts. Requests not answered 200 are skipped untimed, so registers_ms counts answered
    // requests only.
    httplib::Client c("127.0.0.1", kPort);
    c.set_keep_alive(true);
    while (!stop) {
      const auto t0 = Clock::now();
      auto r = c.Get("/registers");
      if (r && r->status == 200) {
        std::lock_guard lock(m);
        phase->registers_ms.push_back(Ms(Clock::now() - t0));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  httplib::Client c("127.0.0.1", kPort);
  c.set_keep_alive(true);
  // A receipt's answer waits for the emulated print, hence the long read timeout.
  c.set_read_timeout(120, 0);
  c.set_tcp_nodelay(true);
  bool ok = true;
  // The loop ends at the first receipt not answered 200, and that false is returned.
  for (int i = 0; i < repeat && ok; ++i) {
    // Each receipt's header carries the tag and its index, e.g. "LOADED-3", so no two receipts of
    // a run share a text.
    const std::string body = R"({"items":[{"name":"Хлеб ржаной","price":45.90,"quantity":2}],"cash":500,"header":")" +
                             tag + std::to_string(i) + "\"}";
    const auto t0 = Clock::now();
    auto r = c.Post("/registers/emu1/receipt", body, "application/json");
    ok = r && r->status == 200;
    if (ok) phase->receipt_ms.push_back(Ms(Clock::now() - t0));
  }
  // The poller is stopped and joined before returning, since it captures `stop`, `m` and `phase`
  // by reference.
  stop = true;
  poller.join();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 10;
  // i + 1 < argc ignores a trailing --repeat with no value. A value below 3, or one atoi cannot
  // read (0), becomes 3.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(3, std::atoi(argv[i + 1]));
  // Writes to a connection the service has closed then fail with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  std::string error;
  // A state directory per process id; finish removes it.
  const std::string state =
      std::filesystem::temp_directory_path() / ("vellnorda-bench-connections-" + std::to_string(getpid()));
  // The gateway's stderr goes to /dev/null. The receipts below go to emu1 and the waiting tasks to
  // emu2.
  const pid_t pid = vn::cli::Spawn(
      {VELLNORDA_GATEWAY, "--listen", "127.0.0.1:" + std::to_string(kPort), "--state-dir", state, "--emulator", "2"},
      {{}, {{2, "/dev/null", O_WRONLY}}}, &error);
  if (pid < 0) return std::fprintf(stderr, "no gateway: %s\n", error.c_str()), 1;
  httplib::Client client("127.0.0.1", kPort);
  bool up = false;
  // Up to 500 tries 20 ms apart (about 10 s) for /registers to answer 200 with no register still
  // "connecting".
  for (int i = 0; i < 500 && !up; ++i) {
    auto r = client.Get("/registers");
    up = r && r->status == 200 && r->body.find("connecting") == std::string::npos;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Phase unloaded, loaded;
  std::vector<int> slow, streams;
  std::atomic<bool> stop{false};
  std::atomic<int> reopened{0};
  std::thread trickle;
  std::string waiting;
  // Cleanup for every exit after the spawn. It stops and joins the trickle thread, closes all held
  // sockets, sends DELETE for the waiting task if one was made, then terminates and reaps the
  // gateway and removes the state directory. It returns `code` so it can end a return expression.
  const auto finish = [&](int code) {
    stop = true;
    if (trickle.joinable()) trickle.join();
    for (int fd : slow) close(fd);
    for (int fd : streams) close(fd);
    if (!waiting.empty()) client.Delete("/tasks/" + waiting);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(state);
    return code;
  };
  // Two warm-up receipts whose times 141 discards.
  if (!up || !Measure(2, "WARM-", &unloaded)) return std::fprintf(stderr, "the gateway did not print\n"), finish(1);
  unloaded = {};
  if (!Measure(repeat, "UNLOADED-", &unloaded)) return std::fprintf(stderr, "unloaded receipt failed\n"), finish(1);

  // Unfinished tasks to follow: a check waiting for the operator on emu2, displays queued behind it.
  std::vector<std::string> tasks;
  // With async=1 the answer is 202 with a taskId rather than the printed result; this check has
  // confirm set and stays unfinished.
  auto r = client.Post("/registers/emu2/receipt?async=1",
                       R"({"items":[{"name":"Ждёт","price":1}],"confirm":true,"header":"WAITS"})", "application/json");
  if (!r || r->status != 202) return std::fprintf(stderr, "no waiting check\n"), finish(1);
  waiting = nlohmann::json::parse(r->body).value("taskId", "");
  tasks.push_back(waiting);
  // Nine display tasks on the same register, giving 10 task ids in all.
  for (int i = 0; i < 9; ++i) {
    r = client.Post("/registers/emu2/display?async=1", R"({"text":")" + std::to_string(i) + "\"}", "application/json");
    if (!r || r->status != 202) return std::fprintf(stderr, "no display task\n"), finish(1);
    tasks.push_back(nlohmann::json::parse(r->body).value("taskId", ""));
  }
  for (int i = 0; i < kStreams; ++i) {
    const int fd = Connect("127.0.0." + std::to_string(20 + i % 5));
    const std::string req = "GET /tasks/" + tasks[size_t(i) % tasks.size()] +
                            "/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kPort) + "\r\n\r\n";
    if (fd < 0 || send(fd, req.data(), req.size(), MSG_NOSIGNAL) < 0)
      return std::fprintf(stderr, "no stream\n"), finish(1);
    streams.push_back(fd);
  }
  // Adding 25, 23, 11 + 200 + 2 and 2 bytes gives a 263-byte head. At one byte every 2 s it takes
  // about 526 s to send, so it never completes within a run.
  const std::string head = "GET /registers HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kPort) +
                           "\r\nX-Padding: " + std::string(200, 'x') + "\r\n\r\n";
  std::vector<size_t> sent(kSlow, 0);
  for (int i = 0; i < kSlow; ++i) slow.push_back(Connect("127.0.0." + std::to_string(2 + i % 10)));
  trickle = std::thread([&] {
    while (!stop) {
      for (int i = 0; i < kSlow; ++i) {
        // One byte per connection per round. The index wraps modulo the head's length. A missing
        // socket or a failed send closes it, connects again from byte 0 and counts one reopening.
        if (slow[size_t(i)] < 0 || send(slow[size_t(i)], &head[sent[size_t(i)] % head.size()], 1, MSG_NOSIGNAL) != 1) {
          if (slow[size_t(i)] >= 0) close(slow[size_t(i)]);
          slow[size_t(i)] = Connect("127.0.0." + std::to_string(2 + i % 10));
          sent[size_t(i)] = 0;
          ++reopened;
        } else {
          ++sent[size_t(i)];
        }
      }
      // 2 s between rounds, slept in 100 ms steps so finish's `stop` is noticed within 100 ms.
      for (int t = 0; t < 20 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Lets the slow clients send their first bytes and the streams settle before the loaded
  // measurement.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  if (!Measure(repeat, "LOADED-", &loaded)) return std::fprintf(stderr, "loaded receipt failed\n"), finish(1);
  // Read before finish joins the trickle thread; the count covers the whole loaded phase.
  const int cut = reopened;
  finish(0);

  const double u = Percentile(unloaded.receipt_ms, 0.5), l = Percentile(loaded.receipt_ms, 0.5);
  std::printf(
      "vellnorda_bench_connections: %d receipts on emu1 each phase (--emulator 2, the emulator's print time);\n"
      "loaded: %d slow clients (a byte every 2 s; %d cut at their deadline and opened again) and %d event "
      "streams\n",
      repeat, kSlow, cut, kStreams);
  std::printf("| measure                  |  unloaded |    loaded |  ratio |\n");
  std::printf("|--------------------------|-----------|-----------|--------|\n");
  std::printf("| receipt, median ms       | %9.1f | %9.1f | %6.3f |\n", u, l, l / u);
  std::printf("| receipt, slowest ms      | %9.1f | %9.1f | %6.3f |\n", Percentile(unloaded.receipt_ms, 1),
              Percentile(loaded.receipt_ms, 1), Percentile(loaded.receipt_ms, 1) / Percentile(unloaded.receipt_ms, 1));
  for (double p : {0.5, 0.99}) {
    const double a = Percentile(unloaded.registers_ms, p), b = Percentile(loaded.registers_ms, p);
    // p * 100 prints as "50" or "99" in the row label.
    std::printf("| GET /registers p%-2.0f ms    | %9.2f | %9.2f | %6.2f |\n", p * 100, a, b, b / a);
  }
  std::printf("| GET /registers answers   | %9zu | %9zu |        |\n", unloaded.registers_ms.size(),
              loaded.registers_ms.size());
  return 0;
}
