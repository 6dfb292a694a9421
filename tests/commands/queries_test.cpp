// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The device information queries against the register emulator, and host text that tries to
// break out of its CDATA section.
#include <cfenv>
#include <string>

#include "VellNorda02MK.h"
#include "driver/commands/check_data.h"
#include "driver/commands/commands.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/interface/decorated.h"
#include "cp1251.h"
#include "emulator/inprocess.h"
#include "tests/support/scripted_register.h"

namespace vn::test {
namespace {

using emu::Fault;
using emu::FaultKind;

// Each test installs the simulated platform, attaches the in-process emulator to COM2, opens port
// 2 on Driver()'s link and clears its error; the destructor closes that port again.
class EmulatedRegisterTest : public ::testing::Test {
 protected:
  // Accepts every append and writes nothing, so nothing the driver appends reaches a file.
  class NoFiles : public platform::Files {
   public:
    bool Append(const std::string&, const std::string&) override { return true; }
  };

  EmulatedRegisterTest() {
    // Set before Install so the installed platform already has it.
    sim.platform.files = &files;
    platform::Install(&sim.platform);
    kkm.Attach(sim, "COM2");
    OpenPort(Driver().link.Port.get(), 2, 115200);
    SetError(Driver(), 0, {});
  }
  ~EmulatedRegisterTest() override { Driver().link.Port->Close(); }

  emu::Model& model() { return kkm.model(); }
  // No answer to any of the attempts of the next request with this command code.
  void Silence(int command) { model().Inject(Fault{FaultKind::NoReply, command, 10}); }
  // Counts the requests the emulator model has received, which the tests use to prove when nothing
  // was asked.
  std::size_t Requests() const { return kkm.model().received().size(); }

  sim::SimPlatform sim;
  NoFiles files;
  emu::InProcessRegister kkm;
};

// The emulator reports number 123; when the 0x08 request goes unanswered the call returns 0,
// leaves the out value alone and sets error code 2.
TEST_F(EmulatedRegisterTest, RegisterNumber) {
  int number = -1;
  EXPECT_EQ(GetKKMNum(&number), 1);
  EXPECT_EQ(number, 123);
  EXPECT_EQ(Requests(), 1u);

  Silence(0x08);
  number = -1;
  EXPECT_EQ(GetKKMNum(&number), 0);
  EXPECT_EQ(number, -1) << "nothing is written on failure";
  EXPECT_EQ(GetErrorCode(), 2);
}

TEST_F(EmulatedRegisterTest, VersionNumber) {
  struct Row {
    std::string version;
    int result;
    int error;
  };
  // The version is read as a decimal, scaled by 100 and cut to an integer: "1.23" gives 123, "1"
  // gives 100, "2.05" gives 204 rather than 205, and "2.15.7" stops at its second point. A leading
  // blank is allowed; a comma, letters or "1e12" are refused with error 2.
  const std::vector<Row> rows = {
      {"1.23", 123, 0}, {"2.05", 204, 0}, {"1", 100, 0},  {"2.15.7", 215, 0},
      {"x1", 0, 2},     {"1,5", 0, 2},    {"1e12", 0, 2}, {" 3.5", 350, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    model().settings().version = row.version;
    EXPECT_EQ(GetKKMVers(), row.result);
    EXPECT_EQ(GetErrorCode(), row.error);
  }
  Silence(0x08);
  EXPECT_EQ(GetKKMVers(), 0);
  EXPECT_EQ(GetErrorCode(), 2);
}

// Under a Delphi host's FPU settings (invalid operation, divide by zero and overflow trap): a
// version beyond any double or beyond the result is refused, not read into a trap.
TEST_F(EmulatedRegisterTest, HugeVersionNumbersWithFloatingPointExceptionsUnmasked) {
  // Only "2.05" is accepted; "1e400", "1e308", "-1e308" and "nan" return 0 with error 2 while the
  // traps are on.
  for (const char* version : {"1e400", "1e308", "-1e308", "nan", "2.05"}) {
    SCOPED_TRACE(version);
    model().settings().version = version;
    // Traps are on only around the call and off again before any expectation runs.
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const int result = GetKKMVers();
    fedisableexcept(FE_ALL_EXCEPT);
    const bool sound = std::string(version) == "2.05";
    EXPECT_EQ(result, sound ? 204 : 0);
    EXPECT_EQ(GetErrorCode(), sound ? 0 : 2);
  }
}

TEST_F(EmulatedRegisterTest, ShiftNumberUnderBothNames) {
  model().mutable_shift().number = 42;
  int a = 0, b = 0;
  EXPECT_EQ(GetSmenaNum(&a), 1);
  EXPECT_EQ(GetKLNum(&b), 1);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(b, 42);
  // Each name sends its own request, two in all.
  EXPECT_EQ(Requests(), 2u);
  EXPECT_EQ(&GetKLNum, &GetSmenaNum) << "one entry, two names";
}

TEST_F(EmulatedRegisterTest, ShiftStatusClearsAnEarlierError) {
  for (bool open : {false, true}) {
    model().mutable_shift().open = open;
    SetError(Driver(), 17, {});
    int status = -1;
    // A successful read sets the error to 0 even after SetError put 17 there; an open shift gives
    // 1, a closed one 0.
    EXPECT_EQ(GetSmenaStatus(&status), 1);
    EXPECT_EQ(status, open ? 1 : 0);
    EXPECT_EQ(GetErrorCode(), 0);
  }
  Silence(0x10);
  int status = -1;
  EXPECT_EQ(GetSmenaStatus(&status), 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(GetErrorCode(), 2);
}

// 123456 in the drawer comes back as 1234.56. On failure neither call touches the error:
// GetCheckCount leaves 0 and GetCashSum leaves 17, and cash keeps its earlier value.
TEST_F(EmulatedRegisterTest, CheckCountAndCashLeaveTheErrorState) {
  model().mutable_shift().checks = 5;
  model().set_cash_in_drawer(123456);
  int count = 0;
  double cash = 0;
  EXPECT_EQ(GetCheckCount(&count), 1);
  EXPECT_EQ(VN_DECORATED(GetCashSum)(0, &cash), 1);
  EXPECT_EQ(count, 5);
  EXPECT_DOUBLE_EQ(cash, 1234.56);

  SetError(Driver(), 0, {});
  Silence(0x10);
  EXPECT_EQ(GetCheckCount(&count), 0);
  EXPECT_EQ(GetErrorCode(), 0);
  SetError(Driver(), 17, {});
  // Makes the 0x10 reply carry only <nw>1</nw>, which the cash read can't decode.
  model().Inject(Fault{FaultKind::XmlText, 0x10, 1, 0, 0, "<nw>1</nw>"});
  EXPECT_EQ(VN_DECORATED(GetCashSum)(0, &cash), 0);
  EXPECT_EQ(GetErrorCode(), 17);
  EXPECT_DOUBLE_EQ(cash, 1234.56);
}

// Each call with a null out pointer returns 0 before any request is made.
TEST_F(EmulatedRegisterTest, NullOutputPointersAskNothing) {
  EXPECT_EQ(GetKKMNum(nullptr), 0);
  EXPECT_EQ(GetSmenaNum(nullptr), 0);
  EXPECT_EQ(GetSmenaStatus(nullptr), 0);
  EXPECT_EQ(GetCheckCount(nullptr), 0);
  EXPECT_EQ(VN_DECORATED(GetCashSum)(0, nullptr), 0);
  EXPECT_EQ(Requests(), 0u);
}

// A name holding "]]>" and a header starting with it arrive at the emulator unchanged, so neither
// closes the CDATA section it travels in, and the header stays out of the footer.
TEST_F(EmulatedRegisterTest, ACdataEndInHostTextArrivesAsText) {
  LinkState& link = Driver().link;
  const std::string name = "a]]><s>5</s><n>b";
  // The check is opened and reset before the purchase, payment and header go out, the order these
  // commands run in here.
  ASSERT_EQ(start_request(link), 1);
  ASSERT_EQ(reset_check(link), 1);
  Purchase p;
  p.Section = 1;
  p.Price = 100;
  p.Quantity = 1000;
  p.Name = name;
  ASSERT_EQ(SendPurchase(link, p), 1) << link.LinkErrorCode;
  EXPECT_EQ(model().check().pending_purchase.name, name);
  EXPECT_EQ(model().check().pending_purchase.section, 1);
  ASSERT_EQ(confirm_goods(link), 1);
  ASSERT_EQ(SendPayment(100, 0, link, 0), 1) << link.LinkErrorCode;
  ASSERT_EQ(SendHeader("]]><after>x</after>", link), 1) << link.LinkErrorCode;
  EXPECT_EQ(model().check().header, "]]><after>x</after>");
  EXPECT_EQ(model().check().footer, "");
}

}  // namespace
}  // namespace vn::test
