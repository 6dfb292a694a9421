// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Documents over a real pseudo-terminal against the emulator paced at 115200 bit/s, measured
// beside two floors: the protocol's pauses + the wire time of every byte both ways + the
// register's printing time, once for every exchange the driver makes (its own floor) and once
// for the original sequence alone (without the counters reads that tell whether a document
// printed). Then the same through the fixed 10 ms-step link.
//   vellnorda_bench_link [--repeat N] [--print-time MS[,MS...]] [--line-time MS] [--pacing reply,bytes]
//                        [--documents exchange,1,10,99,feed,z] [--fixed-steps 0]
// Each pacing and printing time is its own run with a fresh emulator: `reply` sends a reply in
// one piece after its wire time (--pace), `bytes` byte by byte as a UART does (--pace-bytes).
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
#include "driver/core/log.h"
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

// Exchanges that exist only to tell whether a document printed (the counters before it and
// after its print command): the original sequences of these documents send none of them. The
// document record's own reads, when it has any, belong here too.
bool TruthRead(uint8_t command) { return command == vn::cmd::kGetShiftState; }
// The commands after whose answer the register prints for its printing time.
bool Prints(uint8_t command) {
  return command == vn::cmd::kPrintCheck || command == vn::cmd::kCloseWday || command == vn::cmd::kPrintReportX;
}

using Clock = std::chrono::steady_clock;

struct Sample {
  double measured_us = 0;
  double floor_us = 0;           // every exchange the driver made
  double original_floor_us = 0;  // without the truth reads
  int truth_exchanges = 0;
  double truth_measured_us = 0;  // from the end of the exchange before each to its own end
  double truth_floor_us = 0;
  // Between the exchange before the print command and its send, beyond the pause: where the
  // host's document hook runs and a document record's write and sync fall.
  double before_print_us = -1;
  double log_lines = 0;  // lines the document added to the protocol log
};

// Lines in today's protocol log file (read outside the measured time).
double LogLines() {
  const std::string name = vn::LogFileName(vn::Driver().ProtocolDir, vn::platform::Current().clock->Now());
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return 0;
  double lines = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
  std::fclose(f);
  return lines;
}

struct Options {
  int repeat = 3;
  std::vector<int> print_times_ms = {1000, 0};
  int line_time_ms = 40;
  std::vector<std::string> pacings = {"reply", "bytes"};
  std::vector<std::string> documents = {"exchange", "1", "10", "99", "feed", "z"};
  bool fixed_steps = true;
  bool Has(const std::string& document) const {
    return std::find(documents.begin(), documents.end(), document) != documents.end();
  }
};

vn::bench::WireCount g_wire;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The floors from the attempts of one document that began at `start_us`. What overlaps the
// printing is not charged: a request the silent printing register leaves unanswered, and the
// pause before it, go by while the paper moves, which the printing time already counts.
void Floors(const std::vector<vn::bench::TracedAttempt>& attempts, double start_us, int purchases, int lines,
            double printing_us, Sample* s) {
  const double fixed = purchases * kPauseAfterPurchaseUs + lines * kPauseAfterLineUs + printing_us;
  s->floor_us = s->original_floor_us = fixed;
  double printing_until = -1, previous_end = start_us;
  for (std::size_t i = 0; i < attempts.size();) {
    std::size_t end = i + 1;  // the attempts of this exchange
    while (end < attempts.size() && attempts[end].attempt > 1) ++end;
    const uint8_t command = attempts[i].command;
    auto overlaps = [&](const vn::bench::TracedAttempt& a) { return !a.ok && a.sent_us() < printing_until; };
    double cost = overlaps(attempts[i]) ? 0 : kPauseBeforeExchangeUs;
    for (std::size_t k = i; k < end; ++k)
      if (!overlaps(attempts[k])) cost += double(attempts[k].request_bytes + attempts[k].reply_bytes) * kWireUsPerByte;
    s->floor_us += cost;
    if (TruthRead(command)) {
      ++s->truth_exchanges;
      s->truth_floor_us += cost;
      s->truth_measured_us += attempts[end - 1].end_us - previous_end;
    } else {
      s->original_floor_us += cost;
    }
    if (Prints(command) && s->before_print_us < 0)
      s->before_print_us = attempts[i].sent_us() - previous_end - kPauseBeforeExchangeUs;
    if (Prints(command) && attempts[end - 1].ok && printing_us > 0)
      printing_until = attempts[end - 1].end_us + printing_us;
    previous_end = attempts[end - 1].end_us;
    i = end;
  }
}

// Runs `document` with the trace recording its exchanges.
Sample Measure(const std::function<bool()>& document, int purchases, int lines, double printing_us) {
  g_wire.Reset();
  const double lines_before = LogLines();
  vn::link::SetTrace(&g_wire);
  const double start = vn::bench::SteadyUs();
  const bool ok = document();
  Sample s;
  s.measured_us = vn::bench::SteadyUs() - start;
  vn::link::SetTrace(nullptr);
  s.log_lines = LogLines() - lines_before;
  if (!ok) std::fprintf(stderr, "vellnorda_bench_link: document failed, driver code %d\n", GetErrorCode());
  Floors(g_wire.attempts, start, purchases, lines, printing_us, &s);
  return s;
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

// One get_state: measured one by one, untraced; the floors from one traced exchange.
Sample OneExchange(uint64_t* allocations) {
  vn::LinkState& link = vn::Driver().link;
  uint8_t state = 0;
  Sample s = Measure([&] { return vn::get_state(link, &state) == 1; }, 0, 0, 0);
  std::vector<double> times;
  times.reserve(kExchangesPerRun);
  const uint64_t before = g_allocations.load();
  for (int i = 0; i < kExchangesPerRun; ++i) {
    const auto start = Clock::now();
    vn::get_state(link, &state);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  *allocations = g_allocations.load() - before;
  s.measured_us = Median(times);
  return s;
}

struct Row {
  std::string name;
  std::vector<Sample> runs;
  std::vector<double> Of(double Sample::*field) const {
    std::vector<double> v;
    for (const Sample& s : runs) v.push_back(s.*field);
    return v;
  }
  double MedianOf(double Sample::*field) const { return Median(Of(field)); }
  // "243.370 (242.901–244.115)": the median of the runs with their least and greatest.
  std::string Spread(double Sample::*field, double scale = 1e-3) const {
    const std::vector<double> v = Of(field);
    char text[96];
    std::snprintf(text, sizeof text, "%.3f (%.3f–%.3f)", Median(v) * scale,
                  *std::min_element(v.begin(), v.end()) * scale, *std::max_element(v.begin(), v.end()) * scale);
    return text;
  }
};

using Table = std::map<int, Row>;

void PrintTable(const char* title, const Table& rows, bool with_original) {
  std::printf("\n%s\n\n", title);
  if (with_original) {
    std::printf(
        "| document | measured ms, median (min–max) | driver's floor ms | ratio | original floor ms | ratio |\n");
    std::printf("|---|---|---|---|---|---|\n");
  } else {
    std::printf("| document | measured ms, median (min–max) | driver's floor ms | ratio |\n");
    std::printf("|---|---|---|---|\n");
  }
  for (const auto& [order, r] : rows) {
    const double m = r.MedianOf(&Sample::measured_us), f = r.MedianOf(&Sample::floor_us);
    std::printf("| %s | %s | %.3f | %.3f |", r.name.c_str(), r.Spread(&Sample::measured_us).c_str(), f / 1000, m / f);
    if (with_original) {
      const double o = r.MedianOf(&Sample::original_floor_us);
      std::printf(" %.3f | %.3f |", o / 1000, m / o);
    }
    std::printf("\n");
  }
}

void PrintTruthReads(const Table& rows) {
  std::printf(
      "\nThe truth reads (the counters before the document and after its print command), per document; "
      "measured from the end of the exchange before each to its own end\n\n");
  std::printf("| document | exchanges | measured ms, median (min–max) | floor ms |\n|---|---|---|---|\n");
  for (const auto& [order, r] : rows) {
    if (r.runs.empty() || r.runs.front().truth_exchanges == 0) continue;
    std::printf("| %s | %d | %s | %.3f |\n", r.name.c_str(), r.runs.front().truth_exchanges,
                r.Spread(&Sample::truth_measured_us).c_str(), r.MedianOf(&Sample::truth_floor_us) / 1000);
  }
  std::printf(
      "\nBefore the print command: from the end of the exchange before it to its send, beyond the 5 ms pause "
      "(the host's document hook runs here, and the document record's write and sync will)\n\n");
  std::printf("| document | ms, median (min–max) |\n|---|---|\n");
  for (const auto& [order, r] : rows) {
    if (r.runs.empty() || r.runs.front().before_print_us < 0) continue;
    std::printf("| %s | %s |\n", r.name.c_str(), r.Spread(&Sample::before_print_us).c_str());
  }
  std::printf("\nProtocol log lines per document (each entry opens, appends to and closes the file)\n\n");
  std::printf("| document | lines |\n|---|---|\n");
  for (const auto& [order, r] : rows)
    if (order != 0) std::printf("| %s | %.0f |\n", r.name.c_str(), r.MedianOf(&Sample::log_lines));
}

// The figures the goals are judged by: the byte-paced line, printing time 0.
struct Goal {
  const char* name;
  int order;
  double limit;
};
constexpr Goal kGoals[] = {
    {"one exchange (get_state)", 0, 1.04}, {"check, 1 purchase", 1, 1.05}, {"check, 10 purchases", 10, 1.03}};
std::map<int, Row> g_goal_rows;

void PrintGoals() {
  if (g_goal_rows.empty()) return;
  std::printf("\n## Goals: byte-paced line, printing time 0\n\n");
  std::printf(
      "| document | goal (driver's floor) | ratio | met | ratio to the original floor |\n|---|---|---|---|---|\n");
  for (const Goal& g : kGoals) {
    if (!g_goal_rows.count(g.order)) continue;
    const Row& r = g_goal_rows[g.order];
    const double m = r.MedianOf(&Sample::measured_us);
    const double own = m / r.MedianOf(&Sample::floor_us), original = m / r.MedianOf(&Sample::original_floor_us);
    std::printf("| %s | ≤ %.2f | %.3f | %s | %.3f |\n", g.name, g.limit, own, own <= g.limit ? "yes" : "no", original);
  }
}

}  // namespace

int Run(const Options& opt, const std::string& pacing, int print_time_ms) {
  const char* pace = pacing == "bytes" ? "--pace-bytes" : "--pace";
  vn::test::EmulatorProcess emulator(
      kPort, {pace, "--print-time", std::to_string(print_time_ms), "--line-time", std::to_string(opt.line_time_ms)});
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

  Table event_driven, fixed_step;
  uint64_t allocations = 0;
  auto add = [](Table& rows, int order, const std::string& name, const Sample& s) {
    rows[order].name = name;
    rows[order].runs.push_back(s);
  };
  auto check_name = [](int n) { return "check, " + std::to_string(n) + (n == 1 ? " purchase" : " purchases"); };
  for (int r = 0; r < opt.repeat; ++r) {
    std::fprintf(stderr, "vellnorda_bench_link: %s, print time %d ms, run %d of %d\n", pace, print_time_ms, r + 1,
                 opt.repeat);
    if (opt.Has("exchange")) add(event_driven, 0, "one exchange (get_state)", OneExchange(&allocations));
    for (int n : {1, 10, 99})
      if (opt.Has(std::to_string(n)))
        add(event_driven, n, check_name(n), Measure([n] { return PrintCheckOf(n); }, n, 0, printing_us));
    if (opt.Has("feed"))
      add(event_driven, 100, "Feed(20)", Measure([] { return Feed(20) == 1; }, 0, 20, 20 * line_wait_us));
    if (opt.Has("z"))
      add(event_driven, 101, "Z report", Measure([] { return PrintZReport("30") == 1; }, 0, 0, printing_us));
    if (!opt.fixed_steps) continue;

    DisconnectKKM();
    vn::platform::Install(&fixed.platform);
    if (ConnectKKM(kPort) != 1) return 1;
    uint64_t unused = 0;
    if (opt.Has("exchange")) add(fixed_step, 0, "one exchange (get_state)", OneExchange(&unused));
    for (int n : {1, 10, 99})
      if (opt.Has(std::to_string(n)))
        add(fixed_step, n, check_name(n), Measure([n] { return PrintCheckOf(n); }, n, 0, printing_us));
    DisconnectKKM();
    vn::platform::Install(nullptr);
    if (ConnectKKM(kPort) != 1) return 1;
  }
  DisconnectKKM();

  std::printf("\n## vellnorda_bench_link: emulator %s --print-time %d --line-time %d; %d runs\n", pace, print_time_ms,
              opt.line_time_ms, opt.repeat);
  PrintTable("Readiness wait (the driver as built)", event_driven, true);
  PrintTruthReads(event_driven);
  if (opt.fixed_steps) {
    PrintTable("Fixed 10 ms steps (the design the readiness wait replaced)", fixed_step, false);
    std::printf("\n| speed-up over fixed steps | ratio of the medians |\n|---|---|\n");
    for (const auto& [order, r] : fixed_step) {
      const double a = r.MedianOf(&Sample::measured_us), b = event_driven[order].MedianOf(&Sample::measured_us);
      std::printf("| %s | %.2fx |\n", r.name.c_str(), a / b);
    }
  }
  if (pacing == "bytes" && print_time_ms == 0) g_goal_rows = event_driven;
  if (!opt.Has("exchange")) return 0;
  const Row& one = event_driven[0];
  std::printf("\none exchange: %.3f ms over its floor; allocations in %d exchanges: %llu\n",
              (one.MedianOf(&Sample::measured_us) - one.MedianOf(&Sample::floor_us)) / 1000, kExchangesPerRun,
              static_cast<unsigned long long>(allocations));
  return 0;
}

std::vector<std::string> Split(const char* list) {
  std::vector<std::string> out;
  std::string item;
  for (const char* p = list;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!item.empty()) out.push_back(item);
      item.clear();
      if (!*p) break;
    } else {
      item += *p;
    }
  }
  return out;
}

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--repeat")) {
      opt.repeat = std::max(1, std::atoi(argv[i + 1]));
    } else if (!std::strcmp(argv[i], "--print-time")) {
      opt.print_times_ms.clear();
      for (const std::string& ms : Split(argv[i + 1])) opt.print_times_ms.push_back(std::atoi(ms.c_str()));
    } else if (!std::strcmp(argv[i], "--line-time")) {
      opt.line_time_ms = std::atoi(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--pacing")) {
      opt.pacings = Split(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--documents")) {
      opt.documents = Split(argv[i + 1]);
    } else if (!std::strcmp(argv[i], "--fixed-steps")) {
      opt.fixed_steps = std::atoi(argv[i + 1]) != 0;
    }
  }
  for (const std::string& pacing : opt.pacings) {
    for (int print_time_ms : opt.print_times_ms) {
      if (const int code = Run(opt, pacing, print_time_ms)) return code;
      std::fflush(stdout);
    }
  }
  PrintGoals();
  return 0;
}
