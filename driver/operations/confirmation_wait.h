// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The confirmation wait: the register waits for the operator's [ИТОГ]; a thread timer polls it
// every 50 ms and prints the check inside the tick that sees the confirmation.
#pragma once

#include <cstdint>

#include "driver/core/driver.h"

namespace vn {

class TTimerThread : public WaitTimer {
 public:
  ~TTimerThread() override;
  virtual int32_t OnTick() = 0;

  int32_t TickResult = 0;
  uint32_t TimerId = 0;
  bool Busy = false;
  bool Stopped = false;

  void Arm();            // arms the one-shot system timer for the next tick
  void Kill();           // kills the armed system timer, if any
  void Stop() override;  // Stopped, and the armed timer killed
};

class TKkmTimer : public TTimerThread {
 public:
  int32_t OnTick() override;
  TNordaVell* Owner = nullptr;
  bool Confirmed = false;  // the operator confirmed and this wait's check went to printing
};

constexpr uint32_t kTickIntervalMs = 50;
constexpr uint32_t kLoopSleepMs = 20;  // the longest sleep between two passes of CheckPrint02MK's loop

// The system timer procedure: runs one tick of the active timer.
void TimerProc();

int StartWait(TNordaVell& driver);  // returns the driver code
void StopWait(TNordaVell& driver);
int CheckPrint02MK(TNordaVell& driver);  // 1 when the check was printed
// The wait dialog's cancel path (its button and close box).
void CancelWait(TNordaVell& driver);

}  // namespace vn
