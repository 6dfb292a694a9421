// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/operations/confirmation_wait.h"

#include "driver/commands/commands.h"
#include "driver/core/codes.h"
#include "driver/core/errors.h"
#include "driver/core/log.h"
#include "driver/core/reentry.h"
#include "driver/operations/check_print.h"
#include "driver/operations/document_record.h"
#include "cp1251.h"

namespace vn {

namespace {

using code::kOperatorCancelled;
constexpr int kSingleAttempt = 1;

TTimerThread* g_active = nullptr;  // the system timer carries no context of its own
bool g_loop_running = false;       // CheckPrint02MK's loop runs (the host's handlers run inside it)

TKkmTimer& TimerOf(TNordaVell& driver) {
  if (!driver.timer) driver.timer = std::make_unique<TKkmTimer>();
  return static_cast<TKkmTimer&>(*driver.timer);
}

void HideDialog(TNordaVell& driver) {
  if (!driver.wait_dialog) return;
  void* dialog = driver.wait_dialog;
  driver.wait_dialog = nullptr;
  platform::Current().dialog->Hide(dialog);
}

}  // namespace

TTimerThread::~TTimerThread() {
  Stopped = true;
  Kill();
  if (g_active == this) g_active = nullptr;
  // Busy can only be set here when the driver is destroyed from inside a tick: that tick
  // cannot end while we wait for it, so the destructor does not wait for itself.
}

void TTimerThread::Arm() { TimerId = platform::Current().pump->ArmTimer(kTickIntervalMs, TimerProc); }

void TTimerThread::Stop() {
  Stopped = true;
  Kill();
}

void TTimerThread::Kill() {
  if (TimerId != 0) {
    platform::Current().pump->KillTimer(TimerId);
    TimerId = 0;
  }
}

void TimerProc() {
  TTimerThread* t = g_active;
  if (!t) return;
  // On Windows the host's own loop runs the tick: while another thread is inside the driver,
  // this tick is skipped and the next one tries again.
  DriverLock lock({});
  if (!lock.held()) {
    if (!t->Stopped) {
      t->Kill();
      t->Arm();
    }
    return;
  }
  // A tick that was already due when the wait stopped is ignored.
  if (t->Stopped && t->TimerId == 0) return;
  const bool stopped = t->Stopped;
  t->Stopped = true;
  t->Kill();
  t->Stopped = stopped;
  // A host that dispatches messages from inside an event of another operation must not get
  // a tick's commands between that operation's request and reply: the tick waits its turn.
  if (!OperationRunning()) {
    OperationScope operation;
    t->Busy = true;
    try {
      t->TickResult = t->OnTick();
    } catch (...) {
      // A failure inside a tick must not end the host's message loop.
    }
    t->Busy = false;
  }
  if (!t->Stopped) t->Arm();
}

int32_t TKkmTimer::OnTick() {
  TNordaVell& driver = *Owner;
  uint8_t state = 0;
  // One attempt: a silent register holds the host's loop for one reply budget per tick, and
  // the next tick asks again.
  if (!get_state(driver.link, &state, kSingleAttempt)) return 0;
  if (state != state::kWaiting) reset_state(driver.link, kSingleAttempt);
  if (state < state::kConfirmed || state > state::kPrepared) return 0;
  Stopped = true;
  Kill();
  Confirmed = true;
  set_online_mode(driver.link, 0);
  HideDialog(driver);
  // The retry rule was asked when the wait started: this is a new check.
  const Verdict decided;
  CheckRun run;
  const int code = PrintCheck(driver, 0, &run, &decided);
  FinishCheckExport(driver, code, run);
  return 0;
}

int StartWait(TNordaVell& driver) {
  WriteLog(driver, "Печать чека: начало"_cp);
  SetError(driver, 0, {});
  // The retry rule is decided at the call, before the operator is asked anything.
  Verdict verdict;
  if (const int code = DecideCheck(driver, 0, &verdict)) return code;
  if (verdict.kind == Verdict::kDone) {
    TKkmTimer& timer = TimerOf(driver);
    timer.Stopped = true;
    timer.Confirmed = true;
    CheckRun run;
    const int code = PrintCheck(driver, 0, &run, &verdict);
    FinishCheckExport(driver, code, run);
    return run.printed ? 0 : code;
  }
  if (!reset_state(driver.link)) return ReportLinkFailure(driver, "StartWait: Error при сбросе состояни ККМ"_cp);
  if (!set_online_mode(driver.link, 1))
    return ReportLinkFailure(driver, "StartWait: Error при установке режима online"_cp);
  TKkmTimer& timer = TimerOf(driver);
  timer.Owner = &driver;
  g_active = &timer;
  // A second wait replaces the first: the armed timer is killed, never lost.
  timer.Kill();
  timer.Stopped = false;
  timer.Confirmed = false;
  timer.Arm();
  return SetError(driver, 0, {});
}

void StopWait(TNordaVell& driver) {
  TKkmTimer& timer = TimerOf(driver);
  timer.Stopped = true;
  timer.Kill();
  // Called from inside a tick or another operation (a host event while a check prints), that
  // operation cannot end while we wait: Stopped alone keeps the timer from being re-armed,
  // and no command is sent into the middle of the check.
  if (timer.Busy || OperationRunning()) return;
  set_online_mode(driver.link, 0);
  SetError(driver, 0, {});
}

void CancelWait(TNordaVell& driver) {
  HideDialog(driver);
  StopWait(driver);
  SetError(driver, kOperatorCancelled, {});
}

namespace {
// The loop's lifetime: however it ends (even by an exception), no wait stays armed behind it,
// no box stays on screen, and the host gets back its quit request.
class WaitLoop {
 public:
  WaitLoop(TNordaVell& driver, TKkmTimer& timer) : driver_(driver), timer_(timer) { g_loop_running = true; }
  ~WaitLoop() {
    g_loop_running = false;
    if (!timer_.Stopped) timer_.Stop();
    HideDialog(driver_);
    platform::Current().pump->LoopEnded();
  }
  WaitLoop(const WaitLoop&) = delete;
  WaitLoop& operator=(const WaitLoop&) = delete;

 private:
  TNordaVell& driver_;
  TKkmTimer& timer_;
};
}  // namespace

int CheckPrint02MK(TNordaVell& driver) {
  // A second call from the host's own handler while the first waits (a double click) would
  // report the one check twice and leave a second box behind.
  if (g_loop_running) {
    LogRefusedCall(driver, "CheckPrint02MK", "вызов во время ожидания подтверждения чека отклонен"_cp);
    return 0;
  }
  platform::Platform& p = platform::Current();
  driver.wait_dialog = p.dialog->Show(
      "Информация"_cp.c_str(),
      "Для вывода чека на ККМ нажмите клавишу [ИТОГ] или последовательно клавиши [ФЦ],[1],[BB]"_cp.c_str(),
      "Отменить"_cp.c_str());
  TKkmTimer& timer = TimerOf(driver);
  WaitLoop loop(driver, timer);
  if (StartWait(driver) != 0) return 0;  // the box goes with the loop
  while (!timer.Stopped || timer.Busy) {
    p.pump->LoopPass();
    if (timer.Stopped && !timer.Busy) break;
    // Sleep until the next tick is due or the host's next turn, instead of spinning.
    p.pump->WaitForMessages(kLoopSleepMs);
  }
  // Ended without the operator's confirmation (StopWait or DisconnectKKM from a host handler):
  // nothing was printed, and the host is told so as for a cancel.
  if (!timer.Confirmed && driver.ErrorCode == 0) {
    HideDialog(driver);
    SetError(driver, kOperatorCancelled, {});
  }
  return driver.ErrorCode == 0 ? 1 : 0;
}

}  // namespace vn
