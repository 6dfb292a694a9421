// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Decoding the XML replies of the shift state and the check state.
#include <cfenv>
#include <clocale>
#include <limits>
#include <locale>

#include "driver/commands/replies.h"
#include "cp1251.h"
#include "tests/support/scripted_register.h"

namespace vn::test {
namespace {

class ReplyTest : public ScriptedRegisterTest {};

// The expected fields run in the order open, number, check count, sum and cash, the last two in
// kopecks.
TEST_F(ReplyTest, ShiftStates) {
  struct Row {
    const char* what;
    std::string text;
    int link_code;
    std::string link_text;
    ShiftState expected{};  // compared only on success
  };
  const std::string xml = "Ошибка при декодировании xml"_cp.str();
  // Fields may come in any order among other elements and blanks; st is one character, 3 open and
  // 0 closed, and any other value or length fails with its own text. Amounts become kopecks: 5.5
  // gives 550, 1234.56 gives 123456. Numbers must fill their element with no blanks or commas; a
  // missing field or a root element fails with 11 and no text, and malformed XML gives the bare
  // prefix.
  const std::vector<Row> rows = {
      {"all fields", "<nw>12</nw><st>3</st><ch>5</ch><sum>5.5</sum><cash>2.25</cash>", 0, "", {true, 12, 5, 550, 225}},
      {"another order",
       "<cash>2.25</cash><ch>5</ch><sum>5.5</sum><st>3</st><nw>12</nw>",
       0,
       "",
       {true, 12, 5, 550, 225}},
      {"closed, extra elements, blanks between",
       "<x>1</x> <nw>1</nw>\n<st>0</st><ch>0</ch><sum>0</sum><cash>1234.56</cash>",
       0,
       "",
       {false, 1, 0, 0, 123456}},
      {"0.285 is just below 28.5 kopecks",
       "<nw>1</nw><st>3</st><ch>0</ch><sum>0</sum><cash>0.285</cash>",
       0,
       "",
       {true, 1, 0, 0, 28}},
      {"0.295", "<nw>1</nw><st>3</st><ch>0</ch><sum>0</sum><cash>0.295</cash>", 0, "", {true, 1, 0, 0, 30}},
      {"st 1", "<nw>1</nw><st>1</st><ch>0</ch><sum>0</sum><cash>0</cash>", 11, xml + ": st value"},
      {"st 03", "<nw>1</nw><st>03</st><ch>0</ch><sum>0</sum><cash>0</cash>", 11, xml + ": st size"},
      {"empty st", "<nw>1</nw><st></st><ch>0</ch><sum>0</sum><cash>0</cash>", 11, xml + ": st size"},
      {"no st", "<nw>1</nw><ch>0</ch><sum>0</sum><cash>0</cash>", 11, ""},
      {"nw with a leading blank", "<nw> 12</nw><st>3</st><ch>0</ch><sum>0</sum><cash>0</cash>", 11, ""},
      {"nw beyond 32 bits", "<nw>4294967296</nw><st>3</st><ch>0</ch><sum>0</sum><cash>0</cash>", 11, ""},
      {"ch not a number", "<nw>1</nw><st>3</st><ch>5x</ch><sum>0</sum><cash>0</cash>", 11, ""},
      {"sum with a comma", "<nw>1</nw><st>3</st><ch>0</ch><sum>5,5</sum><cash>0</cash>", 11, ""},
      {"cash with a trailing blank", "<nw>1</nw><st>3</st><ch>0</ch><sum>0</sum><cash>1.5 </cash>", 11, ""},
      {"cash too large for kopecks", "<nw>1</nw><st>3</st><ch>0</ch><sum>0</sum><cash>1e12</cash>", 11, ""},
      {"cash not a number", "<nw>1</nw><st>3</st><ch>0</ch><sum>0</sum><cash>nan</cash>", 11, ""},
      {"no cash", "<nw>1</nw><st>3</st><ch>0</ch><sum>0</sum>", 11, ""},
      {"not well-formed", "<nw>1</nw><st>3</st", 11, xml},
      {"wrapped in a root element", "<r><nw>1</nw><st>3</st><ch>0</ch><sum>0</sum><cash>0</cash></r>", 11, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kkm.script = {Packet(0x90, row.text)};
    ShiftState shift;
    // 1 only when the row expects no link error.
    EXPECT_EQ(ReadShiftState(link, &shift), row.link_code == 0 ? 1 : 0);
    EXPECT_EQ(link.LinkErrorCode, row.link_code);
    EXPECT_EQ(link.LinkErrorText, row.link_text);
    if (row.link_code == 0) {
      EXPECT_EQ(shift.ShiftOpen, row.expected.ShiftOpen);
      EXPECT_EQ(shift.ShiftNumber, row.expected.ShiftNumber);
      EXPECT_EQ(shift.CheckCount, row.expected.CheckCount);
      EXPECT_EQ(shift.ShiftSum, row.expected.ShiftSum);
      EXPECT_EQ(shift.CashSum, row.expected.CashSum);
    }
    // Every row asks with a bare 0x10 request, whatever the reply.
    EXPECT_EQ(kkm.requests.back(), Packet(0x10));
  }
}

// Decoding stops at the first bad field; nw and st, read before ch, keep what they got.
TEST_F(ReplyTest, FieldsDecodedBeforeAFailureKeepTheirValues) {
  kkm.script = {Packet(0x90, "<nw>7</nw><st>3</st><ch>x</ch>")};
  ShiftState shift;
  EXPECT_EQ(ReadShiftState(link, &shift), 0);
  EXPECT_EQ(shift.ShiftNumber, 7u);
  EXPECT_TRUE(shift.ShiftOpen);
}

// The C and C++ global locales both switch to a comma-decimal one and are restored right after the
// call, before any expectation, so a failure can't leave them changed; the test is skipped where
// that locale is missing.
TEST_F(ReplyTest, DecimalsAreReadWithAPointUnderACommaDecimalLocale) {
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.utf8")) GTEST_SKIP() << "no Russian locale on this machine";
  const std::locale saved_cpp = std::locale::global(std::locale("ru_RU.utf8"));
  kkm.script = {Packet(0x90, "<nw>1</nw><st>3</st><ch>0</ch><sum>5.5</sum><cash>1234.56</cash>")};
  ShiftState shift;
  const int read = ReadShiftState(link, &shift);
  std::locale::global(saved_cpp);
  std::setlocale(LC_ALL, saved_c.c_str());
  EXPECT_EQ(read, 1);
  EXPECT_EQ(shift.ShiftSum, 550);
  EXPECT_EQ(shift.CashSum, 123456);
}

TEST_F(ReplyTest, CheckStates) {
  struct Row {
    const char* what;
    Bytes reply;
    int link_code;
    std::string link_text;
    uint8_t count;
  };
  const std::string prefix = "Ошибка при декодировании данных, полученных от ККМ в качестве ответа"_cp.str();
  // nr becomes a byte by adding digit values without checks: "300" keeps 300 mod 256 = 44, "1a"
  // gives 1 * 10 + ('a' - 48) = 59, and the 20-digit text ends at 255. Empty or missing nr and
  // malformed XML carry their own texts; one data byte or a 0x90 reply fails with no text.
  const std::vector<Row> rows = {
      {"3", Packet(0x91, "<nr>3</nr>"), 0, "", 3},
      {"300 keeps its low 8 bits", Packet(0x91, "<nr>300</nr>"), 0, "", 44},
      {"characters are not validated", Packet(0x91, "<nr>1a</nr>"), 0, "", uint8_t(10 + 'a' - 48)},
      {"a long text wraps without overflow", Packet(0x91, "<nr>99999999999999999999</nr>"), 0, "",
       uint8_t(0xFFFFFFFFu)},
      {"empty nr", Packet(0x91, "<nr></nr>"), 11, prefix + ": нет данных nr"_cp.str(), 0},
      {"no nr", Packet(0x91, "<n>3</n>"), 11, prefix + ": нет тега nr"_cp.str(), 0},
      {"not well-formed", Packet(0x91, "<nr>3</n>"), 11, prefix, 0},
      {"one data byte: not parsed", Packet(0x91, "<"), 11, "", 0},
      {"wrong reply code", Packet(0x90, "<nr>3</nr>"), 11, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kkm.script = {row.reply};
    CheckState check;
    // Preset so the failing rows show that PurchaseCount is set to 0 rather than left as it was.
    check.PurchaseCount = 99;
    EXPECT_EQ(ReadCheckState(&check, link), row.link_code == 0 ? 1 : 0);
    EXPECT_EQ(link.LinkErrorCode, row.link_code);
    EXPECT_EQ(link.LinkErrorText, row.link_text);
    EXPECT_EQ(check.PurchaseCount, row.count);
    EXPECT_EQ(kkm.requests.back(), Packet(0x11));
  }
}

// The driver decodes replies while a Delphi or Free Pascal host's FPU settings hold: invalid
// operation, divide by zero and overflow trap (SIGFPE here). Amounts no field holds are refused,
// not multiplied or compared into a trap.
TEST_F(ReplyTest, HugeAmountsAreRefusedWithFloatingPointExceptionsUnmasked) {
  // Each amount is tried in sum and in cash, and both are refused with code 11 instead of
  // trapping.
  for (const char* amount : {"1e308", "-1.7976931348623157e308", "1e300"}) {
    SCOPED_TRACE(amount);
    for (const std::string& text :
         {std::string("<nw>1</nw><st>3</st><ch>0</ch><sum>") + amount + "</sum><cash>0</cash>",
          std::string("<nw>1</nw><st>3</st><ch>0</ch><sum>0</sum><cash>") + amount + "</cash>"}) {
      kkm.script = {Packet(0x90, text)};
      ShiftState shift;
      feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
      const int read = ReadShiftState(link, &shift);
      fedisableexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(read, 0);
      EXPECT_EQ(link.LinkErrorCode, 11);
    }
  }
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  // ToKopecks saturates with the traps on: NaN gives 0, 1e308 gives INT32_MAX and minus infinity
  // INT32_MIN.
  const int32_t nan = ToKopecks(std::numeric_limits<double>::quiet_NaN()), huge = ToKopecks(1e308),
                low = ToKopecks(-std::numeric_limits<double>::infinity());
  fedisableexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(nan, 0);
  EXPECT_EQ(huge, 2147483647);
  EXPECT_EQ(low, -2147483647 - 1);
}

TEST(ToKopecks, HalvesRoundUpInDoublePrecision) {
  EXPECT_EQ(ToKopecks(0.285), 28);
  EXPECT_EQ(ToKopecks(0.295), 30);
  EXPECT_EQ(ToKopecks(-1.005), -100);
  EXPECT_EQ(ToKopecks(1e12), 2147483647) << "saturates instead of an undefined conversion";
}

}  // namespace
}  // namespace vn::test
