// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The packet trace: one line per attempt with the request, the reply and the round-trip time
// on the simulated clock; password bodies hidden; nothing written while it is off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/commands/commands.h"
#include "driver/core/errors.h"
#include "driver/link/link.h"
#include "driver/link/trace.h"
#include "cp1251.h"
#include "tests/support/scripted_register.h"

namespace vn {
namespace {

using test::Packet;

// Each Write call becomes one element, trailing newline included, so a test can compare whole
// lines and count attempts by the vector's size.
struct CollectedTrace : link::PacketTrace {
  void Write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

class TraceTest : public ::testing::Test {
 protected:
  // The scripted peer is attached at COM3 before port 3 is opened on the link. SetTrace hands back
  // the trace installed before, which is kept in previous.
  void SetUp() override {
    sim.ports.Attach("COM3", &peer);
    ASSERT_EQ(OpenPort(link.Port.get(), 3, 115200), 1);
    previous = link::SetTrace(&trace);
  }
  // The collector is a fixture member, so the trace that was there before goes back in place
  // before the fixture is destroyed; otherwise the installed trace would point at a dead object.
  void TearDown() override { link::SetTrace(previous); }

  sim::SimPlatform sim;
  test::ScriptedRegister peer;
  LinkState link;
  CollectedTrace trace;
  link::PacketTrace* previous = nullptr;
  uint8_t reply[512] = {};
};

TEST_F(TraceTest, EachAttemptIsOneLineWithBothPacketsAndTheRoundTrip) {
  // The peer answers after a delay of 2000, and that delay is the round trip the line reports as
  // "2000 us". "1/10" marks the first of the ten attempts Exchange was allowed; an answer ends the
  // call after it.
  peer.Reply(0x20, Packet(0xAF, {0x00}), 2000);
  ASSERT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 1);
  ASSERT_EQ(trace.lines.size(), 1u);
  EXPECT_EQ(trace.lines[0],
            "2013-06-14 19:23:00.007 1/10 > 02 03 00 20 DA < 02 04 00 AF 00 4A 2000 us ok  get_state → 0xAF готова\n");
}

TEST_F(TraceTest, UnansweredAttemptsShowNoReplyAndTheirWholeBudget) {
  // Nothing is scripted, so both attempts wait out their whole 300 ms budget. Each line shows "<
  // -" for the missing reply and 300000 us, and the two timestamps lie 300 ms apart (.305, .605).
  ASSERT_EQ(Exchange(link, 0x20, nullptr, 0, 2, reply, sizeof reply, 300), 0);
  ASSERT_EQ(trace.lines.size(), 2u);
  EXPECT_EQ(trace.lines[0],
            "2013-06-14 19:23:00.305 1/2 > 02 03 00 20 DA < - 300000 us failed  get_state → нет ответа\n");
  EXPECT_EQ(trace.lines[1],
            "2013-06-14 19:23:00.605 2/2 > 02 03 00 20 DA < - 300000 us failed  get_state → нет ответа\n");
}

// Each 17-byte body is reported as a count, while the length byte still gives the size. That byte
// is 0x03 with no body, 0x05 with two bytes and 0x14 (20) with these 17, so it is always the body
// size plus three.
TEST_F(TraceTest, PasswordBodiesShowOnlyTheirLength) {
  const std::string body = "<psw>secret</psw>";
  const uint8_t commands[] = {0x31, 0x36, 0x37, 0x44};  // strat_cash_mode, close_wday, print_report_x,
                                                        // open_money_box
  for (uint8_t command : commands) {
    SCOPED_TRACE(int(command));
    // The collector keeps lines across loop iterations, so it is cleared to make the size check
    // count only this command's attempt.
    trace.lines.clear();
    peer.Reply(command, Packet(0xE1, {0}));
    ASSERT_EQ(
        Exchange(link, command, reinterpret_cast<const uint8_t*>(body.data()), body.size(), 1, reply, sizeof reply, -1),
        1);
    ASSERT_EQ(trace.lines.size(), 1u);
    char header[64];
    std::snprintf(header, sizeof header, "> 02 14 00 %02X <17 bytes hidden> <", command);
    EXPECT_NE(trace.lines[0].find(header), std::string::npos) << trace.lines[0];
    // Part of the password as hex bytes must be absent; its presence would mean the body was
    // written out.
    EXPECT_EQ(trace.lines[0].find("73 65 63"), std::string::npos) << trace.lines[0];  // "sec"
  }
}

TEST_F(TraceTest, OtherBodiesAreShownWhole) {
  const uint8_t body[] = {0x01, 0x02};
  peer.Reply(0x42, Packet(0xC2));
  ASSERT_EQ(Exchange(link, 0x42, body, sizeof body, 1, reply, sizeof reply, -1), 1);
  ASSERT_EQ(trace.lines.size(), 1u);
  // The two body bytes appear whole between the command byte and the checksum.
  EXPECT_NE(trace.lines[0].find("> 02 05 00 42 01 02 B3 <"), std::string::npos) << trace.lines[0];
}

// What a service engineer reads after the bytes: the command, a text body in UTF-8, the reply's meaning.
TEST_F(TraceTest, EachLineNamesTheCommandAndWhatTheReplyMeans) {
  // Bodies go out as raw bytes. The sale text is CP1251 with a trailing NUL, yet the reading shows
  // it as UTF-8 inside «» and without the NUL.
  auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const std::string sale = "<sale><name>Хлеб</name></sale>"_cp.str() + '\0';
  // A status text is added only when the reply code is the command's own: 0xE3 to send_info_check
  // gets one, 0xE4 just the number. reset_check has no table and shows "(выполнено)" for 0, 0xFF
  // reads as a refusal, an unknown command appears as its hex number, and close_wday's password
  // body is left out.
  struct Case {
    uint8_t command;
    std::vector<uint8_t> body, reply;
    std::string reading;
  } cases[] = {
      {0x20, {}, Packet(0xA3), "get_state → 0xA3 чек подготовлен"},
      {0x21, text(sale), Packet(0xF1, {0}),
       "send_goods «<sale><name>Хлеб</name></sale>» → 0xF1 статус 0: Операция выполнена без ошибок"},
      {0x21, text(sale), Packet(0xF1, {7}), "send_goods «<sale><name>Хлеб</name></sale>» → 0xF1 статус 7"},
      {0x33, text("<x/>"), Packet(0xE3, {4}),
       "send_info_check «<x/>» → 0xE3 статус 4: Недостаточно наличных для оплаты чека"},
      {0x33, text("<x/>"), Packet(0xE4, {4}), "send_info_check «<x/>» → 0xE4 статус 4"},  // not its reply code
      {0x03, {}, Packet(0x83, {0}), "reset_check → 0x83 статус 0 (выполнено)"},           // no status table
      {0x21, text(sale), Packet(0xFF), "send_goods «<sale><name>Хлеб</name></sale>» → 0xFF отказ"},
      {0x06, {}, Packet(0x86, {5}), "get_errors → 0x86 ошибка оборудования 5"},
      {0x08,
       {},
       Packet(0x88, text("<name>"_cp.str() + "НОРДА-02МК"_cp.str() + "</name>")),
       "read_device_info → 0x88 «<name>НОРДА-02МК</name>»"},
      {0x36, text("<psw>secret</psw>"), Packet(0xE6, {3}), "close_wday → 0xE6 статус 3: Пароль админа не корректен"},
      {0x07, text("печать чека     "_cp.str()), Packet(0x87), "show_display → 0x87"},
      {0x42, {}, Packet(0xC2), "command 0x42 → 0xC2"},
  };
  for (const Case& c : cases) {
    trace.lines.clear();
    peer.Reply(c.command, c.reply);
    ASSERT_EQ(Exchange(link, c.command, c.body.data(), c.body.size(), 1, reply, sizeof reply, -1), 1);
    ASSERT_EQ(trace.lines.size(), 1u);
    const std::string& line = trace.lines[0];
    // The reading is everything after the five-character " ok  " marker; the byte dump before it
    // is checked by the other tests.
    EXPECT_EQ(line.substr(line.find(" ok  ") + 5), c.reading + "\n") << line;
  }
}

// The text after a status byte is the one the command's own judging reports.
TEST_F(TraceTest, AStatusTextIsTheOutcomeTheCommandReports) {
  // Each case runs the real command function, so the link's LinkErrorCode is set by that command's
  // own judging of the status byte, and the trace must give the same text.
  struct Case {
    uint8_t command, reply_code, status;
    int (*run)(LinkState&);
  } cases[] = {
      {0x33, 0xE3, 2, [](LinkState& l) { return send_info_check(l, "<x/>"); }},
      {0x34, 0xE4, 3, [](LinkState& l) { return add_sum(l, "<x/>"); }},
      {0x37, 0xE7, 4, [](LinkState& l) { return print_report_x(l, "30", 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.command));
    trace.lines.clear();
    peer.Reply(c.command, Packet(c.reply_code, {c.status}));
    // The command's result is not checked; only the traced line and the error code left on the
    // link matter here.
    c.run(link);
    ASSERT_EQ(trace.lines.size(), 1u);
    const std::string expected =
        "статус " + std::to_string(c.status) + ": " + cp1251::ToUtf8(LinkErrorText(link.LinkErrorCode)) + "\n";
    // A nonzero code makes sure the compared text is a failure's.
    EXPECT_NE(link.LinkErrorCode, 0);
    EXPECT_EQ(trace.lines[0].substr(trace.lines[0].size() - expected.size()), expected) << trace.lines[0];
  }
}

TEST_F(TraceTest, OffWritesNothing) {
  // Tracing is switched off inside the test; TearDown still puts the earlier trace back.
  link::SetTrace(nullptr);
  peer.Reply(0x20, Packet(0xAF, {0x00}));
  ASSERT_EQ(Exchange(link, 0x20, nullptr, 0, 10, reply, sizeof reply, -1), 1);
  EXPECT_TRUE(trace.lines.empty());
  // TraceFor gives no trace for a null name or an empty one.
  EXPECT_EQ(link::TraceFor(nullptr), nullptr);
  EXPECT_EQ(link::TraceFor(""), nullptr);
}

TEST_F(TraceTest, AFileNamedByTheVariableIsAppendedTo) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vellnorda_trace_test.txt";
  // The file is removed first so that text from an earlier run cannot come before the two lines.
  std::filesystem::remove(file);
  {
    // The returned object owns the file. Leaving the block destroys it, so both lines are in the
    // file before it is read back.
    auto to_file = link::TraceFor(file.c_str());
    ASSERT_NE(to_file, nullptr);
    to_file->Write("first\n");
    to_file->Write("second\n");
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first\nsecond\n");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vn
