// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "builtin_register.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "spawn.h"

namespace vn::cli {

namespace fs = std::filesystem;

// Stops the program with SIGTERM and reaps it, closes the control pipe, and removes the directory
// unless kept_ marks it as outliving this object.
BuiltinRegister::~BuiltinRegister() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (control_ >= 0) close(control_);
  if (!dir_.empty() && !kept_) fs::remove_all(dir_);
}

// kept_ is set before anything can fail, so even a failed start leaves the directory on disk; the
// state-file option comes first and the caller's extra options after it.
bool BuiltinRegister::StartIn(const std::string& dir, const std::string& program, int com, std::string* error,
                              const std::vector<std::string>& extra) {
  com_ = com;
  dir_ = dir;
  kept_ = true;
  std::error_code ec;
  fs::create_directories(dir_ + "/ports", ec);
  if (ec) {
    *error = "не создаётся каталог " + dir_ + ": " + ec.message();
    return false;
  }
  program_ = program;
  extra_ = {"--state", state_path()};
  extra_.insert(extra_.end(), extra.begin(), extra.end());
  return Run(error);
}

// Non-blocking check: a reaped child resets pid_ to -1, so a second call returns false and the
// destructor does not signal that pid again.
bool BuiltinRegister::Exited() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  pid_ = -1;
  return true;
}

// The unique temporary directory is removed by the destructor unless an earlier StartIn set kept_;
// the extra options replace any from an earlier start.
bool BuiltinRegister::Start(const std::string& program, int com, std::string* error,
                            const std::vector<std::string>& extra) {
  com_ = com;
  char tmpl[] = "/tmp/vellnorda-register-XXXXXX";
  if (!mkdtemp(tmpl)) {
    *error = "не создаётся временный каталог";
    return false;
  }
  dir_ = tmpl;
  fs::create_directory(dir_ + "/ports");
  program_ = program;
  extra_ = extra;
  return Run(error);
}

bool BuiltinRegister::Run(std::string* error) {
  const std::string& program = program_;
  const std::string out = dir_ + "/device";
  std::error_code ec;
  fs::remove(out, ec);  // a kept directory's last run wrote it: the new device is awaited
  std::vector<std::string> argv = {program,  "--ports-dir", dir_ + "/ports", "--com", std::to_string(com_),
                                   "--tape", tape_path(),   "--print-time",  "300",   "--control"};
  argv.insert(argv.end(), extra_.begin(), extra_.end());
  // Its control input is a pipe only this object writes (close-on-exec: no other child holds it);
  // writes never block the caller. A run again gets a new one.
  int control[2];
  if (pipe2(control, O_CLOEXEC) != 0) {
    *error = "не создаётся канал управления";
    return false;
  }
  fcntl(control[1], F_SETFL, fcntl(control[1], F_GETFL) | O_NONBLOCK);
  // A previous run's pipe is closed only after the new one exists, so a failed pipe2 keeps the old
  // control_.
  if (control_ >= 0) close(control_);
  control_ = control[1];
  // A process group of its own: Ctrl-C in the terminal cancels the wait, it does not stop the register.
  // It ends with this program, also when this one is killed.
  SpawnOptions options;
  // The child's descriptor 0 is the pipe's read end, and descriptor 1 is the device file,
  // truncated, whose first line the loop below waits for.
  options.fds = {{0, "", 0, control[0]}, {1, out, O_WRONLY | O_CREAT | O_TRUNC}};
  options.own_process_group = true;
  options.die_with_parent = true;
  std::string why;
  pid_ = Spawn(argv, options, &why);
  // The parent closes its read end right after spawning, so the pipe's only reader is the child.
  close(control[0]);
  if (pid_ < 0) {
    *error = "не запускается " + program + (why.empty() ? "" : ": " + why);
    return false;
  }
  // Looks for a non-empty first line up to 300 times, 10 ms apart, about three seconds, and stops
  // early if the child exits; either failure returns false with a message in error.
  for (int i = 0; i < 300; ++i) {
    std::ifstream in(out);
    std::string device;
    if (std::getline(in, device) && !device.empty()) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *error = program + " остановился при запуске";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *error = program + " не сообщил своё устройство";
  return false;
}

void BuiltinRegister::PressItog() const {
  if (pid_ > 0) kill(pid_, SIGUSR1);
}

// Retries writes interrupted by a signal; a short write or any other failed write, such as a full
// pipe or a closed reader, gives false.
bool BuiltinRegister::Control(const std::string& line) const {
  if (pid_ <= 0 || control_ < 0) return false;
  const std::string text = line + "\n";
  ssize_t n;
  while ((n = write(control_, text.data(), text.size())) < 0 && errno == EINTR) {
  }
  return n == ssize_t(text.size());
}

// A missing or unreadable tape file gives an empty string.
std::string BuiltinRegister::Tape() const {
  std::ifstream in(dir_ + "/tape.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search starts from the running program's resolved path: first its own directory, then an
// emulator directory beside its parent; when neither exists, the bare name is left to PATH lookup.
std::string FindEmulator(const char*) {
  std::error_code ec;
  const fs::path self = fs::canonical("/proc/self/exe", ec);
  for (const fs::path& candidate : {self.parent_path() / "vellnorda-emulator",
                                    self.parent_path().parent_path() / "emulator" / "vellnorda-emulator"})
    if (fs::exists(candidate, ec)) return candidate.string();
  return "vellnorda-emulator";  // from PATH
}

}  // namespace vn::cli
