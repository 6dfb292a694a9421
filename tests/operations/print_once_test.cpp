// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// A document is printed once: the print command is not sent again after the register took it.
#include "tests/support/model_register.h"

namespace vn::test {
namespace {

constexpr uint8_t kPrintCheck = 0x23, kReportX = 0x37, kZReport = 0x36;

struct Row {
  const char* name;
  std::vector<Rule> rules;
  int copies;
  int result;              // of CheckPrintEx
  int print_commands;      // sent
  int checks, duplicates;  // on the tape
};

class PrintOnce : public ModelRegisterTest {};

TEST_F(PrintOnce, ThePrintCommandGoesOutAgainOnlyWhileTheCheckIsStillPrepared) {
  const std::vector<Row> rows = {
      {"reply lost: printed, not sent again", {Answer(kPrintCheck, 1, 1, emu::FaultKind::NoReply)}, 0, 1, 1, 1, 0},
      {"reply garbled: printed, not sent again",
       {Answer(kPrintCheck, 1, 1, emu::FaultKind::BadChecksum)},
       0,
       1,
       1,
       1,
       0},
      {"request lost: still prepared, sent again", {Lost(kPrintCheck, 1, 2)}, 0, 1, 3, 1, 0},
      // A duplicate leaves no counter: one whose answer was lost counts as printed and is never
      // sent twice (the check is on the tape either way).
      {"duplicate's reply lost: counted, not sent again",
       {Answer(kPrintCheck, 2, 1, emu::FaultKind::NoReply)},
       1,
       1,
       2,
       1,
       1},
      {"duplicate's request lost: not sent again", {Lost(kPrintCheck, 2, 1)}, 1, 1, 2, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int checks = model_.tape().Count(emu::DocKind::Check);
    const int duplicates = model_.tape().Count(emu::DocKind::Duplicate);
    Driver().sales = {};
    Add("A", 100, 1000);
    Arm(r.rules);
    EXPECT_EQ(CheckPrintEx(r.copies), r.result) << ErrorText();
    EXPECT_EQ(Sent(kPrintCheck), r.print_commands);
    EXPECT_EQ(model_.tape().Count(emu::DocKind::Check) - checks, r.checks);
    EXPECT_EQ(model_.tape().Count(emu::DocKind::Duplicate) - duplicates, r.duplicates);
  }
}

TEST_F(PrintOnce, AReportWhoseReplyIsLostIsNotPrintedTwice) {
  Add("A", 100, 1000);
  ASSERT_EQ(CheckPrint(), 1);  // a shift with a check, so that a Z report can run
  Arm({Answer(kReportX, 1, 1, emu::FaultKind::NoReply), Answer(kZReport, 1, 1, emu::FaultKind::NoReply)});
  EXPECT_EQ(PrintXReport("30", 1), 0);  // no counter tells: reported as possibly printed
  EXPECT_EQ(PrintZReport("30"), 1);     // the shift's counters show it closed
  EXPECT_EQ(Sent(kReportX), 1);
  EXPECT_EQ(Sent(kZReport), 1);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::XReport), 1);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::ZReport), 1);
}

}  // namespace
}  // namespace vn::test
