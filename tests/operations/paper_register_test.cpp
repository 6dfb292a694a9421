// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The document record's verdicts against a second register written from the protocol alone
// (tests/support/paper_register.h), not the project's emulator: the same outcomes, so they do not
// rest on one register program.
#include <functional>

#include "driver/interface/decorated.h"
#include "tests/support/model_register.h"
#include "tests/support/paper_register.h"

extern "C" int VellNordaLastDocument(int* outcome, int* shiftNumber, int* checkCount);

namespace vn::test {
namespace {

using Printed = PaperRegister::Printed;

class PaperRegisterTest : public ModelRegisterTest {
 public:
  void Sale() {
    Driver().sales = {};
    Add("Хлеб"_cp, 4590, 2000);
    Add("Молоко"_cp, 8900, 1000, 2);
    Driver().sales.Cash = 20000;
  }

 protected:
  void SetUp() override {
    sim_.ports.Attach("COM1", &paper_);
    ModelRegisterTest::SetUp();
  }
  int Outcome() {
    int outcome = 0;
    EXPECT_EQ(VellNordaLastDocument(&outcome, nullptr, nullptr), 1);
    return outcome;
  }
  // The register takes the command and is then gone until the host's next call.
  int Unknown(const std::function<int()>& attempt) {
    paper_.mute_after_commit = true;
    const int result = attempt();
    paper_.mute = false;
    return result;
  }

  PaperRegister paper_{[this] { return sim_.clock.Now(); }};
};

TEST_F(PaperRegisterTest, TheRecordsVerdictsAgreeWithAnotherRegister) {
  struct Row {
    const char* name;
    std::function<void(PaperRegisterTest&)> between;  // after the unknown outcome
    int retry;                                        // the identical CheckPrint: result
    int checks;                                       // on the tape in all
  };
  const std::vector<Row> rows = {
      {"the retry of a check that printed", [](PaperRegisterTest&) {}, 1, 1},
      {"the next customer's identical sale after the count was read and the buffer cleared",
       [](PaperRegisterTest& t) {
         int n = 0;
         ASSERT_EQ(GetCheckCount(&n), 1);
         cbClearSales();
         t.Sale();
       },
       1, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int before = paper_.Count(Printed::kCheck);
    Sale();
    EXPECT_EQ(Unknown([] { return CheckPrint(); }), 0);
    EXPECT_EQ(Outcome(), LastDocument::kUnknown);
    EXPECT_NE(Utf8(GetErrorMsg()).find("мог быть напечатан"), std::string::npos) << Utf8(GetErrorMsg());
    r.between(*this);
    EXPECT_EQ(CheckPrint(), r.retry) << ErrorText();
    EXPECT_EQ(paper_.Count(Printed::kCheck) - before, r.checks);
    EXPECT_EQ(Outcome(), LastDocument::kPrinted);
    int n = 0;
    ASSERT_EQ(GetCheckCount(&n), 1);
    cbClearSales();
  }

  // A count at the top of its range wraps to 0.
  paper_.checks = 4294967295u;
  Sale();
  EXPECT_EQ(Unknown([] { return CheckPrint(); }), 0);
  const int print_commands = paper_.Heard(0x23);
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(paper_.checks, 0u);
  EXPECT_EQ(Outcome(), LastDocument::kPrinted);
  EXPECT_EQ(paper_.Heard(0x23), print_commands) << "settled, not printed again";
  EXPECT_EQ(paper_.Count(Printed::kCheck), 4);

  // A deposit whose answer was lost, retried: one deposit on the tape.
  const int deposits = paper_.Count(Printed::kDeposit);
  const int64_t drawer = paper_.drawer;
  EXPECT_EQ(Unknown([] { return CashInOut(15000); }), 0);
  EXPECT_EQ(CashInOut(15000), 1) << ErrorText();
  EXPECT_EQ(paper_.Count(Printed::kDeposit) - deposits, 1);
  EXPECT_EQ(paper_.drawer - drawer, 15000);

  // A print command the register never heard: the retry prints the check, once.
  Sale();
  paper_.drop_next_commit = true;
  EXPECT_EQ(CheckPrint(), 0);
  paper_.mute = false;
  EXPECT_EQ(Outcome(), LastDocument::kUnknown);
  EXPECT_EQ(paper_.Count(Printed::kCheck), 4);
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(paper_.Count(Printed::kCheck), 5) << "printed once";
}

}  // namespace
}  // namespace vn::test
