// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register on the simulated wire, as the driver's tests use it.
#include <gtest/gtest.h>

#include "emulator/inprocess.h"
#include "tests/emulator/wire.h"

namespace vn::emu::test {
namespace {

// Attaches the register to simulated port 3 and opens that port as COM3 through the simulated
// platform, as a host would.
class InProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.AttachPort(sim, 3);
    platform::OpenResult result{};
    port = sim.ports.Open("COM3", &result);
    ASSERT_EQ(result, platform::OpenResult::kOk);
  }
  // Writes a request and waits on the simulated clock for reply_size bytes within budget_ms. It
  // stores the milliseconds spent and returns what could be read, which is shorter if fewer bytes
  // came.
  Bytes Exchange(const Bytes& request, std::size_t reply_size, uint32_t budget_ms, uint32_t* spent_ms) {
    port->Write(request.data(), request.size());
    *spent_ms = port->WaitQueued(reply_size, budget_ms);
    Bytes reply(reply_size);
    reply.resize(port->Read(reply.data(), reply.size()));
    return reply;
  }
  sim::SimPlatform sim;
  InProcessRegister reg;
  std::unique_ptr<platform::SerialDevice> port;
};

TEST_F(InProcess, RepliesOnTheSimulatedClock) {
  uint32_t spent = 99;
  EXPECT_EQ(Exchange(Packet(0x20), 5, 1000, &spent), Packet(0xAF));
  // Without a delay fault the reply is queued at once, so no simulated time passes.
  EXPECT_EQ(spent, 0u);

  // The 300 ms delay is spent on the simulated clock: WaitQueued reports 300 and the clock moves
  // by exactly 300'000 µs.
  reg.model().Inject({.kind = FaultKind::Delay, .ms = 300});
  const uint64_t before = sim.clock.NowUs();
  EXPECT_EQ(Exchange(Packet(0x20), 5, 1000, &spent), Packet(0xAF));
  EXPECT_EQ(spent, 300u);
  EXPECT_EQ(sim.clock.NowUs() - before, 300'000u);
}

TEST_F(InProcess, ClockFollowsSimulatedLocalTime) {
  // 23:59:58 on 29 February plus one second gives 23:59:59 on the same day. Bytes 5 to 7 carry
  // seconds, minutes and hours, and bytes 9 to 11 carry day, month and year, each reading the same
  // in hex as in decimal. Byte 8 is not checked.
  sim.clock.SetLocalTime({2024, 2, 29, 23, 59, 58, 0});
  sim.clock.Advance(1'000'000);
  uint32_t spent = 0;
  const Bytes r = Exchange(Packet(0x04), 13, 1000, &spent);
  ASSERT_EQ(r.size(), 13u);
  EXPECT_EQ((Bytes{r[5], r[6], r[7], r[9], r[10], r[11]}), (Bytes{0x59, 0x59, 0x23, 0x29, 0x02, 0x24}));
}

TEST_F(InProcess, HangupDropsTheLine) {
  reg.model().Inject({FaultKind::Hangup});
  uint32_t spent = 0;
  // The reply still arrives in full before the line is dropped.
  EXPECT_EQ(Exchange(Packet(0x20), 5, 1000, &spent), Packet(0xAF));
  EXPECT_FALSE(port->Alive());
}

}  // namespace
}  // namespace vn::emu::test
