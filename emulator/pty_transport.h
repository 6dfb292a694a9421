// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register on a pseudo-terminal, in real time: the host opens the slave side like a
// serial port; bytes it writes reach the model with the monotonic time, and each reply chunk
// is written to the master when its moment comes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "emulator/model.h"

namespace vn::emu {

class PtyTransport {
 public:
  explicit PtyTransport(Model& model) : model_(model) {}
  ~PtyTransport() { Close(); }
  PtyTransport(const PtyTransport&) = delete;
  PtyTransport& operator=(const PtyTransport&) = delete;

  // Opens a new pseudo-terminal. The slave's line settings are left as the system makes them:
  // the host's own raw setup is what lets binary bytes through. Our own slave descriptor stays
  // open, so a host closing its side is not a hang-up.
  bool Open(std::string* error);
  void Close();
  const std::string& slave_path() const { return slave_path_; }

  // One pass: waits at most `max_wait_ms` for host bytes, a due reply or a readable
  // `extra_fd`, feeds the model and writes what is due. Returns true when `extra_fd` is readable.
  bool Step(int max_wait_ms, int extra_fd = -1);

  // A reply chunk asked for the line to drop: the pseudo-terminal is closed and a new one
  // opened; called with the new slave path.
  std::function<void(const std::string& slave_path)> on_reopen;
  // Called with each request packet the model took (for tracing).
  std::function<void(const Received&)> on_request;

  static uint64_t NowUs();  // monotonic

 private:
  void WriteDue(uint64_t now_us);
  Model& model_;
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::deque<Chunk> outgoing_;
  std::size_t written_of_front_ = 0;
  uint64_t hangup_at_us_ = 0;  // when the line drops, 0 = not planned
};

}  // namespace vn::emu
