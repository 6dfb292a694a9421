// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include <gtest/gtest.h>

#include <cstring>

#include "driver/commands/identity.h"
#include "cp1251.h"
#include "tests/support/scripted_register.h"

namespace vn {
namespace {

using test::Packet;
using Bytes = std::vector<uint8_t>;

// Each test gets a fresh simulated platform with the scripted register attached to COM1; the
// attach comes first so that OpenPort on port 1 finds it, and SetUp stops the test if the port
// fails to open.
class IdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.ports.Attach("COM1", &peer);
    ASSERT_EQ(OpenPort(link.Port.get(), 1, 115200), 1);
  }
  // Scripts the answer to command 0x08 as a 0x88 reply whose data is the text, the form
  // ReadDeviceIdentity parses.
  void InfoText(std::string_view text) { peer.Reply(0x08, Packet(0x88, Bytes(text.begin(), text.end()))); }
  sim::SimPlatform sim;
  test::ScriptedRegister peer;
  LinkState link;
};

TEST_F(IdentityTest, ClockReplyDecodes) {
  peer.Reply(0x04, {0x02, 0x0B, 0x00, 0x84, 0x00, 0x45, 0x23, 0x19, 0x03, 0x14, 0x06, 0x13, 0xBD});
  ClockReading c;
  ASSERT_EQ(ReadClock(link, &c), 1);
  // The clock query is five bytes: command 0x04 framed with no data.
  EXPECT_EQ(peer.requests[0], (Bytes{0x02, 0x03, 0x00, 0x04, 0xF6}));
  EXPECT_EQ(std::tie(c.year, c.month, c.day, c.hour, c.minute, c.second), std::make_tuple(2013, 6, 14, 19, 23, 45));
  // The reply gives no day of the week or milliseconds, and both are left at 0.
  EXPECT_EQ(c.day_of_week, 0);
  EXPECT_EQ(c.millisecond, 0);
}

// A 0x84 reply whose first data byte is 0x01 rather than 0x00 fails with 36; a reply code other
// than 0x84 fails with 11.
TEST_F(IdentityTest, ClockFailures) {
  ClockReading c;
  peer.Reply(0x04, Packet(0x84, {0x01, 0x45, 0x23, 0x19, 0x03, 0x14, 0x06, 0x13}));
  EXPECT_EQ(ReadClock(link, &c), 0);
  EXPECT_EQ(link.LinkErrorCode, 36);
  peer.Reply(0x04, Packet(0x85, {0x00, 0x45, 0x23, 0x19, 0x03, 0x14, 0x06, 0x13}));
  EXPECT_EQ(ReadClock(link, &c), 0);
  EXPECT_EQ(link.LinkErrorCode, 11);
}

TEST_F(IdentityTest, DeviceInfoTexts) {
  const std::string kk = "НОРДА-02МК"_cp.str();
  const std::string prefix = "Ошибка при декодировании xml"_cp.str();
  struct Case {
    std::string text;
    int code;
    std::string error_text;
    DeviceIdentity expect;
  };
  // Leading zeros in num are dropped, the version keeps only its first two parts, and trailing
  // elements are ignored. Fields decoded before a missing one keep their values, as the case
  // without d shows, and a root element around the fields fails at name.
  const Case cases[] = {
      {"<name>" + kk + "</name><num>00123</num><v>2.15.7</v><d>x</d>", 0, "", {kk, 123, "2.15", "x"}},
      {"<name>" + kk + "</name><num>7</num><v>1.2</v><d>x</d><extra/>", 0, "", {kk, 7, "1.2", "x"}},
      {"<name>" + kk + "</name><num>00123</num><v>2.15.7</v>", 11, prefix + ": d", {kk, 123, "2.15", ""}},
      {"<name></name><num>1</num><v>1</v><d>1</d>", 11, prefix + ": name empty", {}},
      {"<r><name>" + kk + "</name><num>1</num><v>1</v><d>1</d></r>", 11, prefix + ": name", {}},
      {"<name>" + kk + "</name><num>1", 11, prefix, {}},
      {"<name>" + kk + "</name><v>1</v>", 11, prefix + ": num", {kk, 0, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InfoText(c.text);
    DeviceIdentity id;
    EXPECT_EQ(ReadDeviceIdentity(&id, link), c.code == 0 ? 1 : 0);
    EXPECT_EQ(link.LinkErrorCode, c.code);
    EXPECT_EQ(link.LinkErrorText, c.error_text);
    EXPECT_EQ(id.name, c.expect.name);
    EXPECT_EQ(id.num, c.expect.num);
    EXPECT_EQ(id.v, c.expect.v);
    EXPECT_EQ(id.d, c.expect.d);
  }
}

// One data byte, or reply code 0x89 instead of 0x88, is bad data: code 11 with no text.
TEST_F(IdentityTest, ShortOrForeignInfoReplyIsBadData) {
  char text[kReplyBufferSize];
  peer.Reply(0x08, Packet(0x88, {'x'}));
  EXPECT_EQ(ReadDeviceInfoText(link, text), 0);
  EXPECT_EQ(link.LinkErrorCode, 11);
  EXPECT_TRUE(link.LinkErrorText.empty());
  peer.Reply(0x08, Packet(0x89, {'x', 'y'}));
  EXPECT_EQ(ReadDeviceInfoText(link, text), 0);
  EXPECT_EQ(link.LinkErrorCode, 11);
}

}  // namespace
}  // namespace vn
