// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// vellnorda-emulator: a software НОРДА-02МК on a pseudo-terminal.
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "cp1251.h"
#include "emulator/control.h"
#include "emulator/model.h"
#include "emulator/pty_transport.h"
#include "emulator/state_file.h"

namespace {

using namespace vn::emu;

// Set only by the signal handlers and cleared by the main loop; volatile sig_atomic_t makes a
// write from a handler visible to the loop.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_itog = 0;

// The handlers only raise flags; the key press and the shutdown happen in the loop, outside signal
// context.
void OnStop(int) { g_stop = 1; }
void OnItog(int) { g_itog = 1; }

// Wait handed to each pty.Step call; the ИТОГ flag and the auto-confirm deadline are checked
// between calls.
constexpr int kLoopWaitMs = 20;

const char kUsage[] =
    "usage: vellnorda-emulator [options]\n"
    "  --ports-dir DIR --com N   create DIR/COM<N> -> the pseudo-terminal (removed at exit)\n"
    "  --pty-user USER           give the pseudo-terminal to USER (name or uid), for a host\n"
    "                            that runs without root\n"
    "  --trace                   log each request packet to stderr\n"
    "  --state FILE              keep shift, totals and tape across runs\n"
    "  --tape FILE               append the tape text (UTF-8) as documents print\n"
    "  --print-time MS           printer busy time after a document (silent meanwhile)\n"
    "  --line-time MS            printer busy time after a free line\n"
    "  --pace                    add the wire time at 115200 bit/s of every request and reply\n"
    "  --pace-bytes              the same, each reply byte sent on its own 86.8 us after the one\n"
    "                            before, as a UART sends it\n"
    "  --model-name NAME         model name answered by read_device_info (UTF-8)\n"
    "  --clock-offset SECONDS    register clock = local time + SECONDS\n"
    "  --cashier-password P, --admin-password P (empty: not set)\n"
    "  --auto-confirm MS         press [ИТОГ] MS after the register starts waiting\n"
    "  --control                 read commands from stdin (the program ends when it closes):\n"
    "                            itog, fc, 1, bb,\n"
    "                            fault KIND [command=N] [count=N] [ms=N] [value=N] [text=T],\n"
    "                            clear, paper-out, paper-in, quit,\n"
    "                            set KEY VALUE (model-name, clock-offset, print-time, line-time,\n"
    "                            pace 0|1|bytes, hardware-error, num, cashier-password,\n"
    "                            admin-password)\n"
    "  --version                 the program's version\n"
    "SIGUSR1 presses [ИТОГ]. Stops on SIGINT, SIGTERM or quit.\n";

// Uppercase two-digit bytes separated by single spaces: {0x02, 0x03} gives "02 03"; the trailing
// space is dropped and an empty vector gives "". b[4] fits "FF " and its NUL.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// com -1 and auto_confirm_ms -1 mean not given; pty_uid -1 means no chown, and a pty_gid of -1
// passed to chown leaves the group as it is.
struct Options {
  std::string ports_dir;
  int com = -1;
  bool trace = false;
  std::string state_file, tape_file;
  bool control = false;
  long auto_confirm_ms = -1;
  uid_t pty_uid = uid_t(-1);
  gid_t pty_gid = gid_t(-1);
};

// A symlink left at the name (by an earlier run) is replaced; anything else there is not ours.
bool MakeLink(const std::string& link, const std::string& target) {
  // lstat, unlike stat, also sees a dangling link; only a symlink is removed, so a regular file at
  // the name makes symlink fail and the caller reports it.
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(link.c_str());
  return symlink(target.c_str(), link.c_str()) == 0;
}

// Removes the link only while it is still the one this program made.
void RemoveOwnLink(const std::string& link, const std::string& target) {
  char buf[4096];
  // readlink adds no terminator, so the length it returns bounds the comparison; a link that now
  // points elsewhere is left alone.
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n > 0 && std::string(buf, std::size_t(n)) == target) unlink(link.c_str());
}

// A user name is tried first; otherwise the whole string must be a decimal uid, such as "1000",
// and the gid is set to -1 so chown keeps the group.
bool LookUpUser(const std::string& name, uid_t* uid, gid_t* gid) {
  if (const passwd* pw = getpwnam(name.c_str())) {
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    return true;
  }
  char* end = nullptr;
  const unsigned long id = std::strtoul(name.c_str(), &end, 10);
  if (name.empty() || *end) return false;
  *uid = uid_t(id);
  *gid = gid_t(-1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the next argument as this option's value; a missing value prints the usage and
    // exits with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vellnorda-emulator: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--ports-dir")
      opt.ports_dir = value();
    else if (a == "--com")
      opt.com = std::atoi(value().c_str());
    else if (a == "--trace")
      opt.trace = true;
    else if (a == "--state")
      opt.state_file = value();
    else if (a == "--tape")
      opt.tape_file = value();
    else if (a == "--print-time")
      settings.print_time_ms = uint32_t(std::atol(value().c_str()));
    else if (a == "--line-time")
      settings.line_time_ms = uint32_t(std::atol(value().c_str()));
    else if (a == "--pace")
      settings.pace_wire = true;
    else if (a == "--pace-bytes")
      settings.pace_wire = settings.pace_bytes = true;
    else if (a == "--model-name")
      settings.name = vn::cp1251::FromUtf8(value());
    else if (a == "--clock-offset")
      settings.clock_offset_s = std::atoll(value().c_str());
    else if (a == "--cashier-password")
      settings.cashier_password = vn::cp1251::FromUtf8(value());
    else if (a == "--admin-password")
      settings.admin_password = vn::cp1251::FromUtf8(value());
    else if (a == "--control")
      opt.control = true;
    else if (a == "--auto-confirm")
      opt.auto_confirm_ms = std::atol(value().c_str());
    else if (a == "--pty-user") {
      const std::string user = value();
      if (!LookUpUser(user, &opt.pty_uid, &opt.pty_gid)) {
        std::fprintf(stderr, "vellnorda-emulator: no user %s\n", user.c_str());
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("vellnorda-emulator %s\n", VELLNORDA_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "vellnorda-emulator: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // The link name is built from the COM number, so a ports directory without one is refused; --com
  // alone is accepted and makes no link.
  if (!opt.ports_dir.empty() && opt.com < 0) {
    std::fprintf(stderr, "vellnorda-emulator: --ports-dir needs --com N\n");
    return 2;
  }

  Model model(settings);
  // The clock ignores the model's time argument and reads the host's local time on each call.
  model.SetClock([](uint64_t) {
    const time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  });

  std::string error;
  // Only a corrupt file stops the program; any other result of LoadState goes on with the model as
  // it is.
  if (!opt.state_file.empty() && LoadState(model, opt.state_file, &error) == LoadResult::Corrupt) {
    std::fprintf(stderr, "vellnorda-emulator: corrupt state file: %s\n", error.c_str());
    return 1;
  }
  // Each printed document is appended to the tape file, which is opened and closed every time, and
  // the state is saved at once, so both are current after every document; a tape file that cannot
  // be opened is skipped silently.
  model.on_print = [&](const Document& doc) {
    if (!opt.tape_file.empty()) {
      if (FILE* f = std::fopen(opt.tape_file.c_str(), "ab")) {
        std::fwrite(doc.text.data(), 1, doc.text.size(), f);
        std::fclose(f);
      }
    }
    std::string save_error;
    if (!opt.state_file.empty() && !SaveState(model, opt.state_file, &save_error))
      std::fprintf(stderr, "vellnorda-emulator: cannot save state: %s\n", save_error.c_str());
  };
  // 0 means no press is pending; each time the register starts waiting the deadline moves to that
  // moment plus the given milliseconds.
  uint64_t confirm_at_us = 0;
  if (opt.auto_confirm_ms >= 0)
    model.on_waiting = [&](uint64_t now_us) { confirm_at_us = now_us + uint64_t(opt.auto_confirm_ms) * 1000; };

  // A register's timing has no slack: wake for a paced reply on the microsecond, not up to
  // the system's default 50 µs later.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Before the device path is announced: a stop right after it still removes the link.
  struct sigaction sa {};
  // SIGINT and SIGTERM stop the loop, SIGUSR1 presses ИТОГ; with SIGPIPE ignored, a write to a
  // closed reader fails with EPIPE instead of ending the process.
  sa.sa_handler = OnStop;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = OnItog;
  sigaction(SIGUSR1, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  PtyTransport pty(model);
  if (!pty.Open(&error)) {
    std::fprintf(stderr, "vellnorda-emulator: %s\n", error.c_str());
    return 1;
  }
  // Empty when no ports directory was given, which turns off linking and unlinking.
  const std::string link = opt.ports_dir.empty() ? "" : opt.ports_dir + "/COM" + std::to_string(opt.com);
  std::string linked_to;  // where the link this program made points
  // Run on the first open and on every reopen: it hands the new path to the user, points the link
  // at it and prints it on stdout, flushed so a parent reading a pipe sees it at once; linked_to
  // follows the latest target for RemoveOwnLink.
  auto announce = [&](const std::string& path) {
    if (opt.pty_uid != uid_t(-1) && chown(path.c_str(), opt.pty_uid, opt.pty_gid) != 0)
      std::fprintf(stderr, "vellnorda-emulator: cannot give %s to the user: %s\n", path.c_str(), std::strerror(errno));
    if (!link.empty()) {
      if (MakeLink(link, path))
        linked_to = path;
      else
        std::fprintf(stderr, "vellnorda-emulator: cannot create %s: %s\n", link.c_str(), std::strerror(errno));
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
  };
  pty.on_reopen = announce;
  if (opt.trace)
    pty.on_request = [](const Received& r) {
      // The request is shown re-framed with address 0 and a recomputed checksum, not as the bytes
      // that arrived.
      std::fprintf(stderr, "%s%s\n", Hex(Frame(0, r.command, r.data)).c_str(), r.answered ? "" : "  (no reply)");
    };
  announce(pty.slave_path());

  ControlInput control(model);
  int exit_code = 0;
  // -1 when --control is not given; the loop reads the control input only when Step returns true.
  const int control_fd = opt.control ? STDIN_FILENO : -1;
  while (!g_stop) {
    if (g_itog) {
      g_itog = 0;
      model.PressKey(Key::Itog);
    }
    if (confirm_at_us && PtyTransport::NowUs() >= confirm_at_us) {
      confirm_at_us = 0;
      model.PressKey(Key::Itog);
    }
    if (!pty.Step(kLoopWaitMs, control_fd)) continue;
    char buf[512];
    const ssize_t n = read(control_fd, buf, sizeof buf);
    // A read interrupted by a signal or with nothing ready is retried on the next turn; end of
    // input or any other error stops the program.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      g_stop = 1;  // the controlling program closed its end (or died): the register goes too
      continue;
    }
    // Partial lines stay buffered in control between reads; errors go to stderr and a "quit" line
    // stops the loop.
    if (control.Feed(buf, std::size_t(n),
                     [](const std::string& e) { std::fprintf(stderr, "vellnorda-emulator: %s\n", e.c_str()); }))
      g_stop = 1;
  }

  // The state is saved once more on the way out; a failed save makes the exit status 1.
  if (!opt.state_file.empty() && !SaveState(model, opt.state_file, &error)) {
    std::fprintf(stderr, "vellnorda-emulator: cannot save state: %s\n", error.c_str());
    exit_code = 1;
  }
  // The link is removed only if this run made it and it still points at the last announced path.
  if (!link.empty() && !linked_to.empty()) RemoveOwnLink(link, linked_to);
  return exit_code;
}
