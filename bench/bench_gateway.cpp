// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register service's overhead per receipt: the same receipt printed N times by a direct
// library call (this process, connected to the emulator) and N times through vellnorda-gateway
// (HTTP on loopback, the journal, the worker process), on the same kind of emulated register;
// through the gateway once on a new connection per receipt (as `curl` does) and once on a kept-alive
// connection (as browsers and HTTP client sessions do).
//   vellnorda_bench_gateway [--repeat N]     (other options of ./do bench are ignored)
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "VellNorda02MK.h"
#include "cli/builtin_register.h"
#include "cli/check_file.h"
#include "cli/sales_buffer.h"
#include "cli/spawn.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double median, p99;
};

Figures Summary(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))]};
}

vn::cli::CheckFile Receipt() {
  vn::cli::CheckFile c;
  c.items.push_back({"Хлеб ржаной", 4590, 2000, 0, 1, false});  // kopecks, thousandths
  c.items.push_back({"Молоко 3,2%", 8950, 1000, 0, 1, false});
  c.cash = 50000;
  return c;
}

const char kReceiptJson[] = R"({"items":[{"name":"Хлеб ржаной","price":45.90,"quantity":2,"section":1},)"
                            R"({"name":"Молоко 3,2%","price":89.50,"quantity":1,"section":1}],"cash":500})";

}  // namespace

int main(int argc, char** argv) {
  int repeat = 100;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(5, std::atoi(argv[i + 1]));
  const std::string emulator = VELLNORDA_EMULATOR, gateway = VELLNORDA_GATEWAY;
  std::string error;

  // The two paths take turns, one receipt each, so a change in the machine's load falls on both.
  std::vector<double> direct_ms, gateway_ms, kept_ms;
  vn::cli::BuiltinRegister direct_reg;
  if (!direct_reg.Start(emulator, 1, &error, {"--print-time", "0"}))
    return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  if (!VellNordaConnectDevice(direct_reg.device_path().c_str())) return std::fprintf(stderr, "connect failed\n"), 1;
  {
    vn::cli::BuiltinRegister reg;
    if (!reg.Start(emulator, 1, &error, {"--print-time", "0"})) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    const std::string state = reg.dir() + "/gateway-state", port = "18517";
    std::vector<std::string> args = {gateway, "--listen",   "127.0.0.1:" + port,         "--state-dir",
                                     state,   "--register", "bench=" + reg.device_path()};
    const pid_t pid = vn::cli::Spawn(args, {{}, {{2, "/dev/null", O_WRONLY}}}, &error);
    if (pid < 0) return std::fprintf(stderr, "no gateway: %s\n", error.c_str()), 1;
    httplib::Client client("127.0.0.1", std::stoi(port)), kept("127.0.0.1", std::stoi(port));
    for (httplib::Client* c : {&client, &kept}) {
      c->set_read_timeout(60, 0);
      c->set_tcp_nodelay(true);  // as curl and browsers do: a request's body does not wait for its head's ACK
    }
    kept.set_keep_alive(true);
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
      auto r = client.Get("/registers/bench");
      up = r && r->status == 200 && r->body.find("\"connected\":true") != std::string::npos;
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One receipt through the gateway on `c`, its time into `ms`; false when it did not print.
    const auto through = [&](httplib::Client& c, const std::string& key, std::vector<double>& ms) {
      const httplib::Headers h = {{"Idempotency-Key", key}};
      const auto t0 = Clock::now();
      auto r = c.Post("/registers/bench/receipt", h, kReceiptJson, "application/json");
      if (!r || r->status != 200)
        return std::fprintf(stderr, "gateway print (%s) failed: %d\n", key.c_str(), r ? r->status : -1), false;
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      return true;
    };
    for (int i = 0; up && i < repeat; ++i) {
      const auto d0 = Clock::now();
      if (vn::cli::LoadSalesBuffer(Receipt()) || !CheckPrint()) return std::fprintf(stderr, "direct print failed\n"), 1;
      direct_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - d0).count());
      up = through(client, "bench-" + std::to_string(i), gateway_ms) &&
           through(kept, "bench-kept-" + std::to_string(i), kept_ms);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!up) return 1;
  }
  DisconnectKKM();

  const Figures d = Summary(direct_ms), g = Summary(gateway_ms), k = Summary(kept_ms);
  std::printf("vellnorda_bench_gateway: %d receipts of 2 purchases each way, emulator --print-time 0\n", repeat);
  std::printf("| path                          | median ms | p99 ms |\n");
  std::printf("|-------------------------------|-----------|--------|\n");
  std::printf("| direct library call           | %9.1f | %6.1f |\n", d.median, d.p99);
  std::printf("| gateway, new connection       | %9.1f | %6.1f |\n", g.median, g.p99);
  std::printf("| gateway, kept-alive           | %9.1f | %6.1f |\n", k.median, k.p99);
  // Each gateway receipt against the direct one of the same turn, so a change in the machine's
  // load falls on both.
  const auto added = [&](const std::vector<double>& through) {
    std::vector<double> paired;
    for (std::size_t i = 0; i < std::min(direct_ms.size(), through.size()); ++i)
      paired.push_back(through[i] - direct_ms[i]);
    return Summary(paired);
  };
  const Figures p = added(gateway_ms), q = added(kept_ms);
  std::printf("| added, new connection         | %9.1f | %6.1f |\n", p.median, p.p99);
  std::printf("| added, kept-alive             | %9.1f | %6.1f |\n", q.median, q.p99);
  return 0;
}
