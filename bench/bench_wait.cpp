// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Processor time of an idle confirmation wait: the register waits for the operator, who never
// comes; the host cancels after the measured span.
//   vellnorda_bench_wait [--seconds N]
#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VellNorda02MK.h"
#include "driver/core/driver.h"
#include "driver/operations/confirmation_wait.h"
#include "tests/support/emulator_process.h"

extern "C" {
// C-linkage driver entry points used by the two wait styles: the event descriptor and its dispatch
// for the host poll loop, and the pump hook and the cancel for the headless wait.
int VellNordaEventFd(void);
int VellNordaDispatch(void);
int VellNordaSetHostPump(void (*pump)(void));
int VellNordaCancelWait(void);
}

namespace {

using Clock = std::chrono::steady_clock;
// The emulator is started on this port number, and main passes the same number to ConnectKKM, so
// the driver reaches that emulator.
constexpr int kPort = 7;

// Shared by HeadlessCheckPrint02MK, which sets the deadline and clears the flag, and
// CancellingPump, which reads both; the flag makes the cancel fire at most once per run.
Clock::time_point g_cancel_at;
bool g_cancelled = false;

// User plus system CPU time of the whole process so far; seconds and microseconds are summed
// separately and the microseconds divided by 1e6, so a sum above a million still comes out right.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The host's pump, called on every pass of CheckPrint02MK's loop: cancels when the span is over.
void CancellingPump() {
  if (!g_cancelled && Clock::now() >= g_cancel_at) {
    g_cancelled = true;
    VellNordaCancelWait();
  }
}

struct Result {
  double wall_s = 0, cpu_s = 0;
};

// Runs the blocking confirmation print with CancellingPump installed, so it returns only after the
// pump cancels at start plus the span; the pump is removed afterwards so the second measurement
// runs without it.
Result HeadlessCheckPrint02MK(int seconds) {
  g_cancelled = false;
  VellNordaSetHostPump(CancellingPump);
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  // The deadline is set before the call that runs the pump, so the pump never compares against an
  // earlier run's deadline.
  g_cancel_at = start + std::chrono::seconds(seconds);
  vn::CheckPrint02MK(vn::Driver());
  Result r{std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds() - cpu};
  VellNordaSetHostPump(nullptr);
  return r;
}

// Starts the wait without blocking and drives it from a poll loop on the driver's event
// descriptor, dispatching only when it is readable; StopWait ends the wait once the span is over.
Result StartWaitWithHostLoop(int seconds) {
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  vn::StartWait(vn::Driver());
  const int fd = VellNordaEventFd();
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    pollfd p{fd, POLLIN, 0};
    // The +1 makes up for the truncated milliseconds, so poll does not get a zero timeout and spin
    // near the end: with 0.4 ms left, the count is 0, and 0 + 1 gives 1 ms.
    const int left_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
    if (poll(&p, 1, left_ms) > 0) VellNordaDispatch();
  }
  vn::StopWait(vn::Driver());
  return {std::chrono::duration<double>(Clock::now() - start).count(), CpuSeconds() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));

  // An empty device means the emulator did not start, and the bench exits with 1 before
  // connecting.
  vn::test::EmulatorProcess emulator(kPort);
  if (emulator.device().empty()) return 1;
  SetProtocolDir((emulator.dir() + "/").c_str());
  if (ConnectKKM(kPort) != 1) {
    std::fprintf(stderr, "vellnorda_bench_wait: ConnectKKM failed, code %d\n", GetErrorCode());
    return 1;
  }
  // The check both waits are measured on: one sale of 10.5 with 20 in cash.
  cbClearSales();
  cbAddSale("Goods", 10.5, 1, 1);
  cbSetCash(20);

  const Result a = HeadlessCheckPrint02MK(seconds);
  const Result b = StartWaitWithHostLoop(seconds);
  DisconnectKKM();

  std::printf("\n## vellnorda_bench_wait: idle confirmation wait against the emulator on a pseudo-terminal\n\n");
  std::printf("| %-48s | %7s | %7s | %12s |\n", "wait", "wall s", "CPU s", "% of a core");
  std::printf("|%s|%s|%s|%s|\n", std::string(50, '-').c_str(), std::string(9, '-').c_str(), std::string(9, '-').c_str(),
              std::string(14, '-').c_str());
  // The last column is CPU over wall time as a percentage: 0.05 s of CPU over 10 s wall prints
  // 0.50%.
  std::printf("| %-48s | %7.2f | %7.3f | %11.2f%% |\n", "CheckPrint02MK, headless, cancelled by the host", a.wall_s,
              a.cpu_s, 100 * a.cpu_s / a.wall_s);
  std::printf("| %-48s | %7.2f | %7.3f | %11.2f%% |\n", "StartWait, host poll loop on VellNordaEventFd", b.wall_s,
              b.cpu_s, 100 * b.cpu_s / b.wall_s);
  return 0;
}
