// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Runs the vellnorda-emulator program on a real pseudo-terminal for a test, with a ports
// directory so the driver reaches it as COM<N> through VELLNORDA_PORTS.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/spawn.h"

namespace vn::test {

// Starts `argv` with stdin from `in` (/dev/null unless given) and stdout/stderr into files
// ("/dev/null" to drop one); returns the process id, or -1.
inline pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
                          const std::string& in = "/dev/null") {
  cli::SpawnOptions options;
  options.fds = {{0, in, O_RDONLY}, {1, out, O_WRONLY | O_CREAT | O_TRUNC}, {2, err, O_WRONLY | O_CREAT | O_TRUNC}};
  std::string error;
  return cli::Spawn(argv, options, &error);
}

// The first line a program wrote to `path` (the emulator prints its device path there), waiting
// up to five seconds for it; empty when none came.
inline std::string FirstLine(const std::string& path) {
  std::string line;
  for (int i = 0; i < 500 && line.empty(); ++i) {
    std::ifstream in(path);
    std::getline(in, line);
    if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return line;
}

class EmulatorProcess {
 public:
  // Starts the program with `args` and makes dir/COM<com>; waits until it printed its device path.
  EmulatorProcess(int com, std::vector<std::string> args = {}) {
    char tmpl[] = "/tmp/vellnorda-pty-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ports_ = dir_ + "/ports";
    std::filesystem::create_directory(ports_);
    tape_ = dir_ + "/tape.txt";
    const std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
    std::vector<std::string> argv = {VELLNORDA_EMULATOR,  "--ports-dir", ports_, "--com",
                                     std::to_string(com), "--tape",      tape_};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = SpawnProgram(argv, out, err);
    if (pid_ > 0) device_ = FirstLine(out);
    setenv("VELLNORDA_PORTS", ports_.c_str(), 1);
  }
  ~EmulatorProcess() {
    Stop();
    unsetenv("VELLNORDA_PORTS");
    std::filesystem::remove_all(dir_);
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  void Signal(int sig) const { kill(pid_, sig); }
  const std::string& device() const { return device_; }
  const std::string& dir() const { return dir_; }
  std::string Tape() const { return Read(tape_); }
  std::string Trace() const { return Read(dir_ + "/stderr"); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t pid_ = -1;
  std::string dir_, ports_, tape_, device_;
};

}  // namespace vn::test
