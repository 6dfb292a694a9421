// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Resident memory of a host that prints many checks in one process: the driver on the
// simulated platform with the register model in process, so a thousand checks take seconds.
//   vellnorda_bench_memory [--checks N]
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "VellNorda02MK.h"
#include "emulator/inprocess.h"

namespace {

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  int checks = 1000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--checks")) checks = std::max(1, std::atoi(argv[i + 1]));

  vn::sim::SimPlatform sim;
  vn::emu::InProcessRegister reg;
  reg.Attach(sim, "COM1");
  char tmpl[] = "/tmp/vellnorda-memory-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  SetProtocolDir((dir + "/").c_str());
  if (ConnectKKM(1) != 1) {
    std::fprintf(stderr, "vellnorda_bench_memory: ConnectKKM failed, code %d\n", GetErrorCode());
    return 1;
  }
  std::printf("\n## vellnorda_bench_memory: %d checks of 3 purchases in one process (simulated wire)\n\n", checks);
  std::printf("| %8s | %12s | %12s |\n", "checks", "RSS KiB", "peak KiB");
  std::printf("|%s|%s|%s|\n", std::string(10, '-').c_str(), std::string(14, '-').c_str(), std::string(14, '-').c_str());
  int failed = 0;
  for (int n = 1; n <= checks; ++n) {
    cbClearSales();
    cbAddSale("Bread", 45.9, 2, 1);
    cbAddSale("Milk", 89.5, 1, 1);
    cbAddSale("Cheese", 312, 0.45, 2);
    cbSetCash(500);
    if (CheckPrint() != 1) ++failed;
    // What the test doubles keep for assertions is not the host's memory: drop it.
    sim.ports.written.clear();
    sim.ports.written.shrink_to_fit();
    reg.model().ClearReceived();
    reg.model().mutable_tape() = vn::emu::Tape{};
    // A new day's log file now and then keeps the temporary directory small.
    if (n % 100 == 0) std::filesystem::remove_all(dir), std::filesystem::create_directory(dir);
    if (n == 1 || n == 100 || n == 500 || n == checks)
      std::printf("| %8d | %12ld | %12ld |\n", n, ResidentKb(), PeakKb());
  }
  DisconnectKKM();
  std::filesystem::remove_all(dir);
  if (failed) std::printf("\n%d checks failed\n", failed);
  return failed ? 1 : 0;
}
