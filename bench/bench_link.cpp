// Documents over a real pseudo-terminal against the emulator paced at 115200 bit/s, measured
// beside their floor: the protocol's pauses + the wire time of every byte both ways + the
// register's printing time. Then the same through the fixed 10 ms-step link.
//   vellnorda_bench_link [--repeat N] [--print-time MS[,MS...]] [--line-time MS]
// Each printing time is its own run with a fresh emulator (default 1000 ms, then 0 ms).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "VellNorda02MK.h"
#include "bench/fixed_step_port.h"
#include "bench/wire_count.h"
#include "driver/commands/commands.h"
#include "driver/core/driver.h"
#include "tests/support/emulator_process.h"

// Every allocation of the process, to show that an exchange makes none. Not inlined: g++ would
// otherwise pair the malloc inside one with the operator delete of the other and warn.
static std::atomic<uint64_t> g_allocations{0};
[[gnu::noinline]] void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kWireUsPerByte = 10.0 * 1e6 / 115200.0;  // 10 bits a byte at 115200 bit/s
constexpr double kPauseBeforeExchangeUs = 5000;
constexpr double kPauseAfterPurchaseUs = 50000;
constexpr double kPauseAfterLineUs = 50000;
constexpr int kPort = 6;
constexpr int kExchangesPerRun = 50;

using Clock = std::chrono::steady_clock;

struct Sample {
  double measured_us = 0, floor_us = 0;
};

struct Options {
  int repeat = 3;
  std::vector<int> print_times_ms = {1000, 0};
  int line_time_ms = 40;
};

vn::bench::WireCount g_wire;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Floor(uint64_t exchanges, uint64_t bytes, int purchases, int lines, double printing_us) {
  return double(exchanges) * kPauseBeforeExchangeUs + purchases * kPauseAfterPurchaseUs + lines * kPauseAfterLineUs +
         double(bytes) * kWireUsPerByte + printing_us;
}

// Runs `document` with the trace counting its exchanges and bytes.
Sample Measure(const std::function<bool()>& document, int purchases, int lines, double printing_us) {
  g_wire.Reset();
  vn::link::SetTrace(&g_wire);
  const auto start = Clock::now();
  const bool ok = document();
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  vn::link::SetTrace(nullptr);
  if (!ok) std::fprintf(stderr, "vellnorda_bench_link: document failed, driver code %d\n", GetErrorCode());
  return {us, Floor(g_wire.exchanges, g_wire.bytes, purchases, lines, printing_us)};
}

bool PrintCheckOf(int purchases) {
  cbClearSales();
  for (int i = 0; i < purchases; ++i) {
    const std::string name = "Goods " + std::to_string(i + 1);
    cbAddSale(name.c_str(), 10.5, 1, 1);
  }
  cbSetCash(10.5 * purchases + 100);
  return CheckPrint() == 1;
}

// One get_state: measured one by one; the floor counted from one traced exchange.
Sample OneExchange(uint64_t* allocations) {
  vn::LinkState& link = vn::Driver().link;
  uint8_t state = 0;
  const Sample traced = Measure([&] { return vn::get_state(link, &state) == 1; }, 0, 0, 0);
  std::vector<double> times;
  times.reserve(kExchangesPerRun);
  const uint64_t before = g_allocations.load();
  for (int i = 0; i < kExchangesPerRun; ++i) {
    const auto start = Clock::now();
    vn::get_state(link, &state);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  *allocations = g_allocations.load() - before;
  return {Median(times), traced.floor_us};
}

struct Row {
  std::string name;
  std::vector<double> measured, floor;
};

void PrintTable(const char* title, std::map<int, Row>& rows) {
  std::printf("\n%s\n", title);
  std::printf("| %-26s | %12s | %12s | %6s |\n", "document", "measured ms", "floor ms", "ratio");
  std::printf("|%s|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(14, '-').c_str(),
              std::string(14, '-').c_str(), std::string(8, '-').c_str());
  for (auto& [order, r] : rows) {
    const double m = Median(r.measured) / 1000, f = Median(r.floor) / 1000;
    std::printf("| %-26s | %12.3f | %12.3f | %6.3f |\n", r.name.c_str(), m, f, m / f);
  }
}

}  // namespace

int RunWithPrintTime(const Options& opt, int print_time_ms) {
  vn::test::EmulatorProcess emulator(kPort, {"--pace", "--print-time", std::to_string(print_time_ms), "--line-time",
                                             std::to_string(opt.line_time_ms)});
  if (emulator.device().empty()) {
    std::fprintf(stderr, "vellnorda_bench_link: the emulator did not start\n");
    return 1;
  }
  SetProtocolDir((emulator.dir() + "/").c_str());
  if (ConnectKKM(kPort) != 1) {
    std::fprintf(stderr, "vellnorda_bench_link: ConnectKKM failed, code %d\n", GetErrorCode());
    return 1;
  }
  const double printing_us = print_time_ms * 1000.0;
  // A fed line prints while the driver keeps its 50 ms pause: only the part beyond it is waited for.
  const double line_wait_us = std::max(0.0, opt.line_time_ms * 1000.0 - kPauseAfterLineUs);
  vn::bench::FixedStepPlatform fixed;

  std::map<int, Row> event_driven, fixed_step;
  uint64_t allocations = 0;
  auto add = [](std::map<int, Row>& rows, int order, const char* name, const Sample& s) {
    rows[order].name = name;
    rows[order].measured.push_back(s.measured_us);
    rows[order].floor.push_back(s.floor_us);
  };
  for (int r = 0; r < opt.repeat; ++r) {
    std::fprintf(stderr, "vellnorda_bench_link: run %d of %d\n", r + 1, opt.repeat);
    add(event_driven, 0, "one exchange (get_state)", OneExchange(&allocations));
    for (int n : {1, 10, 99}) {
      const std::string name = "check, " + std::to_string(n) + (n == 1 ? " purchase" : " purchases");
      add(event_driven, n, name.c_str(), Measure([n] { return PrintCheckOf(n); }, n, 0, printing_us));
    }
    add(event_driven, 100, "Feed(20)", Measure([] { return Feed(20) == 1; }, 0, 20, 20 * line_wait_us));
    add(event_driven, 101, "Z report", Measure([] { return PrintZReport("30") == 1; }, 0, 0, printing_us));

    DisconnectKKM();
    vn::platform::Install(&fixed.platform);
    if (ConnectKKM(kPort) != 1) return 1;
    uint64_t unused = 0;
    add(fixed_step, 0, "one exchange (get_state)", OneExchange(&unused));
    for (int n : {1, 10, 99}) {
      const std::string name = "check, " + std::to_string(n) + (n == 1 ? " purchase" : " purchases");
      add(fixed_step, n, name.c_str(), Measure([n] { return PrintCheckOf(n); }, n, 0, printing_us));
    }
    DisconnectKKM();
    vn::platform::Install(nullptr);
    if (ConnectKKM(kPort) != 1) return 1;
  }
  DisconnectKKM();

  std::printf(
      "\n## vellnorda_bench_link: pseudo-terminal, emulator --pace --print-time %d --line-time %d; median of %d runs\n",
      print_time_ms, opt.line_time_ms, opt.repeat);
  PrintTable("Readiness wait (the driver as built)", event_driven);
  PrintTable("Fixed 10 ms steps (the design the readiness wait replaced)", fixed_step);
  std::printf("\n| %-26s | %12s |\n", "speed-up over fixed steps", "ratio");
  for (int order : {0, 1, 10, 99}) {
    const double a = Median(fixed_step[order].measured), b = Median(event_driven[order].measured);
    std::printf("| %-26s | %11.2fx |\n", event_driven[order].name.c_str(), a / b);
  }
  const double e = Median(event_driven[0].measured) / 1000, f = Median(event_driven[0].floor) / 1000;
  std::printf("\none exchange: %.3f ms over its floor; allocations in %d exchanges: %llu\n", e - f, kExchangesPerRun,
              static_cast<unsigned long long>(allocations));
  return 0;
}

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--repeat")) {
      opt.repeat = std::max(1, std::atoi(argv[i + 1]));
    } else if (!std::strcmp(argv[i], "--print-time")) {
      opt.print_times_ms.clear();
      for (const char* p = argv[i + 1]; *p;) {
        char* end = nullptr;
        opt.print_times_ms.push_back(int(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p) break;
      }
    } else if (!std::strcmp(argv[i], "--line-time")) {
      opt.line_time_ms = std::atoi(argv[i + 1]);
    }
  }
  for (int print_time_ms : opt.print_times_ms) {
    if (const int code = RunWithPrintTime(opt, print_time_ms)) return code;
    std::fflush(stdout);
  }
  return 0;
}
