// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "line_channel.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vn::gateway {

// Carries newline-terminated lines over one socket descriptor. Send writes the line plus '\n' in
// full, looping over partial sends and EINTR, with MSG_NOSIGNAL so a vanished peer gives false
// instead of SIGPIPE. Receive first hands out any complete line already in buffer_, and only then
// polls and reads 4096-byte chunks until a newline arrives or the deadline passes. One read that
// carries several lines therefore serves later calls without touching the socket. Close drops the
// descriptor and any buffered bytes, after which Send fails and Receive reports closed.
bool LineChannel::Send(const std::string& line) {
  if (fd_ < 0) return false;
  std::string data = line + "\n";
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::optional<std::string> LineChannel::Receive(std::chrono::milliseconds timeout, bool* closed) {
  *closed = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is checked before the descriptor, so a line read earlier is still returned after
    // the peer has gone or with a zero timeout.
    const auto eol = buffer_.find('\n');
    if (eol != std::string::npos) {
      std::string line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      return line;
    }
    if (fd_ < 0) {
      *closed = true;
      return std::nullopt;
    }
    int wait_ms = -1;
    if (timeout.count() >= 0) {  // a zero time-out still reads what is already there
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A passed deadline gives 0, so poll only looks at data already waiting; with 30 ms left,
      // poll waits 30 ms.
      wait_ms = left.count() > 0 ? int(left.count()) : 0;
    }
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A read of 0 bytes is end of stream; a partial line left in buffer_ is then never returned.
    if (n <= 0) {
      *closed = true;
      return std::nullopt;
    }
    buffer_.append(chunk, size_t(n));
  }
}

void LineChannel::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
}

}  // namespace vn::gateway
