// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// A second thread that calls the driver while another export runs: refused at once, without
// touching the running operation (its buffer, its error state, its events).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "VellNorda02MK.h"
#include "cp1251.h"
#include "tests/support/emulator_process.h"

namespace {

using vn::operator""_cp;
using Clock = std::chrono::steady_clock;

std::atomic<bool> g_check_running{false};
std::atomic<int> g_refused{0};
std::atomic<int> g_events_elsewhere{0};  // events raised on a thread other than the check's
std::atomic<bool> g_editor_stop{false}, g_editor_stopped{false};
std::thread::id g_check_thread;
int g_errors = 0;

// Waits (bounded: the test fails on its counts, never hangs) while the check holds the driver.
template <typename Done>
void HoldTheCheckUntil(Done done) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!done() && Clock::now() < until) std::this_thread::yield();
}

void VN_STDCALL OnError(int, const char*) {
  if (std::this_thread::get_id() != g_check_thread) ++g_events_elsewhere;
  ++g_errors;
}

// The first progress event holds the check until the other thread has been refused often
// enough; the close-check event, still inside the check, stops that thread.
void VN_STDCALL OnPrepare(int) {
  if (std::this_thread::get_id() != g_check_thread) ++g_events_elsewhere;
  if (g_check_running.exchange(true)) return;
  HoldTheCheckUntil([] { return g_refused.load() >= 200; });
}

void VN_STDCALL OnCloseCheck() {
  g_editor_stop = true;
  HoldTheCheckUntil([] { return g_editor_stopped.load(); });
}

TEST(Threads, ASecondThreadIsRefusedWhileACheckPrints) {
  vn::test::EmulatorProcess emulator(7);
  ASSERT_FALSE(emulator.device().empty());
  SetProtocolDir((emulator.dir() + "/").c_str());
  ASSERT_EQ(ConnectKKM(7), 1) << GetErrorCode();
  g_check_thread = std::this_thread::get_id();
  SetErrorEvent(OnError);
  SetChPrepareEvent(OnPrepare);
  SetCloseCheckEvent(OnCloseCheck);
  cbClearSales();
  cbAddSale("Хлеб"_cp.c_str(), 45.90, 2, 1);
  cbAddSale("Молоко"_cp.c_str(), 89.50, 1, 1);
  cbAddSale("Сыр"_cp.c_str(), 312.00, 0.45, 2);
  cbSetCash(500);

  std::thread editor([&] {
    while (!g_check_running.load()) std::this_thread::yield();
    int number = 0;
    double cash = 0;
    while (!g_editor_stop.load()) {
      // What a careless host's second thread does to the buffer while the check prints.
      const int results[] = {cbAddSale("x", 1, 1, 1), cbDeleteSale(1),    cbClearSales(),      cbSetCash(1),
                             cbGetSalesCount(),       GetKKMNum(&number), GetCashSum(0, &cash)};
      for (int r : results) g_refused += r == 0;
    }
    g_editor_stopped = true;
  });
  const int printed = CheckPrint();
  const int code = GetErrorCode();
  g_editor_stop = true;  // should the check have failed before its close-check event
  editor.join();

  EXPECT_EQ(printed, 1) << code;
  EXPECT_EQ(code, 0);
  EXPECT_GE(g_refused.load(), 200);
  EXPECT_TRUE(g_editor_stopped.load());
  EXPECT_EQ(g_errors, 0);  // a refused call raises no event
  EXPECT_EQ(g_events_elsewhere.load(), 0);
  // The check printed as the buffer stood when it started, once.
  const std::string tape = emulator.Tape();
  EXPECT_NE(tape.find("Сыр"), std::string::npos) << tape;
  EXPECT_NE(tape.find("ИТОГ =321.70"), std::string::npos) << tape;
  const std::string log = emulator.Read(emulator.dir() + "/" + [] {
    // today's log file name
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return "VellNorda02MK_" + std::to_string(t.tm_year + 1900) + "_" + std::to_string(t.tm_mon + 1) + "_" +
           std::to_string(t.tm_mday) + ".log";
  }());
  EXPECT_NE(log.find("cbAddSale: вызов из другого потока во время работы драйвера отклонен\r\n"_cp.view()),
            std::string::npos);
  EXPECT_EQ(log.find("из обработчика события"_cp.view()), std::string::npos);

  SetErrorEvent(nullptr);
  SetChPrepareEvent(nullptr);
  SetCloseCheckEvent(nullptr);
  DisconnectKKM();
}

}  // namespace
