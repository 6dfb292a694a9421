// The built-in register: the vellnorda-emulator program on a pseudo-terminal, reached as COM1
// through a private VELLNORDA_PORTS directory.
#pragma once

#include <sys/types.h>

#include <string>

namespace vn::cli {

class BuiltinRegister {
 public:
  BuiltinRegister() = default;
  ~BuiltinRegister();
  // Starts the program; false with a message when it cannot run.
  bool Start(const std::string& program, int com, std::string* error);
  void PressItog() const;  // the operator's [ИТОГ]
  std::string Tape() const;
  const std::string& dir() const { return dir_; }

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

// The emulator program beside this one in the build tree, the installed one, or from PATH.
std::string FindEmulator(const char* argv0);

}  // namespace vn::cli
