// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "emulator/pty_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <algorithm>

namespace vn::emu {
namespace {
constexpr uint64_t kHangupGraceUs = 200'000;
}  // namespace

uint64_t PtyTransport::NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000 + uint64_t(ts.tv_nsec) / 1000;
}

bool PtyTransport::Open(std::string* error) {
  Close();
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    if (error) *error = std::string("openpty: ") + std::strerror(errno);
    master_ = slave_ = -1;
    return false;
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  slave_path_ = name;
  hangup_at_us_ = 0;
  outgoing_.clear();
  written_of_front_ = 0;
  return true;
}

void PtyTransport::Close() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = -1;
}

void PtyTransport::WriteDue(uint64_t now_us) {
  while (!outgoing_.empty() && outgoing_.front().at_us <= now_us) {
    Chunk& c = outgoing_.front();
    while (written_of_front_ < c.bytes.size()) {
      const ssize_t n = write(master_, c.bytes.data() + written_of_front_, c.bytes.size() - written_of_front_);
      if (n <= 0) return;  // the terminal's queue is full: try again on the next pass
      written_of_front_ += std::size_t(n);
    }
    const bool hangup = c.hangup;
    outgoing_.pop_front();
    written_of_front_ = 0;
    if (hangup) {
      // The host gets a moment to read the last reply before the line drops.
      hangup_at_us_ = now_us + kHangupGraceUs;
      return;
    }
  }
}

bool PtyTransport::Step(int max_wait_ms, int extra_fd) {
  uint64_t now = NowUs();
  if (hangup_at_us_ && now >= hangup_at_us_) {
    // Closing both sides makes the host's descriptor report a hang-up; the register then
    // comes back on a fresh pseudo-terminal.
    std::string error;
    if (Open(&error) && on_reopen) on_reopen(slave_path_);
  }
  WriteDue(now);
  // Microsecond waits: a paced reply leaves when its wire time is over, not on the next
  // whole millisecond.
  uint64_t wait_us = uint64_t(hangup_at_us_ ? std::min(max_wait_ms, 1) : max_wait_ms) * 1000;
  if (!outgoing_.empty()) {
    const uint64_t due = outgoing_.front().at_us;
    const uint64_t until = due <= now ? 0 : due - now;
    if (until < wait_us) wait_us = until;
  }
  pollfd fds[2] = {{master_, POLLIN, 0}, {extra_fd, POLLIN, 0}};
  const int count = extra_fd >= 0 ? 2 : 1;
  const timespec timeout{time_t(wait_us / 1'000'000), long(wait_us % 1'000'000) * 1000};
  const int ready = ppoll(fds, nfds_t(count), &timeout, nullptr);
  now = NowUs();
  if (ready > 0 && (fds[0].revents & POLLIN)) {
    uint8_t buf[1024];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      const std::size_t before = model_.received().size();
      for (Chunk& c : model_.Receive(buf, std::size_t(n), now)) outgoing_.push_back(std::move(c));
      if (on_request)
        for (std::size_t i = before; i < model_.received().size(); ++i) on_request(model_.received()[i]);
      model_.ClearReceived();
    }
  }
  WriteDue(NowUs());
  return ready > 0 && count == 2 && (fds[1].revents & (POLLIN | POLLHUP));
}

}  // namespace vn::emu
