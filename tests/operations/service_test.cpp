// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The service commands.
#include <functional>

#include "driver/commands/commands.h"
#include "tests/support/model_register.h"

// The entry the library exports as "?KkmLock@@YGHXZ".
extern "C" int VN_STDCALL QKkmLock__YGHXZ(void);

namespace vn::test {
namespace {

namespace c = vn::cmd;

// The error text after a success; commands that name themselves put their name before it, as the
// "SetCasherPassword" and "OpenMoneyBox" rows show.
const std::string kDone = "\n (kkm: 0, Операция выполнена без ошибок)";
// The error text when the register never answers; the driver's own code is then 2, not the 8 shown
// inside the text.
const std::string kNoAnswer = "\n (kkm: 8, ККМ не отвечает)";

// One row: the exported call, the link rules armed before it, and the return value, ErrorCode and
// ErrorText expected after it.
struct ServiceCase {
  const char* name;
  int (*call)();
  std::vector<Rule> rules;
  int result;
  int code;
  std::string text;
};

class ServiceTest : public ModelRegisterTest, public ::testing::WithParamInterface<ServiceCase> {};

// After the call, the error state must match the row, and no row may raise the prepare event,
// whether it succeeded or failed.
TEST_P(ServiceTest, TurnsTheLinkOutcomeIntoTheErrorState) {
  const ServiceCase& s = GetParam();
  Arm(s.rules);

  EXPECT_EQ(s.call(), s.result);

  EXPECT_EQ(ErrorCode(), s.code);
  EXPECT_EQ(ErrorText(), s.text);
  EXPECT_TRUE(events_.prepare.empty());
}

// Each row's name becomes the suffix of its test name, so names must stay unique identifiers. A
// wrong cashier password maps the register's code 23 to the driver's code 93.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServiceTest,
    ::testing::Values(
        ServiceCase{"ClearIndicator", [] { return ClearIndicator(); }, {}, 1, 0, kDone},
        ServiceCase{
            "ClearIndicatorNoAnswer", [] { return ClearIndicator(); }, {Lost(c::kShowDisplay, 1, 5)}, 0, 2, kNoAnswer},
        ServiceCase{"ShowDisplay", [] { return VellNordaShowDisplay("Итого 91.80"_cp.c_str()); }, {}, 1, 0, kDone},
        ServiceCase{"ShowDisplayNoAnswer",
                    [] { return VellNordaShowDisplay("x"); },
                    {Lost(c::kShowDisplay, 1, 5)},
                    0,
                    2,
                    kNoAnswer},
        ServiceCase{"Lock", [] { return Lock(); }, {}, 1, 0, kDone},
        ServiceCase{"UnLockNoAnswer", [] { return UnLock(); }, {Lost(c::kSetLock)}, 0, 2, kNoAnswer},
        ServiceCase{"PrintStr", [] { return KKMPrintStr("Строка"); }, {}, 1, 0, kDone},
        ServiceCase{"PrintStrNoAnswer", [] { return KKMPrintStr("x"); }, {Lost(c::kPrintLine, 1, 1)}, 0, 2, kNoAnswer},
        ServiceCase{"CasherPassword", [] { return SetCasherPassword("1"); }, {}, 1, 0, "SetCasherPassword" + kDone},
        ServiceCase{"CasherPasswordWrong",
                    [] { return SetCasherPassword("2"); },
                    {},
                    0,
                    93,
                    "SetCasherPassword\n (kkm: 23, Пароль кассира не корректен)"},
        ServiceCase{"MoneyBox", [] { return OpenMoneyBox("1"); }, {}, 1, 0, "OpenMoneyBox" + kDone},
        ServiceCase{"MoneyBoxNoAnswer",
                    [] { return OpenMoneyBox("1"); },
                    {Lost(c::kOpenMoneyBox)},
                    0,
                    2,
                    "OpenMoneyBox" + kNoAnswer}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

using ServiceCommandsTest = ModelRegisterTest;

TEST_F(ServiceCommandsTest, ClearIndicatorSendsSixteenBlanks) {
  ClearIndicator();
  EXPECT_EQ(model_.received().back().data, std::vector<uint8_t>(16, ' '));
}

// Text shorter than 16 bytes is padded with blanks: 11 characters plus 5 blanks. Longer text is
// cut to its first 16 bytes, so 19 characters keep 16. Empty text and a null pointer both send 16
// blanks, and none of these writes a log entry or raises an error event.
TEST_F(ServiceCommandsTest, ShowDisplaySendsSixteenBytesOfTheText) {
  struct Row {
    const char* text;
    std::string field;
  };
  const std::string blanks(16, ' ');
  for (const Row& r : {Row{"Итого 91.80"_cp.c_str(), "Итого 91.80"_cp.str() + std::string(5, ' ')},
                       Row{"0123456789abcdefXYZ", "0123456789abcdef"}, Row{"0123456789abcdef", "0123456789abcdef"},
                       Row{"", blanks}, Row{nullptr, blanks}}) {
    SCOPED_TRACE(r.field);
    Arm({});
    EXPECT_EQ(VellNordaShowDisplay(r.text), 1);
    EXPECT_EQ(model_.received().back().data, std::vector<uint8_t>(r.field.begin(), r.field.end()));
    EXPECT_TRUE(LogUtf8().empty());
    EXPECT_TRUE(events_.errors.empty());
  }
}

// When all five attempts go unanswered, the display command is sent five times. The call then
// returns 0 and raises exactly one error event, carrying code 2, and no prepare event.
TEST_F(ServiceCommandsTest, ShowDisplayTriesFiveTimesAndRaisesTheErrorEventOnly) {
  Arm({Lost(c::kShowDisplay, 1, 5)});
  EXPECT_EQ(VellNordaShowDisplay("x"), 0);
  EXPECT_EQ(Sent(c::kShowDisplay), 5);
  EXPECT_EQ(events_.errors, std::vector<int>{2});
  EXPECT_TRUE(events_.prepare.empty());
}

// A check paid with less cash than its total: the register refuses it.
int CheckPaidShort() {
  // Price is in kopecks and quantity in thousandths, so the total is 25.50 × 2 = 51.00 against
  // 10.00 of cash.
  Purchase bread;
  bread.Name = "Хлеб"_cp.str();
  bread.Price = 2550;
  bread.Quantity = 2000;
  bread.Section = 1;
  Driver().sales.purchases.push_back(bread);
  Driver().sales.Cash = 1000;
  return CheckPrint();
}

// VellNordaLinkError returns 1 after a failed operation and 0 after a success. It reports the
// register's own code and text rather than the driver's: a silent register gives 8 where ErrorCode
// is 2.
TEST_F(ServiceCommandsTest, LinkErrorTellsWhatTheErrorCameFrom) {
  struct Row {
    const char* name;
    int (*call)();
    std::vector<Rule> rules;
    int result, code;
    std::string text;
  };
  for (const Row& r :
       {Row{"answered", [] { return ClearIndicator(); }, {}, 0, 0, "Операция выполнена без ошибок"},
        Row{"silent", [] { return ClearIndicator(); }, {Lost(c::kShowDisplay, 1, 5)}, 1, 8, "ККМ не отвечает"},
        Row{"refused", [] { return SetCasherPassword("2"); }, {}, 1, 23, "Пароль кассира не корректен"},
        // The check's export resets the register after the refusal and sets its error again.
        Row{"check paid short", &CheckPaidShort, {}, 1, 18, "Недостаточно наличных для оплаты чека"},
        // It goes with the error state: a query leaves both as they are, a success clears both.
        Row{"query after a failure",
            [] {
              // The failed password sets 23; the query that follows must leave both the result and
              // the code unchanged.
              SetCasherPassword("2");
              int count = 0;
              return GetCheckCount(&count);
            },
            {},
            1,
            23,
            "Пароль кассира не корректен"},
        Row{"success after a failure",
            [] {
              // A successful command after the failure resets both to 0 and the success text.
              SetCasherPassword("2");
              return ClearIndicator();
            },
            {},
            0,
            0,
            "Операция выполнена без ошибок"}}) {
    SCOPED_TRACE(r.name);
    Arm(r.rules);
    r.call();
    // Starting from -1 shows that the call really writes the code, even when that code is 0.
    int code = -1;
    const char* text = nullptr;
    EXPECT_EQ(VellNordaLinkError(&code, &text), r.result);
    EXPECT_EQ(code, r.code);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Utf8(text), r.text);
    EXPECT_EQ(VellNordaLinkError(nullptr, nullptr), r.result);  // null pointers are skipped
  }
}

// Lock and the decorated KkmLock export both lock the model, and the lock packet carries a single
// byte, 1.
TEST_F(ServiceCommandsTest, LockAndKkmLockAreOneOperation) {
  EXPECT_EQ(Lock(), 1);
  EXPECT_TRUE(model_.locked());
  EXPECT_EQ(UnLock(), 1);
  EXPECT_FALSE(model_.locked());
  EXPECT_EQ(QKkmLock__YGHXZ(), 1);
  EXPECT_TRUE(model_.locked());
  EXPECT_EQ(model_.received().back().data, std::vector<uint8_t>{1});
}

// Each line is written at least 50 000 µs after the one before it. Because a pause also follows
// the last line, three lines take at least 3 × 50 = 150 ms.
TEST_F(ServiceCommandsTest, FeedSendsEmptyLinesFiftyMillisecondsApart) {
  const std::size_t before = sim_.ports.written.size();
  EXPECT_EQ(Feed(3), 1);
  EXPECT_EQ(Sent(c::kPrintLine), 3);
  const auto& w = sim_.ports.written;
  ASSERT_EQ(w.size(), before + 3);
  for (std::size_t i = before + 1; i < w.size(); ++i) EXPECT_GE(w[i].at_us - w[i - 1].at_us, 50'000u);
  EXPECT_GE(ElapsedMs(), 150u);  // the pause follows the last line too
}

// A count of 0 or below returns 1 without sending anything, and it leaves the preset code 7 in
// place instead of clearing it.
TEST_F(ServiceCommandsTest, FeedOfNoLinesSendsNothingAndKeepsTheErrorState) {
  SetError(Driver(), 7, {});
  for (int n : {0, -1}) {
    EXPECT_EQ(Feed(n), 1);
    EXPECT_EQ(ErrorCode(), 7);
  }
  EXPECT_TRUE(line_.sent.empty());
}

// Replies are lost from the third line on, so exactly three lines go out. The feed then returns 0
// with code 2 and never sends the last two.
TEST_F(ServiceCommandsTest, FeedStopsAtTheFirstUnansweredLine) {
  Arm({Lost(c::kPrintLine, 3, 100)});
  EXPECT_EQ(Feed(5), 0);
  EXPECT_EQ(Sent(c::kPrintLine), 3);
  EXPECT_EQ(ErrorCode(), 2);
}

// Of the 40 characters, 31 are kept; the packet payload is 35 bytes, those 31 plus 4 more.
TEST_F(ServiceCommandsTest, ALongLinePrintsItsFirstThirtyOneCharacters) {
  EXPECT_EQ(KKMPrintStr("0123456789012345678901234567890123456789"), 1);
  EXPECT_EQ(model_.received().back().data.size(), 35u);
}

}  // namespace
}  // namespace vn::test
