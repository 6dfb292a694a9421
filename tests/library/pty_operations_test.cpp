// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Checks, reports and the confirmation wait through the real library on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>

#include "VellNorda02MK.h"
#include "cp1251.h"
#include "tests/support/emulator_process.h"

namespace {

// Runs the real library against the register program on COM6: Connect starts that program and
// points the driver's protocol directory at its folder, FillCheck loads the sale buffer, and each
// test then reads the printed tape back from the program. TearDown disconnects after every test,
// whether or not Connect succeeded.
class PtyOperations : public ::testing::Test {
 protected:
  void Connect(std::vector<std::string> args = {}) {
    emulator = std::make_unique<vn::test::EmulatorProcess>(6, std::move(args));
    ASSERT_FALSE(emulator->device().empty());
    SetProtocolDir((emulator->dir() + "/").c_str());
    ASSERT_EQ(ConnectKKM(6), 1) << GetErrorCode();
  }
  void TearDown() override { DisconnectKKM(); }
  void FillCheck() {
    cbClearSales();
    cbAddSale(vn::cp1251::FromUtf8("Хлеб").c_str(), 45.9, 2, 1);
    cbAddSale(vn::cp1251::FromUtf8("Молоко").c_str(), 89.5, 1, 1);
    // The total is 45.90×2 = 91.80, plus 89.50, plus 312×0.45 = 140.40, which gives the 321.70
    // that both tests look for on the tape.
    cbAddSale(vn::cp1251::FromUtf8("Сыр").c_str(), 312, 0.45, 2);
    cbSetCash(500);
  }
  std::unique_ptr<vn::test::EmulatorProcess> emulator;
};

TEST_F(PtyOperations, CheckAndZReportReachTheTape) {
  Connect();
  FillCheck();
  ASSERT_EQ(CheckPrint(), 1) << GetErrorCode();
  ASSERT_EQ(PrintZReport("30"), 1) << GetErrorCode();
  const std::string tape = emulator->Tape();
  EXPECT_NE(tape.find("Сыр"), std::string::npos) << tape;
  EXPECT_NE(tape.find("ИТОГ =321.70"), std::string::npos) << tape;
  EXPECT_NE(tape.find("Z-ОТЧЕТ"), std::string::npos) << tape;
}

// A host that drives the wait from its own poll loop on the driver's event descriptor.
TEST_F(PtyOperations, HostLoopOnTheEventDescriptorPrintsAfterConfirmation) {
  Connect({"--auto-confirm", "300"});
  FillCheck();
  int closed = 0;
  // The event takes a plain stdcall function pointer, so the lambda cannot capture anything; a
  // static pointer carries the local counter into it.
  static int* counter;
  counter = &closed;
  SetCloseCheckEvent([]() VN_STDCALL { ++*counter; });
  ASSERT_EQ(StartWait(), 1);
  const int fd = VellNordaEventFd();
  ASSERT_GE(fd, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int ticks = 0;
  while (closed == 0 && std::chrono::steady_clock::now() < give_up) {
    pollfd p{fd, POLLIN, 0};
    // Dispatch runs only when the descriptor is readable, and each call adds to the tick count.
    if (poll(&p, 1, 1000) > 0) ticks += VellNordaDispatch();
  }
  SetCloseCheckEvent(nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_GT(ticks, 1);
  EXPECT_EQ(GetErrorCode(), 0);
  EXPECT_NE(emulator->Tape().find("ИТОГ =321.70"), std::string::npos);
}

}  // namespace
