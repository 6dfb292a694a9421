// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include <gtest/gtest.h>

#include "driver/link/link.h"
#include "cp1251.h"
#include "tests/support/scripted_register.h"

namespace vn {
namespace {

using test::Packet;
using Bytes = std::vector<uint8_t>;

// Drives Exchange over a simulated serial platform whose clock advances only as the link waits. A
// scripted register is attached as COM3 and opened at 115200 before each test. Elapsed reads that
// clock from the fixture's construction, so timing budgets are checked as exact microsecond
// counts. Exchange takes the command, its data, an attempt count, a reply buffer and a timeout,
// where -1 gives each attempt a one-second reply budget.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.ports.Attach("COM3", &peer);
    ASSERT_EQ(OpenPort(link.Port.get(), 3, 115200), 1);
  }
  uint64_t Elapsed() const { return sim.clock.NowUs() - start; }

  sim::SimPlatform sim;
  test::ScriptedRegister peer;
  LinkState link;
  // Declared after sim, so the clock exists when the start time is taken.
  uint64_t start = sim.clock.NowUs();
  uint8_t reply[512] = {};
};

TEST_F(ExchangeTest, RequestsAreFramedWithComplementedSum) {
  peer.Reply(0x04, Packet(0x84, {0}));
  peer.Reply(0x7F, Packet(0x7F));
  ASSERT_EQ(Exchange(link, 0x04, nullptr, 0, 10, reply, sizeof reply, -1), 1);
  ASSERT_EQ(Exchange(link, 0x7F, nullptr, 0, 10, nullptr, 0, -1), 1);
  ASSERT_EQ(peer.requests.size(), 2u);
  // A frame is the start byte, the length of the bytes after it, the address, the command, the
  // data and a checksum. The checksum is the complement of the sum of all preceding bytes, here
  // ~(02+03+00+04) = ~09 = F6.
  EXPECT_EQ(peer.requests[0], (Bytes{0x02, 0x03, 0x00, 0x04, 0xF6}));
  EXPECT_EQ(peer.requests[1], (Bytes{0x02, 0x03, 0x00, 0x7F, 0x7B}));
  EXPECT_EQ(Bytes(reply, reply + 6), Packet(0x84, {0}));
  EXPECT_EQ(link.LinkErrorCode, 0);
  EXPECT_TRUE(link.LinkErrorText.empty());
}

TEST_F(ExchangeTest, AWriteTheDeviceRefusesFailsTheAttemptWithoutWaiting) {
  sim.ports.refuse_writes = true;
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 0);
  EXPECT_EQ(link.LinkErrorCode, 8);
  EXPECT_EQ(Elapsed(), 5'000u) << "the pause before the exchange, no reply budget";
  EXPECT_TRUE(peer.requests.empty());
}

TEST_F(ExchangeTest, SilentRegisterCostsTenAttemptsOfOneSecond) {
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 0);
  EXPECT_EQ(peer.requests.size(), 10u);
  EXPECT_EQ(Elapsed(), 10 * 1000'000u + 5'000u);  // the attempts' budgets plus the 5 ms pause
  EXPECT_EQ(link.LinkErrorCode, 8);
  EXPECT_EQ(link.LinkErrorText, "ККМ не отвечает на запросы."_cp.view());
}

TEST_F(ExchangeTest, MalformedRepliesAreRefusedAndThePacketResent) {
  Bytes good = Packet(0xA0);
  Bytes bad_sum = good;
  bad_sum[bad_sum.size() - 1] ^= 0xFF;  // (g++ 12 takes back() of this copy for an overflow)
  Bytes wrong_start = good;
  wrong_start[0] = 0x03;
  // A length of 2 cannot hold address, command and checksum, even with a matching sum.
  Bytes length2 = {0x02, 0x02, 0x00, 0xA0};
  length2.push_back(uint8_t(~(0x02 + 0x02 + 0xA0)));
  // Announces 252 bytes that never arrive.
  Bytes length252 = {0x02, 252, 0x00, 0xA0};
  Bytes missing = Bytes(good.begin(), good.end() - 1);
  struct Case {
    const char* what;
    Bytes reply;
    int address;
  };
  const Case cases[] = {
      {"bad checksum", bad_sum, 0},     {"wrong start byte", wrong_start, 0},
      {"length byte 2", length2, 0},    {"length byte 252", length252, 0},
      {"one byte missing", missing, 0}, {"foreign address", Packet(0xA0, {}, 9), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer.requests.clear();
    // Only the foreign-address case sets a nonzero link address, so its reply addressed 9 is
    // refused while the others fail on framing alone.
    link.Address = c.address;
    peer.Reply(0x20, c.reply);
    EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 0);
    EXPECT_EQ(peer.requests.size(), 10u);
    EXPECT_EQ(link.LinkErrorCode, 8);
  }
}

TEST_F(ExchangeTest, AnyAddressIsAcceptedWithAddressZero) {
  peer.Reply(0x20, Packet(0xAF, {}, 0x37));
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 1);
  link.Address = 0x37;
  // With an address set, requests carry it in their third byte.
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 1);
  EXPECT_EQ(peer.requests.back()[2], 0x37);
}

TEST_F(ExchangeTest, NoAttemptsSendsNothing) {
  peer.Reply(0x20, Packet(0xAF));
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 0, reply, sizeof reply, -1), 0);
  EXPECT_TRUE(peer.requests.empty());
  EXPECT_EQ(link.LinkErrorCode, 8);
}

TEST_F(ExchangeTest, ZeroTimeoutAcceptsOnlyAReplyAlreadyQueued) {
  peer.Reply(0x20, Packet(0xAF), /*delay_us=*/0);
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 1, reply, sizeof reply, 0), 1);
  peer.Reply(0x20, Packet(0xAF), /*delay_us=*/100);
  // The first call sends one request; the reply delayed by 100 µs misses each of three
  // zero-timeout attempts, giving 1 + 3 = 4 requests.
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 3, reply, sizeof reply, 0), 0);
  EXPECT_EQ(peer.requests.size(), 4u);
}

TEST_F(ExchangeTest, TrickledReplyIsWaitedForNotResent) {
  const Bytes whole = Packet(0xE7, {0x00, 0x01, 0x02, 0x03, 0x04});
  peer.AnswerWith(0x23, [&](const Bytes&, uint64_t now) {
    std::vector<sim::Chunk> chunks;
    // Nine bytes (five of data plus four of framing) arrive 20 ms apart, the last at 180 ms,
    // inside one attempt's budget.
    for (std::size_t i = 0; i < whole.size(); ++i) chunks.push_back({now + 20'000 * (i + 1), {whole[i]}});
    return chunks;
  });
  EXPECT_EQ(Exchange(link, 0x23, nullptr, 0, 10, reply, sizeof reply, -1), 1);
  EXPECT_EQ(peer.requests.size(), 1u);
  EXPECT_EQ(Bytes(reply, reply + whole.size()), whole);
  EXPECT_LE(Elapsed(), 5'000u + 20'000u * whole.size() + 1000u);
}

TEST_F(ExchangeTest, ReplyIsCutToTheCallersBuffer) {
  const Bytes whole = Packet(0x90, Bytes(40, 'x'));
  peer.Reply(0x10, whole);
  uint8_t small[10] = {};
  // The 45-byte reply still counts as success; only its first 10 bytes are copied.
  EXPECT_EQ(Exchange(link, 0x10, nullptr, 0, 10, small, sizeof small, -1), 1);
  EXPECT_EQ(Bytes(small, small + 10), Bytes(whole.begin(), whole.begin() + 10));
}

TEST_F(ExchangeTest, DataBeyondTheLengthByteIsRefusedBeforeSending) {
  const Bytes data(253, 'a');
  EXPECT_EQ(Exchange(link, 0x21, data.data(), data.size(), 1, reply, sizeof reply, -1), 0);
  // 253 data bytes plus address, command and checksum make 256, which the length byte cannot
  // count; 252 gives 255, the most it holds.
  EXPECT_EQ(link.LinkErrorCode, 16);
  EXPECT_TRUE(peer.requests.empty());
  peer.Reply(0x21, Packet(0xF1, {0}));
  EXPECT_EQ(Exchange(link, 0x21, data.data(), 252, 1, reply, sizeof reply, -1), 1);
  EXPECT_EQ(peer.requests.back()[1], 255);
}

TEST_F(ExchangeTest, ClosedPortFailsEveryAttemptWithinItsBudget) {
  link.Port->Close();
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 0);
  EXPECT_EQ(link.LinkErrorCode, 8);
  // A closed port still spends all ten one-second budgets plus the pause, 10,005,000 µs, rather
  // than failing at once.
  EXPECT_EQ(Elapsed(), 10 * 1000'000u + 5'000u);
}

TEST_F(ExchangeTest, NoPortObjectIsLinkErrorSeven) {
  link.Port.reset();
  EXPECT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 0);
  EXPECT_EQ(link.LinkErrorCode, 7);
  EXPECT_EQ(link.LinkErrorText, "Коммуникационный порт не существует или не создан"_cp.view());
}

TEST(SerialTest, LineSpeedsAndMissingPorts) {
  sim::SimPlatform sim;
  test::ScriptedRegister peer;
  sim.ports.Attach("COM3", &peer);
  Serial port;
  // COM4 has no device attached, so opening it fails with port error 2.
  EXPECT_EQ(OpenPort(&port, 4, 115200), 0);
  EXPECT_EQ(port.error(), 2);
  ASSERT_EQ(OpenPort(&port, 3, 115200), 1);
  EXPECT_EQ(port.error(), 0);
  EXPECT_EQ(sim.ports.open_device->line_speed(), 115200);
  // A rejected speed, 14400 here, returns error 3 and leaves the device at its earlier rate.
  EXPECT_EQ(port.SetBaudRate(14400), 3);
  EXPECT_EQ(port.error(), 3);
  EXPECT_EQ(sim.ports.open_device->line_speed(), 115200);
  Serial second;
  EXPECT_EQ(OpenPort(&second, 3, 115200), 0);  // exclusive
  EXPECT_TRUE(second.busy());
}

}  // namespace
}  // namespace vn
