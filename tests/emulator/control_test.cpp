// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Control lines of the running register: operator keys, faults and settings.
#include <gtest/gtest.h>

#include "cp1251.h"
#include "emulator/control.h"
#include "tests/emulator/wire.h"

namespace vn::emu::test {
namespace {

// Pairs one control line with the exact bytes the model then sends back for a get_state request
// (0x20), so each line's effect is checked on the wire.
struct LineCase {
  std::string line;
  Bytes get_state_reply;  // what the next get_state gets
};

// Each line runs on a fresh model, and an empty error string means the line was accepted. The
// bad-checksum and WrongStart replies are the ready reply with one byte changed. A fault aimed at
// command 6 leaves get_state untouched, and an empty line changes nothing.
TEST(EmulatorControl, FaultLinesShapeTheNextReply) {
  const LineCase cases[] = {
      {"fault bad-checksum", {0x02, 0x03, 0x00, 0xAF, 0xB4}},
      {"fault WrongStart command=0x20", {0x03, 0x03, 0x00, 0xAF, 0x4B}},
      {"fault reply_code value=0xA3", Packet(0xA3)},
      {"fault status value=7 count=1", Packet(0xAF, "\x07")},
      {"fault noreply command=6", Packet(0xAF)},  // another command's fault
      {"fault xml-text text=<nr>3</nr> and more", Packet(0xAF, "<nr>3</nr> and more")},
      {"", Packet(0xAF)},
  };
  for (const LineCase& c : cases) {
    Model m;
    EXPECT_EQ(RunControlLine(m, c.line).error, "") << c.line;
    EXPECT_EQ(Send(m, Packet(0x20)), c.get_state_reply) << c.line;
  }
}

TEST(EmulatorControl, BadLinesAreReportedAndChangeNothing) {
  // Each line is an unknown kind or word, a parameter without a value, or a value that does not
  // parse. None may quit or leave a fault behind, so get_state still gets the plain ready reply.
  for (const char* line : {"fault nosuchkind", "fault delay ms", "fault delay ms=abc", "fault delay speed=3",
                           "set clock-offset soon", "set pace quickly", "set colour 3", "dance"}) {
    Model m;
    const ControlResult r = RunControlLine(m, line);
    EXPECT_FALSE(r.error.empty()) << line;
    EXPECT_FALSE(r.quit) << line;
    EXPECT_EQ(Send(m, Packet(0x20)), Packet(0xAF)) << line;
  }
}

TEST(EmulatorControl, KeysSettingsAndQuit) {
  Model m;
  // Command 0x09 with data 1 starts the operator wait. The keys fc, 1, bb then confirm it, which
  // shows as state 0xA1.
  Send(m, Packet(0x09, "\x01"));
  for (const char* key : {"fc", "1", "bb"}) RunControlLine(m, key);
  EXPECT_EQ(m.state(), 0xA1);

  RunControlLine(m, "set model-name НОРДА-02М");
  EXPECT_EQ(m.settings().name, "НОРДА-02М"_cp.str());
  RunControlLine(m, "set clock-offset -300");
  EXPECT_EQ(m.settings().clock_offset_s, -300);
  // "bytes" turns on both wire and byte pacing; "1" keeps wire pacing but clears byte pacing; "0"
  // clears both, whatever was set before.
  RunControlLine(m, "set pace bytes");
  EXPECT_TRUE(m.settings().pace_wire && m.settings().pace_bytes);
  RunControlLine(m, "set pace 1");
  EXPECT_TRUE(m.settings().pace_wire && !m.settings().pace_bytes);
  RunControlLine(m, "set pace bytes");
  RunControlLine(m, "set pace 0");
  EXPECT_FALSE(m.settings().pace_wire || m.settings().pace_bytes);
  // The hardware error set here comes back as the status byte of the next get_errors reply (0x06
  // answered with 0x86).
  RunControlLine(m, "set hardware-error 4");
  EXPECT_EQ(Send(m, Packet(0x06)), Packet(0x86, "\x04"));
  EXPECT_TRUE(RunControlLine(m, "quit").quit);
}

// The program's control input: lines split across reads, and a line without end that would
// grow without bound is dropped whole with one error while the next line still works.
TEST(EmulatorControlInput, LinesAreCappedAndSplitAcrossReads) {
  Model m;
  ControlInput input(m);
  std::vector<std::string> errors;
  auto report = [&](const std::string& e) { errors.push_back(e); };

  // Feed returns true only once a quit line has run. A line split over two reads runs only when
  // its newline arrives.
  EXPECT_FALSE(input.Feed("set clock-", 10, report));
  EXPECT_FALSE(input.Feed("offset 60\n", 10, report));
  EXPECT_EQ(m.settings().clock_offset_s, 60);

  const std::string chunk(1 << 16, 'x');
  // 64 chunks of 65536 bytes each. The buffer stays at or under kMaxLine, and the whole run-on
  // line gets only one error.
  for (int i = 0; i < 64; ++i) input.Feed(chunk.data(), chunk.size(), report);  // 4 MiB, no line end
  EXPECT_LE(input.pending(), ControlInput::kMaxLine);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("longer than"), std::string::npos);
  // "xxx\n" ends the overlong line, which is thrown away rather than run. The next two lines run
  // normally, and quit makes Feed return true.
  const std::string rest = "xxx\nset clock-offset 120\nquit\n";
  EXPECT_TRUE(input.Feed(rest.data(), rest.size(), report));
  EXPECT_EQ(m.settings().clock_offset_s, 120);
  EXPECT_EQ(errors.size(), 1u) << "the overlong line is not run";
}

}  // namespace
}  // namespace vn::emu::test
