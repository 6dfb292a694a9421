// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The confirmation wait on the simulated clock against the register model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "VellNorda02MK.h"
#include "driver/core/driver.h"
#include "driver/core/log.h"
#include "driver/link/link.h"
#include "driver/operations/confirmation_wait.h"
#include "cp1251.h"
#include "emulator/inprocess.h"

extern "C" {
// C-linkage declarations of the wait-control exports the tests call directly: cancelling the wait,
// installing the host pump and the dialog callbacks, and running one timer dispatch by hand.
int VellNordaCancelWait(void);
int VellNordaSetHostPump(void (*pump)(void));
int VellNordaSetWaitDialog(void* (*show)(const char*, const char*, const char*), void (*hide)(void*));
int VellNordaDispatch(void);
}

namespace vn {
namespace {

namespace fs = std::filesystem;
using emu::FaultKind;

// Records every callback the driver makes into the host during one test; the callbacks are plain
// function pointers with no user data, so they reach the fixture's instance through g_events.
struct Events {
  std::vector<int> errors;
  int closed = 0;
  // Makes OnClose throw after counting, so a test can check that an exception from a host event
  // does not escape the print.
  bool throw_on_close = false;
  int shown = 0, hidden = 0;
  std::string caption, text, button;
  // Test-supplied action run on each host pump call; while empty, Pump does nothing.
  std::function<void()> pump;
};
// Set in SetUp to the fixture's Events and dereferenced unchecked by every callback, so callbacks
// must only fire while a fixture is alive.
Events* g_events = nullptr;

void VN_STDCALL OnError(int code, const char*) { g_events->errors.push_back(code); }
void VN_STDCALL OnClose() {
  ++g_events->closed;
  if (g_events->throw_on_close) throw std::runtime_error("host failure");
}
// Hands back g_events as the dialog handle so Hide can check that the driver returns the same
// handle it was given.
void* Show(const char* caption, const char* text, const char* button) {
  ++g_events->shown;
  g_events->caption = caption;
  g_events->text = text;
  g_events->button = button;
  return g_events;
}
void Hide(void* box) {
  EXPECT_EQ(box, g_events);
  ++g_events->hidden;
}
void Pump() {
  if (g_events->pump) g_events->pump();
}

class WaitTest : public ::testing::Test {
 protected:
  // Order matters: the register is attached to COM1 and the protocol directory set before
  // ConnectKKM(1), so the connect itself is logged into the temp directory; then the callbacks are
  // installed and a one-item sale of 25.5 with cash 100 gives CheckPrint02MK a check to print.
  void SetUp() override {
    g_events = &events;
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array, not a
    // literal.
    char tmpl[] = "/tmp/vellnorda-wait-XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    reg.Attach(sim, "COM1");
    SetProtocolDir(dir.c_str());
    ASSERT_EQ(ConnectKKM(1), 1);
    SetErrorEvent(OnError);
    SetCloseCheckEvent(OnClose);
    VellNordaSetWaitDialog(Show, Hide);
    VellNordaSetHostPump(Pump);
    cbClearSales();
    cbAddSale("Хлеб"_cp.c_str(), 25.5, 1, 1);
    cbSetCash(100);
  }
  void TearDown() override {
    // Callbacks are cleared before disconnecting so nothing fires into Events during teardown; the
    // directory is removed last, after the log is closed.
    SetErrorEvent(nullptr);
    SetCloseCheckEvent(nullptr);
    VellNordaSetWaitDialog(nullptr, nullptr);
    VellNordaSetHostPump(nullptr);
    DisconnectKKM();
    fs::remove_all(dir);
  }
  emu::Model& model() { return reg.model(); }
  // Commands the register received from index `from` on.
  std::vector<int> Commands(std::size_t from = 0) {
    std::vector<int> out;
    for (std::size_t i = from; i < model().received().size(); ++i) out.push_back(model().received()[i].command);
    return out;
  }
  // Presses [ИТОГ] once virtual time reaches `at_us`, from the host's pump.
  void ConfirmAt(uint64_t at_us) {
    // The pump runs many times per wait, and the waiting() check limits the press to while the
    // register waits, so the key goes in on the first pump at or after at_us.
    events.pump = [this, at_us] {
      if (sim.clock.NowUs() >= at_us && model().waiting()) model().PressKey(emu::Key::Itog);
    };
  }
  std::string Log() {
    // The log file name comes from the directory and the current simulated time; binary mode keeps
    // the \r\n endings that the searches match exactly.
    std::ifstream in(LogFileName(dir, sim.clock.Now()), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  sim::SimPlatform sim;
  emu::InProcessRegister reg;
  Events events;
  std::string dir;
};

TEST_F(WaitTest, TicksComeFiftyMillisecondsAfterTheEndOfThePreviousTick) {
  // Each reply takes 2 ms; the confirmation comes one second in, so about 1,000,000 / 57,000 ≈ 17
  // polls fall before it, well over the 10 required.
  model().settings().processing_us = 2000;
  const uint64_t confirm_at = sim.clock.NowUs() + 1'000'000;
  ConfirmAt(confirm_at);
  ASSERT_EQ(CheckPrint02MK(Driver()), 1);
  std::vector<uint64_t> polls;
  for (const auto& r : model().received())
    if (r.command == 0x20 && r.at_us < confirm_at) polls.push_back(r.at_us);
  ASSERT_GE(polls.size(), 10u);
  // 50 ms after the tick ended (its reply took 2 ms), plus the 5 ms pause before the request.
  for (std::size_t i = 2; i < 10; ++i) EXPECT_EQ(polls[i] - polls[i - 1], 57'000u) << i;
  EXPECT_EQ(model().tape().Count(emu::DocKind::Check), 1);
  EXPECT_EQ(events.closed, 1);
}

TEST_F(WaitTest, IdleTicksPollOnlyTheState) {
  // StartWait arms the timer without the dialog loop, so the test drives the ticks itself: 50 ms
  // of simulated time, then one dispatch.
  ASSERT_EQ(StartWait(Driver()), 0);
  const std::size_t start = model().received().size();
  for (int i = 0; i < 3; ++i) {
    sim.clock.Advance(50'000);
    VellNordaDispatch();
  }
  EXPECT_EQ(Commands(start), (std::vector<int>{0x20, 0x20, 0x20}));

  // A register that is not waiting gets one single-attempt reset per tick, and the wait goes on.
  model().Inject({FaultKind::ReplyCode, 0x20, 2, 0, 0xAF});
  model().Inject({FaultKind::NoReply, 0x7F, 2});
  const std::size_t next = model().received().size();
  for (int i = 0; i < 2; ++i) {
    sim.clock.Advance(50'000);
    VellNordaDispatch();
  }
  EXPECT_EQ(Commands(next), (std::vector<int>{0x20, 0x7F, 0x20, 0x7F}));
  // StopWait leaves online mode: command 0x09 with a single zero byte.
  StopWait(Driver());
  EXPECT_EQ(model().received().back().command, 0x09);
  EXPECT_EQ(model().received().back().data, std::vector<uint8_t>{0});
}

TEST_F(WaitTest, ConfirmingTickLeavesTheWaitAndPrintsTheWholeCheck) {
  ConfirmAt(sim.clock.NowUs() + 200'000);
  std::size_t hidden_at = 0;
  // Captures how many times the box had been hidden when the register printed, to prove the hide
  // came first.
  model().on_print = [&](const emu::Document&) { hidden_at = std::size_t(events.hidden); };
  ASSERT_EQ(CheckPrint02MK(Driver()), 1);
  EXPECT_EQ(events.shown, 1);
  EXPECT_EQ(events.caption, "Информация"_cp.view());
  EXPECT_EQ(events.text,
            "Для вывода чека на ККМ нажмите клавишу [ИТОГ] или последовательно клавиши [ФЦ],[1],[BB]"_cp.view());
  EXPECT_EQ(events.button, "Отменить"_cp.view());
  EXPECT_EQ(hidden_at, 1u);  // hidden before the check printed
  // The confirming tick: get_state, reset_state, set_online_mode 0, then the check: its counters, its own reset.
  const auto& rx = model().received();
  std::size_t i = 0;
  while (!(rx[i].command == 0x20 && rx[i + 1].command == 0x7F)) ++i;
  EXPECT_EQ(
      std::vector<int>({rx[i].command, rx[i + 1].command, rx[i + 2].command, rx[i + 3].command, rx[i + 4].command}),
      (std::vector<int>{0x20, 0x7F, 0x09, 0x10, 0x7F}));
  EXPECT_EQ(rx[i + 2].data, std::vector<uint8_t>{0});
  EXPECT_EQ(GetErrorCode(), 0);
  EXPECT_EQ(model().tape().Count(emu::DocKind::Check), 1);
}

TEST_F(WaitTest, CancelFromTheDialogEndsWithCode34) {
  int passes = 0;
  events.pump = [&] {
    // The cancel comes from inside the tenth pump pass, as a dialog button handler would.
    if (++passes == 10) VellNordaCancelWait();
  };
  EXPECT_EQ(CheckPrint02MK(Driver()), 0);
  EXPECT_EQ(GetErrorCode(), 34);
  EXPECT_EQ(events.hidden, 1);
  EXPECT_EQ(events.errors, std::vector<int>{34});
  // Even a cancelled wait ends by leaving online mode, and the tape stays empty.
  EXPECT_EQ(model().received().back().command, 0x09);
  EXPECT_EQ(model().tape().documents().size(), 0u);
  EXPECT_NE(Log().find("Ошибка(34): Оператор отменил вывод чека()\r\n"_cp.str()), std::string::npos);
}

TEST_F(WaitTest, StopWaitOutsideAWaitStillLeavesOnlineMode) {
  const std::size_t start = model().received().size();
  StopWait(Driver());
  EXPECT_EQ(Commands(start), std::vector<int>{0x09});
  EXPECT_EQ(GetErrorCode(), 0);
}

// A wait ended by the host (StopWait or DisconnectKKM from one of its window handlers) printed
// nothing: CheckPrint02MK says so with 34, and the box goes.
TEST_F(WaitTest, AWaitEndedByTheHostReportsNothingPrinted) {
  // Unary plus turns each captureless lambda into a plain function pointer, so both share one type
  // in the initializer list.
  for (auto stop : {+[] { StopWait(Driver()); }, +[] { DisconnectKKM(); }}) {
    ASSERT_EQ(ConnectKKM(1), 1);
    // Resetting events also clears pump and throw_on_close; g_events still points at this object,
    // so the callbacks keep working.
    events = {};
    int passes = 0;
    events.pump = [&] {
      if (++passes == 5) stop();
    };
    EXPECT_EQ(CheckPrint02MK(Driver()), 0);
    EXPECT_EQ(GetErrorCode(), 34);
    EXPECT_EQ(events.errors, std::vector<int>{34});
    EXPECT_EQ(events.shown, 1);
    EXPECT_EQ(events.hidden, 1);
    EXPECT_EQ(model().tape().documents().size(), 0u);
  }
}

TEST_F(WaitTest, FailedStartLeavesNoTimerAndNoDialog) {
  // The start's reset stays unanswered for all its attempts, so the wait never arms; the box is
  // still shown once and hidden once.
  model().Inject({FaultKind::NoReply, 0x7F, 10});
  EXPECT_EQ(CheckPrint02MK(Driver()), 0);
  EXPECT_EQ(GetErrorCode(), 2);
  EXPECT_EQ(events.shown, 1);
  EXPECT_EQ(events.hidden, 1);
  const std::size_t start = model().received().size();
  // Half a second covers several tick intervals, enough for any leftover timer to fire.
  sim.clock.Advance(500'000);
  EXPECT_EQ(VellNordaDispatch(), 0);  // nothing armed
  EXPECT_EQ(model().received().size(), start);
}

TEST_F(WaitTest, ThrowingEventDuringThePrintingTickIsSwallowed) {
  // OnClose counts and then throws while the check prints; the print still returns 1.
  events.throw_on_close = true;
  ConfirmAt(sim.clock.NowUs() + 100'000);
  EXPECT_EQ(CheckPrint02MK(Driver()), 1);
  EXPECT_EQ(events.closed, 1);
  EXPECT_EQ(model().tape().Count(emu::DocKind::Check), 1);
}

TEST_F(WaitTest, HostLoopAfterStartWaitPrintsOnConfirmation) {
  ASSERT_EQ(StartWait(Driver()), 0);
  // FC, 1, BB is the alternative key sequence named in the dialog text.
  model().PressKey(emu::Key::Fc);
  model().PressKey(emu::Key::One);
  model().PressKey(emu::Key::Bb);
  // Up to five ticks, stopping as soon as the close event fires.
  for (int i = 0; i < 5 && events.closed == 0; ++i) {
    sim.clock.Advance(50'000);
    VellNordaDispatch();
  }
  EXPECT_EQ(events.closed, 1);
  EXPECT_EQ(GetErrorCode(), 0);
  sim.clock.Advance(500'000);
  EXPECT_EQ(VellNordaDispatch(), 0);  // the wait is over: nothing re-armed
}

TEST_F(WaitTest, ASecondCheckPrint02MKFromTheHostDuringTheWaitIsRefused) {
  int nested = -1, passes = 0;
  ConfirmAt(sim.clock.NowUs() + 300'000);
  const auto confirm = events.pump;
  // The third pump pass calls CheckPrint02MK reentrantly, then still runs the confirm logic so the
  // outer wait can finish.
  events.pump = [&] {
    if (++passes == 3) nested = CheckPrint02MK(Driver());
    confirm();
  };
  EXPECT_EQ(CheckPrint02MK(Driver()), 1);
  // The nested call returns 0 without an error event or a second box; the refusal only shows in
  // the log.
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(events.shown, 1);  // no second box
  EXPECT_EQ(events.hidden, 1);
  EXPECT_EQ(events.closed, 1);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(model().tape().Count(emu::DocKind::Check), 1);
  EXPECT_NE(Log().find("CheckPrint02MK: вызов во время ожидания подтверждения чека отклонен\r\n"_cp.str()),
            std::string::npos);
}

TEST_F(WaitTest, DisconnectStopsAnArmedWait) {
  ASSERT_EQ(StartWait(Driver()), 0);
  DisconnectKKM();
  const std::size_t sent = model().received().size();
  sim.clock.Advance(50'000);
  const uint64_t before = sim.clock.NowUs();
  EXPECT_EQ(VellNordaDispatch(), 0);
  // An unchanged clock shows that Dispatch did not wait on the port.
  EXPECT_EQ(sim.clock.NowUs(), before);        // returned at once
  EXPECT_EQ(model().received().size(), sent);  // and sent nothing
}

// A register that stopped answering: each tick asks once, so the host's loop gets its turn
// within one reply budget, and a cancel from it ends the wait at once.
TEST_F(WaitTest, ASilentRegisterHoldsTheHostsLoopOneReplyBudgetPerTick) {
  std::vector<uint64_t> pumps;
  events.pump = [&] {
    pumps.push_back(sim.clock.NowUs());
    // From the first pass on, the register ignores its next 1000 state polls; after ten simulated
    // seconds and more than one pass, the cancel is issued, and the errors check stops a second
    // cancel once 34 has been reported.
    if (pumps.size() == 1) model().Inject({FaultKind::NoReply, 0x20, 1000});
    if (sim.clock.NowUs() - pumps.front() >= 10'000'000 && pumps.size() > 1 && events.errors.empty())
      VellNordaCancelWait();
  };
  EXPECT_EQ(CheckPrint02MK(Driver()), 0);
  EXPECT_EQ(GetErrorCode(), 34);
  ASSERT_GT(pumps.size(), 10u);
  uint64_t longest = 0;
  for (std::size_t i = 1; i < pumps.size(); ++i) longest = std::max(longest, pumps[i] - pumps[i - 1]);
  // The longest gap between pumps is at least one reply budget and at most one reply budget plus
  // one tick interval.
  EXPECT_LE(longest, uint64_t(link::kDefaultWaitMs + kTickIntervalMs) * 1000);
  EXPECT_GE(longest, uint64_t(link::kDefaultWaitMs) * 1000);  // the ticks did wait for the register
  // The cancel came from the last pump: no further pass, no further poll.
  EXPECT_EQ(model().received().back().command, 0x09);
}

}  // namespace
}  // namespace vn
