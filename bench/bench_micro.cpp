// Google Benchmark of the pure paths, so that regressions show: framing, request bodies,
// reply decoding and the sales buffer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VellNorda02MK.h"
#include "driver/commands/replies.h"
#include "driver/commands/request_text.h"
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

}  // namespace

BENCHMARK_MAIN();
