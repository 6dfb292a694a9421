// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vn::cli {

namespace {

std::string FindInPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

// Between fork and exec only async-signal-safe calls: on failure the errno goes to the parent.
[[noreturn]] void Fail(int report, int step) {
  const int e[2] = {step, errno};
  (void)!write(report, e, sizeof e);
  _exit(127);
}

// Closes every descriptor from `first` up but `keep` (>= first: the report pipe, closed by the exec).
void CloseFrom(int first, int keep) {
  auto close_span = [](unsigned lo, unsigned hi) { return lo > hi || syscall(SYS_close_range, lo, hi, 0) == 0; };
  if (close_span(unsigned(first), unsigned(keep) - 1) && close_span(unsigned(keep) + 1, ~0U)) return;
  rlimit limit{};
  const int top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                      ? int(std::min<rlim_t>(limit.rlim_cur, 1 << 20))
                      : 1 << 16;
  for (int fd = first; fd < top; ++fd)
    if (fd != keep) close(fd);
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* error) {
  if (argv.empty()) return *error = "nothing to run", -1;
  if (options.fds.size() > 64) return *error = "more than 64 descriptors", -1;
  // Everything the child needs is made here: after fork it only calls the system.
  const std::string program = FindInPath(options.program.empty() ? argv[0] : options.program);
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  int top = 2;
  for (const ChildFd& f : options.fds) top = std::max(top, f.target);
  const pid_t parent = getpid();
  sigset_t death;
  sigemptyset(&death);
  sigaddset(&death, SIGTERM);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return *error = std::string("pipe: ") + std::strerror(errno), -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return *error = std::string("fork: ") + std::strerror(errno), -1;
  }
  if (pid == 0) {
    // The report pipe goes above every target first, so that no dup2 lands on it.
    const int r = report[1] > top ? report[1] : fcntl(report[1], F_DUPFD_CLOEXEC, top + 1);
    if (r < 0) _exit(127);
    if (options.die_with_parent) {
      if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) Fail(r, 0);
      sigprocmask(SIG_UNBLOCK, &death, nullptr);  // a blocked SIGTERM would never arrive
      if (getppid() != parent) _exit(127);        // the parent ended before the request took effect
    }
    if (options.own_process_group && setpgid(0, 0) != 0) Fail(r, 1);
    // Each source first goes above every target, so that no dup2 overwrites a later source.
    int moved[64];
    const std::size_t n = std::min<std::size_t>(options.fds.size(), 64);
    for (std::size_t i = 0; i < n; ++i) {
      const ChildFd& f = options.fds[i];
      int source = f.fd;
      if (!f.path.empty() && (source = open(f.path.c_str(), f.flags | O_CLOEXEC, 0644)) < 0) Fail(r, 2);
      if ((moved[i] = fcntl(source, F_DUPFD_CLOEXEC, top + 1)) < 0) Fail(r, 3);
    }
    for (std::size_t i = 0; i < n; ++i)
      if (dup2(moved[i], options.fds[i].target) < 0) Fail(r, 3);
    for (int fd = 3; fd <= top; ++fd) {
      bool wanted = false;
      for (std::size_t i = 0; i < n; ++i) wanted = wanted || options.fds[i].target == fd;
      if (!wanted) close(fd);
    }
    CloseFrom(top + 1, r);
    execve(program.c_str(), args.data(), environ);
    Fail(r, 4);
  }
  close(report[1]);
  int e[2] = {0, 0};
  ssize_t got;
  while ((got = read(report[0], e, sizeof e)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got > 0) {
    waitpid(pid, nullptr, 0);
    static const char* const kSteps[] = {"prctl", "setpgid", "open", "dup", "exec"};
    *error = program + ": " + kSteps[std::clamp(e[0], 0, 4)] + ": " + std::strerror(e[1]);
    return -1;
  }
  return pid;
}

}  // namespace vn::cli
