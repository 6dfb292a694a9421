// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// A register's status under load: GET /registers/{id} while 4 clients keep 2 emulated registers
// busy with receipts (the load of the gateway.load test), against the same requests on an idle
// service. The status is served from the last one read, which the runner refreshes between jobs,
// so a busy register answers as fast as an idle one.
//   vellnorda_bench_gateway_status [--repeat N]   (receipts per client; other options are ignored)
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/builtin_register.h"
#include "cli/spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

// Receipt-sending threads in the busy phase.
constexpr int kClients = 4;
const char kReceiptJson[] = R"({"items":[{"name":"Хлеб ржаной","price":45.90,"quantity":2,"section":1}],"cash":500})";

struct Figures {
  double median, p99, max;
};

// Median at index size/2 (the upper middle for an even count), p99 at floor(size × 0.99) clamped
// to the last, max last. With 400 values that is indices 200, 396 and 399. Empty input gives
// zeros.
Figures Summary(std::vector<double> ms) {
  if (ms.empty()) return {0, 0, 0};
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))], ms.back()};
}

// GET /registers/r0 and /registers/r1 in turn on one kept-alive connection until `stop`, or
// `count` times; the time of each answered request.
std::vector<double> AskStatus(int port, const std::atomic<bool>& stop, int count, int* failures) {
  // One client, so every status request shares a kept-alive connection.
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(30, 0);
  std::vector<double> ms;
  // A count of 0 or less runs until `stop`. Failed requests still advance i, so they count toward
  // `count`.
  for (int i = 0; !stop && (count <= 0 || i < count); ++i) {
    const auto t0 = Clock::now();
    auto r = c.Get(i % 2 ? "/registers/r1" : "/registers/r0");
    // A failure is counted and retried at once, without the 5 ms pause.
    if (!r || r->status != 200) {
      ++*failures;
      continue;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 100;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(5, std::atoi(argv[i + 1]));
  const std::string emulator = VELLNORDA_EMULATOR, gateway = VELLNORDA_GATEWAY;
  std::string error;
  // Two emulated registers, both with print time 0.
  vn::cli::BuiltinRegister regs[2];
  for (auto& r : regs)
    if (!r.Start(emulator, 1, &error, {"--print-time", "0"})) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  const int port = 18518;
  // The gateway's state directory lies inside the first register's directory.
  std::vector<std::string> args = {gateway,
                                   "--listen",
                                   "127.0.0.1:" + std::to_string(port),
                                   "--state-dir",
                                   regs[0].dir() + "/gateway-state",
                                   "--register",
                                   "r0=" + regs[0].device_path(),
                                   "--register",
                                   "r1=" + regs[1].device_path()};
  const pid_t pid = vn::cli::Spawn(args, {{}, {{2, "/dev/null", O_WRONLY}}}, &error);
  if (pid < 0) return std::fprintf(stderr, "no gateway: %s\n", error.c_str()), 1;
  httplib::Client probe("127.0.0.1", port);
  bool up = false;
  // Up to 300 tries 20 ms apart (about 6 s) until no register is connecting or reports
  // "connected":false.
  for (int i = 0; i < 300 && !up; ++i) {
    auto r = probe.Get("/registers");
    up = r && r->status == 200 && r->body.find("connecting") == std::string::npos &&
         r->body.find("\"connected\":false") == std::string::npos;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!up) return std::fprintf(stderr, "the gateway did not connect its registers\n"), 1;

  std::atomic<bool> stop{false};
  int idle_failures = 0, busy_failures = 0;
  // The idle sample runs before any client exists. `stop` is still false, so it makes 400
  // requests, 200 per register when all succeed.
  const std::vector<double> idle = AskStatus(port, stop, 400, &idle_failures);

  std::atomic<int> printed{0}, refused{0};
  std::vector<std::thread> clients;
  // At each step i, clients c and c + 2 send to the same register and the other pair to the other,
  // so each register has two clients at once.
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(120, 0);
      client.set_tcp_nodelay(true);
      for (int i = 0; i < repeat; ++i) {
        // A distinct key per client and receipt, e.g. "status-2-7" for client 2's eighth receipt.
        const httplib::Headers h = {{"Idempotency-Key", "status-" + std::to_string(c) + "-" + std::to_string(i)}};
        auto r = client.Post((c + i) % 2 ? "/registers/r1/receipt" : "/registers/r0/receipt", h, kReceiptJson,
                             "application/json");
        (r && r->status == 200 ? printed : refused)++;
      }
    });
  std::vector<double> busy;
  // The busy sample runs from the clients' start until `stop` is set after all of them are joined.
  std::thread asker([&] { busy = AskStatus(port, stop, 0, &busy_failures); });
  const auto t0 = Clock::now();
  // seconds spans from just after the clients started until the last one finished.
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  stop = true;
  asker.join();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);

  const Figures i = Summary(idle), b = Summary(busy);
  std::printf("vellnorda_bench_gateway_status: GET /registers/{id} on 2 registers, emulator --print-time 0\n");
  std::printf("load: %d clients x %d receipts in %.1f s (%d printed, %d refused)\n", kClients, repeat, seconds,
              printed.load(), refused.load());
  std::printf("| service                 | requests | median ms | p99 ms | max ms |\n");
  std::printf("|-------------------------|----------|-----------|--------|--------|\n");
  std::printf("| idle                    | %8zu | %9.2f | %6.2f | %6.2f |\n", idle.size(), i.median, i.p99, i.max);
  std::printf("| 4 clients printing      | %8zu | %9.2f | %6.2f | %6.2f |\n", busy.size(), b.median, b.p99, b.max);
  if (idle_failures + busy_failures)
    std::printf("status requests not answered 200: %d\n", idle_failures + busy_failures);
  // Exit 1 if any receipt was refused or any status request was not answered 200.
  return refused || idle_failures || busy_failures ? 1 : 0;
}
