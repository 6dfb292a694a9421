// The operator's and the tester's hand on the running register: one text line at a time
// ("itog", "fault delay ms=300 command=0x20", "set clock-offset 600", "quit").
#pragma once

#include <string>

#include "emulator/model.h"

namespace vn::emu {

struct ControlResult {
  bool quit = false;
  std::string error;  // empty when the line was understood
};

ControlResult RunControlLine(Model& model, const std::string& line);

}  // namespace vn::emu
