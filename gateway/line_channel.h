// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// JSON lines over one end of a socketpair: the parent and a worker talk through this.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vn::gateway {

class LineChannel {
 public:
  explicit LineChannel(int fd = -1) : fd_(fd) {}
  int fd() const { return fd_; }
  bool Send(const std::string& line);  // appends '\n'; false when the peer is gone
  // The next line within `timeout` (negative: no limit). nullopt on time-out; `*closed` set when
  // the peer is gone.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout, bool* closed);
  void Close();

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace vn::gateway
