// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Each injected fault changes the register's answer the way its name says.
#include <gtest/gtest.h>

#include "emulator/model.h"
#include "tests/emulator/wire.h"

namespace vn::emu::test {
namespace {

// Fixed receive time in microseconds; a reply with no delay is queued at exactly this moment.
constexpr uint64_t kNow = 1'000'000;

// Expected result of one injected fault on a get_state request: the reply bytes joined together,
// how many chunks carry them, when the last chunk is due and whether it drops the line.
struct FaultCase {
  const char* what;
  Fault fault;
  Bytes bytes;          // all reply bytes, joined
  std::size_t chunks;   // how they are spread
  uint64_t last_at_us;  // when the last byte is queued
  bool hangup = false;
};

TEST(EmulatorFaults, EachKindChangesTheReplyToGetState) {
  const Bytes ready = Packet(0xAF);
  // Builds the ready reply with extra bytes placed before and after it, for the noise cases.
  auto with = [&](Bytes before, Bytes after = {}) {
    before.insert(before.end(), ready.begin(), ready.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  const Bytes noise = {0x00, 0xFF, 0x13};
  // A Status fault aimed at command 6 leaves get_state as it is. The no-reply case yields no
  // chunks, so its time is never checked. Trickle with 5 ms spreads the five bytes over five
  // chunks, the last 4 × 5000 µs after kNow. BadLength 252 puts 0xFC in the length byte, and
  // ForeignAddress puts 0x01 in the address byte. Noise given as text takes the place of the
  // default noise bytes.
  const FaultCase cases[] = {
      {"none", {FaultKind::Status, 0x06}, ready, 1, kNow},  // a fault for another command
      {"no reply", {FaultKind::NoReply}, {}, 0, 0},
      {"bad checksum", {FaultKind::BadChecksum}, {0x02, 0x03, 0x00, 0xAF, 0xB4}, 1, kNow},
      {"wrong start", {FaultKind::WrongStart}, {0x03, 0x03, 0x00, 0xAF, 0x4B}, 1, kNow},
      {"bad length", {.kind = FaultKind::BadLength, .value = 252}, {0x02, 0xFC, 0x00, 0xAF, 0x4B}, 1, kNow},
      {"foreign address", {FaultKind::ForeignAddress}, {0x02, 0x03, 0x01, 0xAF, 0x4B}, 1, kNow},
      {"trickle", {.kind = FaultKind::Trickle, .ms = 5}, ready, 5, kNow + 4 * 5000},
      {"noise before", {FaultKind::NoiseBefore}, with(noise), 1, kNow},
      {"noise after", {FaultKind::NoiseAfter}, with({}, noise), 1, kNow},
      {"given noise", {.kind = FaultKind::NoiseBefore, .text = "\x02\x02"}, with({0x02, 0x02}), 1, kNow},
      {"delay", {.kind = FaultKind::Delay, .ms = 300}, ready, 1, kNow + 300'000},
      {"status", {.kind = FaultKind::Status, .value = 7}, Packet(0xAF, "\x07"), 1, kNow},
      {"refuse", {FaultKind::Refuse}, {0x02, 0x03, 0x00, 0xFF, 0xFB}, 1, kNow},
      {"reply code", {.kind = FaultKind::ReplyCode, .value = 0xA3}, Packet(0xA3), 1, kNow},
      {"xml text", {.kind = FaultKind::XmlText, .text = "<a/>"}, Packet(0xAF, "<a/>"), 1, kNow},
      {"data length", {.kind = FaultKind::DataLength, .value = 2}, Packet(0xAF, std::string(2, '\0')), 1, kNow},
      {"hangup", {FaultKind::Hangup}, ready, 1, kNow, true},
      {"hardware error only answers get_errors", {.kind = FaultKind::HardwareError, .value = 4}, ready, 1, kNow},
  };
  for (const FaultCase& c : cases) {
    Model m;
    // A fresh model for each case, so only this one fault is active.
    m.Inject(c.fault);
    const Bytes req = Packet(0x20);
    const auto chunks = m.Receive(req.data(), req.size(), kNow);
    Bytes joined;
    // The chunks are joined before comparing, so the content and the split are checked separately.
    for (const auto& ch : chunks) joined.insert(joined.end(), ch.bytes.begin(), ch.bytes.end());
    EXPECT_EQ(joined, c.bytes) << c.what;
    ASSERT_EQ(chunks.size(), c.chunks) << c.what;
    if (!chunks.empty()) {
      EXPECT_EQ(chunks.back().at_us, c.last_at_us) << c.what;
      EXPECT_EQ(chunks.back().hangup, c.hangup) << c.what;
    }
  }
}

// The injected hardware error answers one get_errors with 4 and the next with 0. SetHardwareError
// then sets the value directly.
TEST(EmulatorFaults, HardwareErrorIndexOfGetErrors) {
  Model m;
  m.Inject({.kind = FaultKind::HardwareError, .value = 4});
  EXPECT_EQ(Send(m, Packet(0x06)), Packet(0x86, "\x04"));
  EXPECT_EQ(Send(m, Packet(0x06)), Packet(0x86, std::string(1, '\0')));
  m.SetHardwareError(18);
  EXPECT_EQ(Send(m, Packet(0x06)), Packet(0x86, "\x12"));
}

TEST(EmulatorFaults, CountAndCommandSelectTheReplies) {
  Model m;
  // The fault hits only get_state (0x20), and only two of them. The get_errors request in between
  // is answered and does not use up the count.
  m.Inject({.kind = FaultKind::NoReply, .command = 0x20, .count = 2});
  EXPECT_FALSE(Send(m, Packet(0x06)).empty());
  EXPECT_TRUE(Send(m, Packet(0x20)).empty());
  EXPECT_TRUE(Send(m, Packet(0x20)).empty());
  EXPECT_EQ(Send(m, Packet(0x20)), Packet(0xAF));

  m.Inject({.kind = FaultKind::NoReply, .count = 5});
  // ClearFaults drops the pending five-reply fault before any request uses it.
  m.ClearFaults();
  EXPECT_EQ(Send(m, Packet(0x20)), Packet(0xAF));
}

TEST(EmulatorFaults, SilenceLastsItsTime) {
  Model m;
  // Silence counts from the first request. At 199 ms after kNow the model is still silent, and at
  // exactly 200 ms it answers.
  m.Inject({.kind = FaultKind::Silence, .ms = 200});
  EXPECT_TRUE(Send(m, Packet(0x20), kNow).empty());
  EXPECT_TRUE(Send(m, Packet(0x20), kNow + 199'000).empty());
  EXPECT_EQ(Send(m, Packet(0x20), kNow + 200'000), Packet(0xAF));
}

TEST(EmulatorFaults, LostReplyStillRunsTheCommandButARefusalDoesNot) {
  Model m;
  Send(m, Packet(0x30));
  // With NoReply, send_goods still runs and moves the state to 0xA2 even though the host sees
  // nothing. With Refuse, the host gets 0xFF and the state stays 0xAF.
  m.Inject({.kind = FaultKind::NoReply, .command = 0x21});
  EXPECT_TRUE(Send(m, Packet(0x21, Z("<s>1</s><p>1.00</p><d>0.00</d><q>1.000</q>"))).empty());
  EXPECT_EQ(m.state(), 0xA2);

  Model r;
  Send(r, Packet(0x30));
  r.Inject({.kind = FaultKind::Refuse, .command = 0x21});
  EXPECT_EQ(Send(r, Packet(0x21, Z("<s>1</s><p>1.00</p><d>0.00</d><q>1.000</q>"))), Packet(0xFF));
  EXPECT_EQ(r.state(), 0xAF);
}

}  // namespace
}  // namespace vn::emu::test
