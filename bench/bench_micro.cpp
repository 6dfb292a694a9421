// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Google Benchmark of the pure paths, so that regressions show: framing, request bodies,
// reply decoding and the sales buffer; and what one protocol log entry costs on this machine's
// temporary directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VellNorda02MK.h"
#include "driver/commands/replies.h"
#include "driver/commands/request_text.h"
#include "driver/core/driver.h"
#include "driver/core/log.h"
#include "driver/link/link.h"
#include "tests/support/scripted_register.h"

namespace {

void BM_Checksum(benchmark::State& state) {
  std::vector<uint8_t> bytes(vn::link::kMaxPacket - 1, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(vn::link::Checksum(bytes.data(), bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Checksum);

void BM_BuildPacket(benchmark::State& state) {
  std::vector<uint8_t> data(std::size_t(state.range(0)), 'x');
  uint8_t out[vn::link::kMaxPacket];
  for (auto _ : state) {
    benchmark::DoNotOptimize(vn::link::BuildPacket(0, 0x21, data.data(), data.size(), out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildPacket)->Arg(0)->Arg(76)->Arg(252);

void BM_PurchaseBody(benchmark::State& state) {
  vn::Purchase p;
  p.Section = 2;
  p.Price = 31200;
  p.Quantity = 450;
  p.Discount = 150;
  p.Name = std::string(40, '\xD1');  // forty cp1251 letters
  for (auto _ : state) benchmark::DoNotOptimize(vn::request::PurchaseBody(p));
}
BENCHMARK(BM_PurchaseBody);

void BM_CdataWithSplit(benchmark::State& state) {
  const std::string text = "header ]]> with the end marker inside, twice ]]> in all";
  for (auto _ : state) benchmark::DoNotOptimize(vn::request::Cdata(text));
}
BENCHMARK(BM_CdataWithSplit);

// get_shift_state's reply decoded after one exchange on the simulated wire (virtual time).
void BM_ReadShiftState(benchmark::State& state) {
  vn::sim::SimPlatform sim;
  vn::test::ScriptedRegister peer;
  sim.ports.Attach("COM1", &peer);
  vn::LinkState link;
  vn::OpenPort(link.Port.get(), 1, 115200);
  const std::string xml = "<nw>12</nw><st>3</st><ch>5</ch><sum>1234.50</sum><cash>2.25</cash>";
  peer.Reply(0x10, vn::test::Packet(0x90, std::vector<uint8_t>(xml.begin(), xml.end())));
  vn::ShiftState shift;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vn::ReadShiftState(link, &shift));
    peer.requests.clear();
    sim.ports.written.clear();
  }
}
BENCHMARK(BM_ReadShiftState);

void BM_SalesBufferAddGet(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    cbClearSales();
    for (int i = 0; i < n; ++i) cbAddSaleEx("\xD5\xEB\xE5\xE1", 45.9, 2, 1, 1.5);
    const char* name = nullptr;
    double price = 0, quantity = 0;
    int section = 0;
    for (int i = 1; i <= n; ++i) benchmark::DoNotOptimize(cbGetSale(i, &name, &price, &quantity, &section));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_SalesBufferAddGet)->Arg(1)->Arg(99);

// A scratch directory for the log benchmarks, removed at the end.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char tmpl[] = "/tmp/vellnorda-bench-log-XXXXXX";
    path = mkdtemp(tmpl) ? std::string(tmpl) + "/" : "/tmp/";
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
};

constexpr char kLogText[] =
    "\xCF\xE5\xF7\xE0\xF2\xFC \xF7\xE5\xEA\xE0: \xEE\xF2\xEF\xF0\xE0\xE2\xEA\xE0 "
    "\xEF\xEE\xEA\xF3\xEF\xEA\xE8 1 (Goods 1, 10.50 x 1.000)";

// One protocol log entry as the driver writes it: open (append, no symlink), one write, close.
void BM_ProtocolLogEntry(benchmark::State& state) {
  ScratchDir dir;
  vn::TNordaVell& driver = vn::Driver();
  const std::string saved = driver.ProtocolDir;
  driver.ProtocolDir = dir.path;
  for (auto _ : state) vn::WriteLog(driver, kLogText);
  driver.ProtocolDir = saved;
}
BENCHMARK(BM_ProtocolLogEntry);

// The same entry written to a file kept open: what an entry would cost without its open and close.
void BM_ProtocolLogEntryKeptOpen(benchmark::State& state) {
  ScratchDir dir;
  const int fd = ::open((dir.path + "log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
  vn::platform::Clock& clock = *vn::platform::Native().clock;
  for (auto _ : state) {
    const std::string entry = vn::LogEntry(clock.Now(), kLogText);
    benchmark::DoNotOptimize(::write(fd, entry.data(), entry.size()));
  }
  ::close(fd);
}
BENCHMARK(BM_ProtocolLogEntryKeptOpen);

}  // namespace

BENCHMARK_MAIN();
