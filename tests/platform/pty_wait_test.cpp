// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The native port's readiness wait on a real pseudo-terminal: a reply that comes in pieces is
// waited for until it is whole, within the budget and never past it; a line that drops in the
// middle of a reply ends the wait at once; bytes the wait takes off the device early are read in
// order; the host's timer slack is left as it was.
#include <fcntl.h>
#include <pty.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "driver/platform/platform.h"

namespace vn {
namespace {

using namespace std::chrono_literals;

// Only a hang guard: a wait that blocks past its budget by this much has hung.
constexpr auto kHangGuard = 2s;

struct Line {
  int master = -1, slave = -1;
  std::string path;
  std::unique_ptr<platform::SerialDevice> port;
  Line() {
    char name[256] = {};
    openpty(&master, &slave, name, nullptr, nullptr);
    path = name;
    platform::OpenResult result{};
    port = platform::Native().ports->Open(path, &result);
    if (port) port->SetLineSpeed(115200);
  }
  ~Line() {
    port.reset();
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void Send(std::size_t bytes) {
    const uint8_t data[8] = {0x02, 0x05, 0x00, 0xAF, 0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(write(master, data, bytes), ssize_t(bytes));
  }
};

TEST(PtyReadinessWait, AReplyInPiecesIsWaitedForUntilWholeWithinItsBudget) {
  Line line;
  ASSERT_TRUE(line.port) << line.path;
  line.Send(1);
  std::thread rest([&] {
    std::this_thread::sleep_for(3ms);
    line.Send(2);
    std::this_thread::sleep_for(3ms);
    line.Send(4);
  });
  const uint32_t spent = line.port->WaitQueued(7, 1000);
  rest.join();
  EXPECT_EQ(line.port->Queued(), 7);
  EXPECT_LT(spent, 1000u) << "the wait ended when the last piece came";
}

TEST(PtyReadinessWait, MissingBytesAreWaitedForNoLongerThanTheBudget) {
  Line line;
  ASSERT_TRUE(line.port) << line.path;
  line.Send(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(line.port->WaitQueued(7, 30), 30u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30ms + kHangGuard);
  EXPECT_EQ(line.port->Queued(), 2);
  EXPECT_TRUE(line.port->Alive());
}

TEST(PtyReadinessWait, ALineThatDropsInTheMiddleOfAReplyEndsTheWait) {
  Line line;
  ASSERT_TRUE(line.port) << line.path;
  line.Send(2);
  close(line.master);  // the other end is gone: the missing bytes never come
  close(line.slave);
  line.master = line.slave = -1;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t spent = line.port->WaitQueued(7, 5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard) << "not the whole budget";
  EXPECT_LT(spent, 5000u);
}

// A wait for the last byte of a reply takes what came before it off the device (so that poll
// wakes when the last one arrives): reads get those bytes first, in order, and a purge drops them.
TEST(PtyReadinessWait, BytesTakenByTheWaitAreReadInOrderAndPurged) {
  Line line;
  ASSERT_TRUE(line.port) << line.path;
  line.Send(6);
  EXPECT_EQ(line.port->WaitQueued(7, 20), 20u);
  EXPECT_EQ(line.port->Queued(), 6);
  uint8_t got[8] = {};
  EXPECT_EQ(line.port->Read(got, 2), 2u);
  line.Send(3);  // the reply's last byte, then the next reply's first two
  EXPECT_LT(line.port->WaitQueued(5, 1000), 1000u);
  EXPECT_EQ(line.port->Read(got + 2, 6), 6u);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 8), (std::vector<uint8_t>{0x02, 0x05, 0x00, 0xAF, 0x01, 0x02, 0x02, 0x05}));
  line.Send(6);
  line.port->WaitQueued(7, 5);
  line.port->PurgeInput();
  EXPECT_EQ(line.port->Queued(), 0);
}

// The waits of an exchange run without timer slack; the host's own setting is given back.
TEST(PtyReadinessWait, TheHostsTimerSlackIsGivenBack) {
  Line line;
  ASSERT_TRUE(line.port) << line.path;
  const long host = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  constexpr unsigned long kHostSlackNs = 200'000;
  ASSERT_EQ(prctl(PR_SET_TIMERSLACK, kHostSlackNs, 0, 0, 0), 0);
  platform::Native().clock->SleepMs(1);
  line.Send(2);
  line.port->WaitQueued(7, 5);
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), long(kHostSlackNs));
  prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(host), 0, 0, 0);
}

}  // namespace
}  // namespace vn
