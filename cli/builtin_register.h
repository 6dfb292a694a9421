// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The built-in register: the vellnorda-emulator program on a pseudo-terminal, reached as COM1
// through a private VELLNORDA_PORTS directory.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vn::cli {

class BuiltinRegister {
 public:
  BuiltinRegister() = default;
  ~BuiltinRegister();
  // Starts the program (with `extra` options after the usual ones); false with a message when it
  // cannot run. The register is then reached as COM<com> with VELLNORDA_PORTS=ports_dir(), or at
  // device_path().
  bool Start(const std::string& program, int com, std::string* error, const std::vector<std::string>& extra = {});
  // The same in `dir`, which is kept: the register's state (shift, totals) and its tape stay
  // there across runs, and a start again in it finds the register as it was.
  bool StartIn(const std::string& dir, const std::string& program, int com, std::string* error,
               const std::vector<std::string>& extra = {});
  // True (once) when the program has ended; it is reaped, and Start or StartIn runs it again.
  bool Exited();
  void PressItog() const;  // the operator's [ИТОГ]
  // One line of the program's control input ("itog", "fc", "1", "bb": its keys); false when it
  // does not take it (not started, or ended: the caller ignores SIGPIPE).
  bool Control(const std::string& line) const;
  std::string Tape() const;
  const std::string& dir() const { return dir_; }
  std::string ports_dir() const { return dir_ + "/ports"; }
  std::string device_path() const { return ports_dir() + "/COM" + std::to_string(com_); }
  std::string tape_path() const { return dir_ + "/tape.txt"; }
  std::string state_path() const { return dir_ + "/state"; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int control_ = -1;  // the writing end of its control input; it ends when this closes
  int com_ = 1;
  std::string dir_;
  bool kept_ = false;  // dir_ outlives this object
  std::string program_;
  std::vector<std::string> extra_;
  bool Run(std::string* error);
};

// The emulator program beside this one in the build tree, the installed one, or from PATH.
std::string FindEmulator(const char* argv0);

}  // namespace vn::cli
