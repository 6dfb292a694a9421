// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "settle.h"

namespace vn::gateway {

using nlohmann::json;

// Renders the service's per-register figures and the process's own figures as Prometheus text
// exposition. MetricsText takes one snapshot from Service::Figures. For each metric family it
// writes the HELP and TYPE lines once through Writer, then one sample per register, labelled with
// the register id and the fixed model. Values go through Number to print in their shortest
// round-tripping form, and label values go through LabelValue. Gauges flagged only_known skip
// registers whose status has no model field yet. Process figures are read fresh from /proc/self
// and getrlimit on every call.
std::string LabelValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

namespace {

// The shortest text that reads back as the same double: 782.66, not 782.65999999999997.
std::string Number(double v) {
  char b[40];
  // Tries 15, 16 and 17 significant digits and keeps the first that parses back to the same
  // double: 1.0/3 fails at 15 digits and stops at 16. If none matches, b keeps the 17-digit text.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    if (std::strtod(b, nullptr) == v) break;
  }
  return b;
}

// The series' `model` label: the one model this driver serves (a register reporting another one
// is refused at connect), so a series never changes its labels when the first status is read.
constexpr const char kModel[] = "НОРДА-02МК";

// Accumulates the exposition text in order. Family must be written before the samples of its name,
// and a sample with empty labels is written without braces.
class Writer {
 public:
  void Family(const std::string& name, const std::string& type, const std::string& help) {
    out_ << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
  }
  void Sample(const std::string& name, const std::string& labels, double value) {
    out_ << name;
    if (!labels.empty()) out_ << '{' << labels << '}';
    out_ << ' ' << Number(value) << '\n';
  }
  std::string Text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// The service's own process, from /proc/self.
struct ProcessFigures {
  // Each figure stays 0 when its /proc file or getrlimit cannot be read.
  double cpu_seconds = 0, resident_bytes = 0, virtual_bytes = 0, start_time = 0, open_fds = 0, max_fds = 0;
};

ProcessFigures ReadProcess() {
  ProcessFigures p;
  // Clock ticks per second, used to turn utime, stime and starttime into seconds.
  const double ticks = double(sysconf(_SC_CLK_TCK));
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (std::getline(stat, line)) {
    // The command name may hold spaces: the fields are counted after its closing parenthesis.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string w; rest >> w;) f.push_back(w);
    // Field 3 of the file is f[0]: utime 14, stime 15, starttime 22, vsize 23, rss 24.
    if (f.size() > 21) {
      p.cpu_seconds = (std::stod(f[11]) + std::stod(f[12])) / ticks;
      p.virtual_bytes = std::stod(f[20]);
      p.resident_bytes = std::stod(f[21]) * double(sysconf(_SC_PAGESIZE));
      std::ifstream boot("/proc/stat");
      for (std::string l; std::getline(boot, l);)
        if (l.rfind("btime ", 0) == 0) p.start_time = std::stod(l.substr(6)) + std::stod(f[19]) / ticks;
    }
  }
  if (DIR* d = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++p.open_fds;
    closedir(d);
    --p.open_fds;  // the directory listing's own
  }
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0) p.max_fds = double(r.rlim_cur);
  return p;
}

// An absent or non-numeric key reads as 0, so the sample is written as 0 rather than left out.
double Num(const json& s, const char* key) {
  const auto it = s.find(key);
  if (it == s.end() || !it->is_number()) return 0;
  return it->get<double>();
}

// Codes the register reports when its paper is out or torn.
bool PaperOut(const json& s) {
  const int code = int(Num(s, "hardwareError"));
  return code == 5 || code == 40;
}

}  // namespace

std::string MetricsText(Service& service) {
  const auto all = service.Figures();
  const double now = double(std::time(nullptr));
  Writer w;
  // The register label comes from the status "id" field, or is empty when that field is missing.
  auto labels = [](const RegisterFigures& f) {
    return "register=\"" + LabelValue(f.status.value("id", "")) + "\",model=\"" + LabelValue(kModel) + "\"";
  };
  // value is called once per register that passes the only_known filter.
  auto gauge = [&](const char* name, const char* help, auto value, bool only_known) {
    w.Family(name, "gauge", help);
    for (const auto& f : all)
      if (!only_known || f.status.contains("model")) w.Sample(name, labels(f), value(f));
  };
  gauge(
      "vellnorda_up", "1 when the service is connected to the register, else 0",
      [](const RegisterFigures& f) { return f.status.value("connected", false) ? 1.0 : 0.0; }, false);
  gauge(
      "vellnorda_shift_open", "1 when the register's shift is open",
      [](const RegisterFigures& f) { return f.status.value("shiftOpen", false) ? 1.0 : 0.0; }, true);
  gauge(
      "vellnorda_shift_age_seconds",
      "seconds since the service's journal first saw the open shift open; 0 when the shift is closed",
      [&](const RegisterFigures& f) {
        // 0 when the shift is closed or its first sighting is unknown (0 or less).
        return f.status.value("shiftOpen", false) && f.shift_first_seen > 0 ? now - double(f.shift_first_seen) : 0.0;
      },
      true);
  gauge(
      "vellnorda_clock_offset_seconds", "the register's clock minus the computer's clock, in seconds",
      [](const RegisterFigures& f) { return Num(f.status, "clockDifference"); }, true);
  gauge(
      "vellnorda_paper_out", "1 when the register reports its paper out or torn",
      [](const RegisterFigures& f) { return PaperOut(f.status) ? 1.0 : 0.0; }, true);
  gauge(
      "vellnorda_drawer_cash_roubles", "cash in the drawer by the register's counters, in roubles",
      [](const RegisterFigures& f) { return Num(f.status, "drawerCash"); }, true);
  gauge(
      "vellnorda_queue_length", "tasks queued or running on the register",
      [](const RegisterFigures& f) { return Num(f.status, "queueLength"); }, false);
  gauge(
      "vellnorda_status_age_seconds", "seconds since these figures were read from the register",
      [](const RegisterFigures& f) { return Num(f.status, "statusAge"); }, true);

  w.Family("vellnorda_checks_total", "counter", "receipts the service printed since it started");
  for (const auto& f : all) {
    const auto it = f.documents.find("receipt");
    // A register with no receipts still gets a 0 sample, so its series exists from the first
    // scrape.
    w.Sample("vellnorda_checks_total", labels(f), it == f.documents.end() ? 0 : double(it->second));
  }
  w.Family("vellnorda_documents_total", "counter",
           "fiscal documents the service printed since it started, by kind (checks, deposits, withdrawals, reports)");
  for (const auto& f : all)
    for (const auto& [kind, n] : f.documents)
      if (FiscalDocument(kind))
        w.Sample("vellnorda_documents_total", labels(f) + ",kind=\"" + LabelValue(kind) + "\"", double(n));
  w.Family("vellnorda_errors_total", "counter",
           "tasks not printed (code: the driver's error code, none, or unknown when it cannot be told)");
  for (const auto& f : all)
    for (const auto& [code, n] : f.errors)
      w.Sample("vellnorda_errors_total", labels(f) + ",code=\"" + LabelValue(code) + "\"", double(n));
  w.Family("vellnorda_unknown_outcomes_total", "counter",
           "tasks whose outcome cannot be told (check the register's tape) since the service started");
  for (const auto& f : all) {
    const auto it = f.errors.find("unknown");
    // Reads the "unknown" entry of the same errors map, with 0 when it is absent.
    w.Sample("vellnorda_unknown_outcomes_total", labels(f), it == f.errors.end() ? 0 : double(it->second));
  }
  gauge(
      "vellnorda_oldest_task_age_seconds", "seconds since the oldest task queued or running on the register was queued",
      [&](const RegisterFigures& f) {
        // max keeps the age from going negative when the created time is ahead of the current
        // clock.
        return f.oldest_task_created > 0 ? std::max(0.0, now - double(f.oldest_task_created)) : 0.0;
      },
      false);
  w.Family("vellnorda_journal_ok", "gauge", "1 while the service's journal takes writes, 0 while it does not");
  // A single unlabelled sample for the whole service.
  w.Sample("vellnorda_journal_ok", "", service.journal().healthy() ? 1 : 0);
  w.Family("vellnorda_link_retries_total", "counter", "repeated exchanges on the register's line, by the driver");
  for (const auto& f : all)
    if (f.status.contains("linkRetries"))
      w.Sample("vellnorda_link_retries_total", labels(f), Num(f.status, "linkRetries"));

  w.Family("vellnorda_task_duration_seconds", "histogram", "time from sending a task to the register to its result");
  for (const auto& f : all) {
    const std::string l = labels(f);
    // duration_buckets is indexed by i, so when it is not empty it needs one count per
    // kDurationBuckets entry. An empty vector prints 0 at every bound.
    for (size_t i = 0; i < kDurationBuckets.size(); ++i)
      w.Sample("vellnorda_task_duration_seconds_bucket", l + ",le=\"" + Number(kDurationBuckets[i]) + "\"",
               f.duration_buckets.empty() ? 0 : double(f.duration_buckets[i]));
    // The +Inf bucket is the total count of durations.
    w.Sample("vellnorda_task_duration_seconds_bucket", l + ",le=\"+Inf\"", double(f.duration_count));
    w.Sample("vellnorda_task_duration_seconds_sum", l, f.duration_sum);
    w.Sample("vellnorda_task_duration_seconds_count", l, double(f.duration_count));
  }

  const ProcessFigures p = ReadProcess();
  w.Family("process_cpu_seconds_total", "counter", "user and system CPU time of the service, in seconds");
  w.Sample("process_cpu_seconds_total", "", p.cpu_seconds);
  w.Family("process_resident_memory_bytes", "gauge", "resident memory of the service, in bytes");
  w.Sample("process_resident_memory_bytes", "", p.resident_bytes);
  w.Family("process_virtual_memory_bytes", "gauge", "virtual memory of the service, in bytes");
  w.Sample("process_virtual_memory_bytes", "", p.virtual_bytes);
  w.Family("process_open_fds", "gauge", "open file descriptors of the service");
  w.Sample("process_open_fds", "", p.open_fds);
  w.Family("process_max_fds", "gauge", "the service's limit of open file descriptors");
  w.Sample("process_max_fds", "", p.max_fds);
  w.Family("process_start_time_seconds", "gauge", "when the service started, in Unix seconds");
  w.Sample("process_start_time_seconds", "", p.start_time);
  return w.Text();
}

}  // namespace vn::gateway
