// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/platform/timer_queue.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace vn::platform {

TimerQueue::~TimerQueue() {
#if defined(__linux__)
  // The descriptor exists only if EventFd created it.
  if (event_fd_ >= 0) close(event_fd_);
#endif
}

uint32_t TimerQueue::ArmTimer(uint32_t ms, TimerProc proc) {
  std::lock_guard lock(mutex_);
  // The id wraps past zero to 1, so 0 is never handed out.
  uint32_t id = next_id_++;
  if (next_id_ == 0) next_id_ = 1;
  // The due time is absolute on the clock's tick. sequence_ records arming order for
  // DispatchPending. Only the arming thread dispatches the timer.
  timers_.push_back({id, clock_.TickMs() + ms, sequence_++, proc, std::this_thread::get_id()});
  Reprogram();
  return id;
}

void TimerQueue::KillTimer(uint32_t id) {
  std::lock_guard lock(mutex_);
  // An unknown id is ignored, and any thread may kill any timer.
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
  Reprogram();
}

// Runs the caller's due timers one at a time, earliest first, without the mutex held while a
// procedure runs, so procedures may arm or kill timers.
int TimerQueue::DispatchPending() {
  int ran = 0;
  uint64_t limit;
  {
    std::lock_guard lock(mutex_);
    // This limit stops a procedure that re-arms itself with 0 ms from looping forever within one
    // call.
    limit = sequence_;  // timers armed by the procedures run on a later pass
#if defined(__linux__)
    if (event_fd_ >= 0) {
      uint64_t expirations;
      // Reading clears the descriptor's readiness; a nonblocking read with nothing pending just
      // fails.
      [[maybe_unused]] ssize_t n = read(event_fd_, &expirations, sizeof expirations);
    }
#endif
  }
  for (;;) {
    TimerProc proc = nullptr;
    {
      std::lock_guard lock(mutex_);
      const uint64_t now = clock_.TickMs();
      const auto self = std::this_thread::get_id();
      auto due = timers_.end();
      // The strict comparison keeps the earlier entry on ties, which is the earlier armed timer.
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->thread == self && it->due_ms <= now && it->sequence < limit &&
            (due == timers_.end() || it->due_ms < due->due_ms))
          due = it;
      if (due != timers_.end()) {
        proc = due->proc;
        timers_.erase(due);  // one-shot
      }
      Reprogram();
    }
    if (!proc) break;
    proc();
    ++ran;
  }
  return ran;
}

int64_t TimerQueue::NextDueMs() {
  std::lock_guard lock(mutex_);
  const uint64_t now = clock_.TickMs();
  int64_t next = -1;
  for (const Timer& t : timers_)
    if (t.thread == std::this_thread::get_id()) {
      // An overdue timer counts as 0.
      const int64_t left = t.due_ms > now ? int64_t(t.due_ms - now) : 0;
      if (next < 0 || left < next) next = left;
    }
  return next;
}

void TimerQueue::WaitForMessages(uint32_t max_ms) {
  const int64_t next = NextDueMs();
  uint32_t wait = max_ms;
  // Example: max_ms 50 with a timer due in 20 sleeps 20; a timer already due means no sleep. On
  // SimClock, sleeping advances virtual time.
  if (next >= 0) wait = std::min<uint32_t>(wait, uint32_t(next));
  if (wait > 0) clock_.SleepMs(wait);
}

int TimerQueue::EventFd() {
#if defined(__linux__)
  std::lock_guard lock(mutex_);
  if (event_fd_ < 0) {
    event_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    Reprogram();
  }
  return event_fd_;
#else
  return -1;
#endif
}

// Considers every thread's timers, not only the caller's. With no timers the zeroed spec disarms
// the descriptor.
void TimerQueue::Reprogram() {
#if defined(__linux__)
  if (event_fd_ < 0) return;
  itimerspec spec{};
  if (!timers_.empty()) {
    const auto earliest = std::min_element(timers_.begin(), timers_.end(),
                                           [](const Timer& a, const Timer& b) { return a.due_ms < b.due_ms; });
    const uint64_t now = clock_.TickMs();
    const uint64_t left = earliest->due_ms > now ? earliest->due_ms - now : 0;
    spec.it_value.tv_sec = time_t(left / 1000);
    // A value of 0 ms becomes 1 ns, since an all-zero value would disarm instead of firing now.
    spec.it_value.tv_nsec = long(left % 1000) * 1'000'000 + (left == 0 ? 1 : 0);  // zero would disarm
  }
  timerfd_settime(event_fd_, 0, &spec, nullptr);
#endif
}

}  // namespace vn::platform
