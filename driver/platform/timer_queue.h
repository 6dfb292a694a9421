// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// One-shot thread timers on a millisecond clock: the message pump of the POSIX and simulated
// platforms. Timers belong to the thread that armed them and run only when it dispatches.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/platform/platform.h"

namespace vn::platform {

class TimerQueue : public MessagePump {
 public:
  explicit TimerQueue(Clock& clock) : clock_(clock) {}
  ~TimerQueue() override;
  uint32_t ArmTimer(uint32_t ms, TimerProc proc) override;
  void KillTimer(uint32_t id) override;
  int DispatchPending() override;
  void WaitForMessages(uint32_t max_ms) override;
  int EventFd() override;

  // Milliseconds until the calling thread's next timer is due; -1 when it has none.
  int64_t NextDueMs();

 private:
  struct Timer {
    uint32_t id;
    uint64_t due_ms;
    uint64_t sequence;
    TimerProc proc;
    std::thread::id thread;
  };
  void Reprogram();  // points the event descriptor at the earliest due timer (caller holds mutex_)

  Clock& clock_;
  std::mutex mutex_;
  std::vector<Timer> timers_;
  uint32_t next_id_ = 1;
  uint64_t sequence_ = 0;
  int event_fd_ = -1;
};

}  // namespace vn::platform
