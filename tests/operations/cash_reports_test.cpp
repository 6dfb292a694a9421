// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Deposit and withdrawal, X and Z reports.
#include "driver/commands/commands.h"
#include "driver/operations/cash_in_out.h"
#include "driver/operations/reports.h"
#include "tests/support/model_register.h"

namespace vn::test {
namespace {

using emu::FaultKind;
namespace c = vn::cmd;

// These are the suffixes a stored text ends with when the register gave no answer (kkm code 8) or
// replied with bad packet data (kkm code 11).
const std::string kNoAnswer = "\n (kkm: 8, ККМ не отвечает)";
const std::string kBadReply = "\n (kkm: 11, Ошибка в данных пакета, полученных от ККМ)";

// The data of the last request of `command` the register took.
std::string SentText(const emu::Model& model, uint8_t command) {
  // Each matching request overwrites the text, so the last one wins; an empty result means the
  // command was never taken.
  std::string text;
  for (const emu::Received& r : model.received())
    if (r.command == command) text.assign(r.data.begin(), r.data.end());
  return text;
}

using CashTest = ModelRegisterTest;

TEST_F(CashTest, ADepositAndAWithdrawalShowTheirWordAndReportTheirProgress) {
  // The amount is in kopecks. The display shows the deposit word padded to 16 characters, and
  // progress goes 0 to 4, then straight to 99 and 100.
  EXPECT_EQ(CashInOut(150000), 1) << ErrorText();
  EXPECT_EQ(Utf8(model_.display()), "ВНЕСЕНИЕ        ");
  EXPECT_EQ(events_.prepare, (std::vector<int>{0, 1, 2, 3, 4, 99, 100}));
  EXPECT_EQ(events_.query, 1);
  // The counters before the document and that its command went out, so a person can settle it.
  EXPECT_EQ(LogUtf8(),
            (std::vector<std::string>{
                "Депозит: начало",
                "Депозит: счетчики перед документом: смена 1 (закрыта), чеков 0, оборот 0 коп., в кассе 0 коп.",
                "Депозит: команда печати отправлена (запись о документе сохранена)"}));

  // The model is armed again with no fault rules before the second operation.
  Arm({});
  EXPECT_EQ(CashInOut(-150000), 1) << ErrorText();
  EXPECT_EQ(Utf8(model_.display()), "СНЯТИЕ          ");
  // A withdrawal is a negative amount: -150000 kopecks goes out in add_sum's text as "-1500".
  EXPECT_NE(SentText(model_, c::kAddSum).find("-1500"), std::string::npos);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Deposit), 1);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Withdrawal), 1);
  // Deposits and withdrawals go through neither print_check nor the close-check event.
  EXPECT_EQ(Sent(c::kPrintCheck), 0);
  EXPECT_EQ(events_.close_check, 0);
  EXPECT_EQ(line_.sent.back(), c::kGetState);  // the register is left in online mode
}

// One row of the cash failure table. code is both what CashInOutBody returns and the stored error
// code; text is the stored detail, and logged is an optional line the log must hold.
struct CashCase {
  const char* name;
  std::vector<Rule> rules;
  int code;
  std::string text;
  std::string logged = "";
};

class CashFailureTest : public ModelRegisterTest, public ::testing::WithParamInterface<CashCase> {};

// get_state requests: 1 before the amount, 2 onwards the completion check.
TEST_P(CashFailureTest, EndsWithItsCodeAndStoredText) {
  const CashCase& f = GetParam();
  Arm(f.rules);

  // The body function is called directly, so it returns the error code rather than the export's 0
  // or 1.
  EXPECT_EQ(CashInOutBody(Driver(), 150000), f.code);

  EXPECT_EQ(ErrorCode(), f.code);
  EXPECT_EQ(ErrorText(), f.text);
  // An empty logged means the row checks no log line.
  if (!f.logged.empty()) {
    EXPECT_TRUE(Logged(f.logged)) << f.logged;
  }
}

// In ShowDisplayOnlyWarns only the display command is lost, and the result is code 0 with the
// failure logged. StateBeforeAmount answers the first get_state with 0xA2, stored as 162. In the
// last two rows the completion check goes unanswered or reports 0xA3, and the code is still 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, CashFailureTest,
    ::testing::Values(
        CashCase{"ResetState", {Lost(c::kResetState)}, 2, "Депозит: Error при сбросе состояния ККМ" + kNoAnswer},
        CashCase{"StartRequest", {Lost(c::kStartRequest)}, 2, "Депозит: Error при установке режима online" + kBadReply},
        CashCase{"ShowDisplayOnlyWarns",
                 {Lost(c::kShowDisplay, 1, 5)},
                 0,
                 "",
                 "Депозит: Warning ошибка при выводе сообщения на дисплей (8, ККМ не отвечает)\n"},
        CashCase{"ResetCheck", {Lost(c::kResetCheck)}, 2, "Депозит: Error при сбросе чека перед печатью" + kNoAnswer},
        CashCase{"StateQuery",
                 {Lost(c::kGetState)},
                 2,
                 "Депозит: Error получении инфо о состоянии ККМ (перед выводом чека)" + kNoAnswer},
        CashCase{"StateBeforeAmount",
                 {Answer(c::kGetState, 1, 1, FaultKind::ReplyCode, 0xA2)},
                 2,
                 "Депозит: Error состояния ККМ (перед выводом чека 162)"},
        CashCase{"AmountRefused",
                 {Answer(c::kAddSum, 1, 1, FaultKind::Refuse)},
                 2,
                 "Депозит: Error добавление суммы 150000" + kBadReply,
                 "Депозит: Error добавление суммы 150000"},
        // The deposit printed in these: the drawer moved by its amount, whatever the state said.
        CashCase{"CompletionNoAnswer",
                 {Lost(c::kGetState, 2)},
                 0,
                 "",
                 "Депозит: сумма в кассе изменилась на 150000 коп., документ напечатан"},
        CashCase{"CompletionExpectsReadyNotPrepared", {Answer(c::kGetState, 2, 1, FaultKind::ReplyCode, 0xA3)}, 0, ""}),
    [](const ::testing::TestParamInfo<CashCase>& info) { return std::string(info.param.name); });

// Through the export, the error event fires twice with code 2 and the code stays 2, while the
// stored detail text is left empty.
TEST_F(CashTest, AFailureIsReportedTwiceAndLeavesAnEmptyText) {
  Arm({Lost(c::kResetCheck)});

  EXPECT_EQ(CashInOut(100), 0);

  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(ErrorText(), "");
  EXPECT_EQ(events_.errors, (std::vector<int>{2, 2}));
}

// One report row: z chooses a Z or an X report, and password is what the host passes, checked
// against the model's cashier password.
struct ReportCase {
  const char* name;
  bool z;
  const char* password;
  std::vector<Rule> rules;
  int code;
  std::string text;
  std::string logged = "";
};

class ReportTest : public ModelRegisterTest, public ::testing::WithParamInterface<ReportCase> {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    // Here a Z report needs no purchases, and the password is "30", so rows that pass "31" are
    // refused.
    model_.settings().z_needs_purchases = false;
    model_.settings().cashier_password = "30";
  }
};

TEST_P(ReportTest, EndsWithItsCodeAndStoredText) {
  const ReportCase& r = GetParam();
  Arm(r.rules);

  // The X report is requested with type 2.
  const int code = r.z ? PrintZReportBody(Driver(), r.password) : PrintXReportBody(Driver(), r.password, 2);

  EXPECT_EQ(code, r.code);
  EXPECT_EQ(ErrorCode(), r.code);
  EXPECT_EQ(ErrorText(), r.text);
  if (!r.logged.empty()) {
    EXPECT_TRUE(Logged(r.logged)) << r.logged;
  }
}

// ZWrongPassword is refused at close_wday with code 93, while XCashierMode fails earlier at
// strat_cash_mode with kkm 23, also 93. XRefused maps status 4 to 96. The SilentAfterPrinting rows
// lose every reset_state, which after a printed report only warns.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReportTest,
    ::testing::Values(
        ReportCase{"ZPrinted", true, "30", {}, 0, "Вывод Z отчета: Операция выполнена без ошибок"},
        ReportCase{"ZStartRequest",
                   true,
                   "30",
                   {Lost(c::kStartRequest)},
                   2,
                   "Вывод Z отчета: Error при установке режима online" + kBadReply},
        ReportCase{"ZWrongPassword",
                   true,
                   "31",
                   {},
                   93,
                   "Вывод Z отчета: Пароль админа не корректен",
                   "Вывод Z отчета: Error 25, Пароль админа не корректен)\n"},
        ReportCase{"ZSilentAfterPrintingOnlyWarns",
                   true,
                   "30",
                   {Lost(c::kResetState, 1, 1000)},
                   0,
                   "Вывод Z отчета: Операция выполнена без ошибок",
                   "Вывод Z отчета: Warning снятие режима online 8, ККМ не отвечает)\n"},
        // The report is on the tape: a hardware query or error after it does not make it failed.
        ReportCase{"ZHardwareQuery",
                   true,
                   "30",
                   {Lost(c::kGetErrors)},
                   0,
                   "Вывод Z отчета: Операция выполнена без ошибок",
                   "Печать Z отчета: Error ошибка при получении инфо об аппартных ошибках (отчет напечатан)"},
        ReportCase{"ZHardwareError",
                   true,
                   "30",
                   {Answer(c::kGetErrors, 1, 1, FaultKind::HardwareError, 9)},
                   0,
                   "Вывод Z отчета: Операция выполнена без ошибок",
                   "Ошибка(32): Сообщение для ошибки не определено (32)(Печать  Z отчета: Error аппаратная ошибка "
                   "после печати Z отчета\n (kkm: 51, "
                   "Авария контрольной суммы ЭКЛЗ))"},
        ReportCase{"XPrinted", false, "30", {}, 0, "Вывод X отчета: Операция выполнена без ошибок"},
        ReportCase{"XCashierMode",
                   false,
                   "31",
                   {},
                   93,
                   "Вывод X отчета: strat_cash_mode\n (kkm: 23, Пароль кассира не корректен)"},
        ReportCase{"XStartRequest",
                   false,
                   "30",
                   {Lost(c::kStartRequest)},
                   2,
                   "Вывод X отчета: Error при установке режима online" + kBadReply},
        ReportCase{"XRefused",
                   false,
                   "30",
                   {Answer(c::kPrintReportX, 1, 1, FaultKind::Status, 4)},
                   96,
                   "Вывод X отчета: Смена не содержит покупок",
                   "Вывод X отчета: Error 30, Смена не содержит покупок)\n"},
        ReportCase{"XSilentAfterPrintingOnlyWarns",
                   false,
                   "30",
                   {Lost(c::kResetState, 1, 1000)},
                   0,
                   "Вывод X отчета: Операция выполнена без ошибок",
                   "Вывод X отчета: Warning снятие режима online 8, ККМ не отвечает)\n"},
        // The report is on the tape: a hardware query or error after it does not make it failed.
        ReportCase{"XHardwareQuery",
                   false,
                   "30",
                   {Lost(c::kGetErrors)},
                   0,
                   "Вывод X отчета: Операция выполнена без ошибок",
                   "Печать X отчета: Error ошибка при получении инфо об аппартных ошибках (отчет напечатан)"},
        ReportCase{"XHardwareError",
                   false,
                   "30",
                   {Answer(c::kGetErrors, 1, 1, FaultKind::HardwareError, 9)},
                   0,
                   "Вывод X отчета: Операция выполнена без ошибок",
                   "Ошибка(32): Сообщение для ошибки не определено (32)(Печать X отчета: Error аппаратная ошибка после "
                   "печати X отчета\n (kkm: 51, "
                   "Авария контрольной суммы ЭКЛЗ))"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// After close_wday refuses "31", reset_state is still sent, so the model leaves online mode and no
// Z report reaches the tape; the export returns 0 with code 93.
TEST_F(ReportTest, AWrongZPasswordStillTakesTheRegisterOutOfOnlineMode) {
  Arm({});

  EXPECT_EQ(PrintZReport("31"), 0);

  EXPECT_EQ(ErrorCode(), 93);
  // The refusal is checked against the counters, and the register's hardware error is asked.
  EXPECT_EQ(line_.sent, (std::vector<uint8_t>{c::kGetShiftState, c::kStartRequest, c::kCloseWday, c::kResetState,
                                              c::kGetShiftState, c::kGetErrors}));
  EXPECT_FALSE(model_.online());
  EXPECT_EQ(model_.tape().Count(emu::DocKind::ZReport), 0);
}

// With reset_state never answered, the report still returns 1, and the polling alone takes the
// simulated clock past 30000 ms.
TEST_F(ReportTest, ASilentRegisterIsPolledForThirtySeconds) {
  Arm({Lost(c::kResetState, 1, 1000)});

  EXPECT_EQ(PrintZReport("30"), 1);

  EXPECT_EQ(Sent(c::kResetState), 3 * 10);  // three reset_state of 10 silent attempts, 10 s each
  EXPECT_GE(ElapsedMs(), 30000u);
}

// 0x103 is sent as its low byte, 3, which is why the body holds <num>3</num>.
TEST_F(ReportTest, AnXReportSendsTheLowByteOfItsType) {
  Arm({});

  EXPECT_EQ(PrintXReport("30", 0x103), 1) << ErrorText();

  EXPECT_EQ(SentText(model_, c::kPrintReportX), "<psw>30</psw><num>3</num>");
  EXPECT_EQ(model_.tape().Count(emu::DocKind::XReport), 1);
}

}  // namespace
}  // namespace vn::test
