// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The operator's and the tester's hand on the running register: one text line at a time
// ("itog", "fault delay ms=300 command=0x20", "set clock-offset 600", "quit").
#pragma once

#include <cstddef>
#include <string>

#include "emulator/model.h"

namespace vn::emu {

struct ControlResult {
  bool quit = false;
  std::string error;  // empty when the line was understood
};

ControlResult RunControlLine(Model& model, const std::string& line);

// Splits the control input into lines and runs each. A line longer than kMaxLine is dropped
// whole (up to its line end) with one error, so input without line ends cannot grow memory.
class ControlInput {
 public:
  static constexpr std::size_t kMaxLine = 4096;
  explicit ControlInput(Model& model) : model_(model) {}
  // Runs the complete lines among `bytes`; `report` gets each error text. True after "quit".
  template <typename Report>
  bool Feed(const char* bytes, std::size_t size, Report&& report) {
    bool quit = false;
    for (std::size_t i = 0; i < size; ++i) {
      const char c = bytes[i];
      if (c != '\n') {
        if (line_.size() < kMaxLine)
          line_.push_back(c);
        else if (!overlong_) {
          overlong_ = true;
          report("control line longer than " + std::to_string(kMaxLine) + " bytes ignored");
        }
        continue;
      }
      if (!overlong_) {
        const ControlResult r = RunControlLine(model_, line_);
        if (!r.error.empty()) report(r.error);
        quit = quit || r.quit;
      }
      line_.clear();
      overlong_ = false;
    }
    return quit;
  }
  std::size_t pending() const { return line_.size(); }

 private:
  Model& model_;
  std::string line_;
  bool overlong_ = false;  // the line being read went past kMaxLine: dropped up to its end
};

}  // namespace vn::emu
