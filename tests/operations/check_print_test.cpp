// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Check printing: transfer phase, print phase, AfterPrint and the check printing exports.
#include <stdexcept>

#include "driver/commands/commands.h"
#include "driver/interface/decorated.h"
#include "driver/interface/guard.h"
#include "driver/operations/check_print.h"
#include "tests/support/model_register.h"

namespace vn::test {
namespace {

using emu::FaultKind;
namespace c = vn::cmd;

// Purchases are added as name, price in kopecks, quantity in thousandths, section (1 when left
// out) and discount in kopecks. For example, Хлеб 2550, 2000 is logged as цена 25.50, кол-во
// 2.000, and Сыр 45000, 350, 3, 250 as 450.00, 0.350, отдел 3, скидка 2.50.
class CheckPrintTest : public ModelRegisterTest {
 protected:
  // Хлеб, Молоко, Сыр paid with 200.00 cash; header and footer set.
  void FillThreePurchases() {
    Add("Хлеб"_cp, 2550, 2000);
    Add("Молоко"_cp, 6990, 1000, 2);
    Add("Сыр"_cp, 45000, 350, 3, 250);
    SalesBuffer& s = Driver().sales;
    // Cash is in kopecks like the prices: 50000 is logged as наличные 500.00.
    s.Cash = 50000;
    s.Title = "Магазин"_cp.str();
    s.Bottom = "Спасибо"_cp.str();
  }
  // The section is a parameter so that a failure row can pass 0, which the driver refuses.
  void FillOnePurchase(uint8_t section = 1) {
    Add("Хлеб"_cp, 2550, 2000, section);
    // 10000 kopecks cover the 51.00 of two loaves at 25.50.
    Driver().sales.Cash = 10000;
  }
};

TEST_F(CheckPrintTest, ThreePurchasesGoOutInOrderWithTheirProgressAndLog) {
  FillThreePurchases();

  EXPECT_EQ(CheckPrint(), 1) << ErrorText();

  // Progress runs 0 to 4, then one value per purchase (35, 65, 95), then 97 to 100.
  EXPECT_EQ(events_.prepare, (std::vector<int>{0, 1, 2, 3, 4, 35, 65, 95, 97, 98, 99, 100}));
  EXPECT_EQ(events_.query, 1);
  EXPECT_EQ(events_.close_check, 1);
  // Each purchase is sent, its state checked, then confirmed and checked again.
  const std::vector<uint8_t> purchase = {c::kSendGoods, c::kGetState, c::kConfirmGoods, c::kGetState};
  // The counters before the check and after it decide whether it printed.
  std::vector<uint8_t> expected = {c::kReadDeviceInfo, c::kGetShiftState, c::kResetState, c::kStartRequest,
                                   c::kShowDisplay,    c::kResetCheck,    c::kGetState};
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), purchase.begin(), purchase.end());
  // After the purchases come discount, payment, header and footer texts, the readiness get_state,
  // print_check, five completion get_state, the counters again, get_errors, and the reset_check
  // and reset_state that leave the check and online mode.
  expected.insert(expected.end(), {c::kAddDiscountInfo, c::kSendInfoCheck, c::kSendCheckText, c::kSendCheckText,
                                   c::kGetState, c::kPrintCheck, c::kGetState, c::kGetState, c::kGetState, c::kGetState,
                                   c::kGetState, c::kGetShiftState, c::kGetErrors, c::kResetCheck, c::kResetState});
  EXPECT_EQ(line_.sent, expected);
  EXPECT_EQ(LogUtf8(), (std::vector<std::string>{
                           "Печать чека: начало",
                           "Печать покупки 1: название 'Хлеб',цена 25.50,кол-во 2.000,скидка 0.00,отдел 1",
                           "Печать покупки 2: название 'Молоко',цена 69.90,кол-во 1.000,скидка 0.00,отдел 2",
                           "Печать покупки 3: название 'Сыр',цена 450.00,кол-во 0.350,скидка 2.50,отдел 3",
                           "Передача информации о скидке: 0.00, сообщение: Спасибо",
                           "Передача информации о типе чека и  наличных: тип чека 0, наличные 500.00, безналичные 0.00",
                           "Печать чека: счетчики перед документом: смена 1 (закрыта), чеков 0, оборот 0 коп., в "
                           "кассе 0 коп.",
                           "Печать чека: команда печати отправлена (запись о документе сохранена)",
                           "Завершение печати чека",
                       }));
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(ErrorText(), "");
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Check), 1);
  EXPECT_EQ(model_.tape().documents().back().purchases, 3);
  // With ClearBufMode on, a printed check empties the purchases and the header text.
  EXPECT_EQ(Driver().sales.SalesCount(), 0u);  // ClearBufMode is on
  EXPECT_EQ(Driver().sales.Title, "");
}

// per_purchase is the progress value each purchase reports, in order.
struct ProgressCase {
  uint32_t purchases;
  std::vector<int> per_purchase;
};

class CheckProgressTest : public CheckPrintTest, public ::testing::WithParamInterface<ProgressCase> {};

// For the i-th of n purchases the value is 5 + i·floor(90/n). n = 3 gives steps of 30 (35, 65, 95)
// and n = 7 steps of 12 (17 up to 89), so with seven the last value stays below 95.
TEST_P(CheckProgressTest, EachPurchaseReportsItsShareOfNinety) {
  for (uint32_t i = 0; i < GetParam().purchases; ++i) Add("Товар"_cp, 100, 1000);
  Driver().sales.Cash = 100000;
  ASSERT_EQ(CheckPrint(), 1) << ErrorText();
  std::vector<int> expected = {0, 1, 2, 3, 4};
  expected.insert(expected.end(), GetParam().per_purchase.begin(), GetParam().per_purchase.end());
  expected.insert(expected.end(), {97, 98, 99, 100});
  EXPECT_EQ(events_.prepare, expected);
}

INSTANTIATE_TEST_SUITE_P(Purchases, CheckProgressTest,
                         ::testing::Values(ProgressCase{1, {95}}, ProgressCase{3, {35, 65, 95}},
                                           ProgressCase{7, {17, 29, 41, 53, 65, 77, 89}}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                           // Each instance is named by its purchase count.
                           return std::to_string(info.param.purchases);
                         });

// One row of the failure tables of the transfer and print phases.
struct FailureCase {
  const char* name;
  std::vector<Rule> rules;
  int code;
  std::string text;         // UTF-8 of the stored detail text
  std::string logged = "";  // a line the protocol log must hold
  // The section the single purchase is filed under; 0 is refused by the driver.
  uint8_t section = 1;
  // The model's printing time in ms, raised only by a row that needs a slow printer.
  uint32_t print_time_ms = 0;
};

class CheckFailureTest : public CheckPrintTest, public ::testing::WithParamInterface<FailureCase> {};

// get_state requests of a one-purchase check: 1 before the purchases, 2 after sending,
// 3 after confirming, 4 the readiness check, 5 onwards the completion wait.
TEST_P(CheckFailureTest, EndsWithItsCodeAndStoredText) {
  const FailureCase& f = GetParam();
  FillOnePurchase(f.section);
  model_.settings().print_time_ms = f.print_time_ms;
  Driver().link.Model = 1;  // as the check printing exports set it
  Arm(f.rules);

  // The body function returns the error code directly, not the export's 0 or 1.
  EXPECT_EQ(PrintCheck(Driver(), 0), f.code);

  EXPECT_EQ(ErrorCode(), f.code);
  EXPECT_EQ(ErrorText(), f.text);
  if (!f.logged.empty()) {
    EXPECT_TRUE(Logged(f.logged)) << f.logged;
  }
}

const std::string kNoAnswer = "\n (kkm: 8, ККМ не отвечает)";

// StateBeforeCheck's 0xA3 is stored as 163. Section 0 ends with code 12, an empty stored text and
// the reason only in the log. Refusals of discount and payment map to 63, and both readiness rows
// end with 94. In PrintCommandOnlyWarns print_check's answer is lost while the model prints for
// 15000 ms, and the check still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Rows, CheckFailureTest,
    ::testing::Values(
        FailureCase{"ResetState", {Lost(c::kResetState)}, 2, "Печать чека: Error при сбросе состояния ККМ" + kNoAnswer},
        FailureCase{
            "StartRequest",
            {Lost(c::kStartRequest)},
            2,
            "Печать чека: Error при установке режима online\n (kkm: 11, Ошибка в данных пакета, полученных от ККМ)"},
        FailureCase{"ShowDisplayOnlyWarns",
                    {Lost(c::kShowDisplay, 1, 5)},
                    0,
                    "",
                    "Печать чека: Warning ошибка при выводе сообщения на дисплей (8, ККМ не отвечает)\n"},
        FailureCase{
            "ResetCheck", {Lost(c::kResetCheck)}, 2, "Печать чека: Error при сбросе чека перед печатью" + kNoAnswer},
        FailureCase{"StateQueryBeforeCheck",
                    {Lost(c::kGetState)},
                    2,
                    "Печать чека: Error получении инфо о состоянии ККМ (перед выводом чека)" + kNoAnswer},
        FailureCase{"StateBeforeCheck",
                    {Answer(c::kGetState, 1, 1, FaultKind::ReplyCode, 0xA3)},
                    2,
                    "Печать чека: Error состояния ККМ (перед выводом чека 163)"},
        FailureCase{"SectionRefusedBeforeSending",
                    {},
                    12,
                    "",
                    "Печать чека: Error при передаче данных о покупке 0 (15, Нет номера серкции в данных о товаре)\n",
                    0},
        FailureCase{"StateQueryAfterPurchase",
                    {Lost(c::kGetState, 2)},
                    2,
                    "Печать чека: Error получении инфо о состоянии ККМ (после покупки 1)" + kNoAnswer},
        FailureCase{"StateAfterPurchase",
                    {Answer(c::kGetState, 2, 1, FaultKind::ReplyCode, 0xA3)},
                    2,
                    "Печать чека: Error состояния ККМ после покупки 1,163"},
        FailureCase{"PurchaseCountQuery",
                    {Lost(c::kConfirmGoods), Lost(c::kGetCheckState)},
                    2,
                    "Печать чека: Error при запросе кол-ва покупок в чеке1" + kNoAnswer,
                    "Печать чека: Error при подтверждении данных о покупке 1 (ККМ не отвечает)"},
        FailureCase{"StateQueryAfterConfirming",
                    {Lost(c::kGetState, 3)},
                    2,
                    "Печать чека: Error получении инфо о состоянии ККМ после добавления покупки" + kNoAnswer},
        FailureCase{"StateAfterConfirming",
                    {Answer(c::kGetState, 3, 1, FaultKind::ReplyCode, 0xA2)},
                    2,
                    "Печать чека: Error ошибка при подтверждении добавления покупки 1(ў)"},
        FailureCase{"Discount",
                    {Answer(c::kAddDiscountInfo, 1, 1, FaultKind::Refuse)},
                    63,
                    "Печать чека: Error при передаче информации о скидке\n (kkm: 28, Не установлен режим онлайн)"},
        FailureCase{"Payment",
                    {Answer(c::kSendInfoCheck, 1, 1, FaultKind::Refuse)},
                    63,
                    "Печать чека: Error при передаче информации о типе чека и  наличных\n (kkm: 28, Не установлен "
                    "режим онлайн)"},
        FailureCase{
            "Header", {Lost(c::kSendCheckText)}, 2, "Печать чека: Error при передаче заголовка чека" + kNoAnswer},
        FailureCase{
            "Footer", {Lost(c::kSendCheckText, 2)}, 2, "Печать чека: Error при передаче подвала чека" + kNoAnswer},
        FailureCase{"ReadinessNoAnswer",
                    {Lost(c::kGetState, 4)},
                    94,
                    "Печать чека: Error при ожидании завершения подготовки чека (0,0,ККМ не отвечает)"},
        FailureCase{"ReadinessNotPrepared",
                    {Answer(c::kGetState, 4, 1, FaultKind::ReplyCode, 0xAF)},
                    94,
                    "Печать чека: Error при ожидании завершения подготовки чека (1,175,Операция выполнена без ошибок)"},
        FailureCase{"PrintCommandOnlyWarns",
                    {Answer(c::kPrintCheck, 1, 1, FaultKind::NoReply)},
                    0,
                    "",
                    "Печать чека: Warning ошибка при передаче команды печати чека 8, ККМ не отвечает)\n",
                    1,
                    15000},
        // The check is on the tape in these: the counters say so, whatever the state queries,
        // the state after printing or the hardware query say afterwards.
        FailureCase{"FourAnswersAfterPrinting", {Lost(c::kGetState, 9, 1000)}, 0, ""},
        FailureCase{"StateAfterPrinting", {Answer(c::kGetState, 5, 5, FaultKind::ReplyCode, 0xA3)}, 0, ""},
        FailureCase{"HardwareQuery",
                    {Lost(c::kGetErrors)},
                    0,
                    "",
                    // The check is on the tape; a query that failed is no hardware error.
                    "Печать чека: Warning не удалось получить инфо об аппаратных ошибках после печати чека (чек "
                    "напечатан) (8, ККМ не отвечает)"},
        FailureCase{"HardwareError",
                    {Answer(c::kGetErrors, 1, 1, FaultKind::HardwareError, 9)},
                    0,
                    "",
                    "Ошибка(5): Отсутствует бумага в ТПУ(Печать чека: Warning аппаратная ошибка после печати чека (чек "
                    "напечатан)\n (kkm: 40, Обрыв бумаги))"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// All ten send_goods attempts are refused and no confirmation is tried. The stored text reports
// the state read afterwards, 175 (0xAF).
TEST_F(CheckPrintTest, ARegisterThatNeverTakesThePurchaseGetsTenSendingAttempts) {
  FillOnePurchase();
  Arm({Answer(c::kSendGoods, 1, 10, FaultKind::Refuse)});

  EXPECT_EQ(PrintCheck(Driver(), 0), 2);

  EXPECT_EQ(ErrorText(), "Печать чека: Error состояния ККМ после покупки 1,175");
  EXPECT_EQ(Sent(c::kSendGoods), 10);
  EXPECT_EQ(Sent(c::kConfirmGoods), 0);
}

// Sending took k attempts; every confirmation is lost, so 10 - k are made.
class SharedAttemptsTest : public CheckPrintTest, public ::testing::WithParamInterface<int> {};

// For k = 4: three refusals, then the fourth send_goods is taken. Six confirmations follow, each
// failing after 10 exchange attempts, so 60 confirm_goods reach the register. For k = 10 no
// confirmation is left.
TEST_P(SharedAttemptsTest, SendingAndConfirmingShareTenAttempts) {
  const int k = GetParam();
  FillOnePurchase();
  Arm({Answer(c::kSendGoods, 1, k - 1, FaultKind::Refuse), Lost(c::kConfirmGoods, 1, 1000)});

  EXPECT_EQ(PrintCheck(Driver(), 0), 2);

  EXPECT_EQ(Sent(c::kSendGoods), k);
  int confirmations = 0;
  for (const std::string& e : LogUtf8())
    confirmations += e == "Печать чека: Error при подтверждении данных о покупке 1 (ККМ не отвечает)";
  EXPECT_EQ(confirmations, 10 - k);
  EXPECT_EQ(Sent(c::kConfirmGoods), 10 * (10 - k));  // each confirm_goods makes 10 exchange attempts
  EXPECT_EQ(ErrorText(), "Печать чека: Error ошибка при подтверждении добавления покупки 1(ў)");
}

INSTANTIATE_TEST_SUITE_P(K, SharedAttemptsTest, ::testing::Values(1, 4, 9, 10),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// The purchase-count query get_check_state is sent once and finds the purchase on the register, so
// the lost confirmation counts as done and the code is 0.
TEST_F(CheckPrintTest, ALostConfirmationCountsWhenTheRegisterHoldsThePurchase) {
  FillOnePurchase();
  Arm({Answer(c::kConfirmGoods, 1, 10, FaultKind::NoReply)});  // the first one runs, every answer is lost

  EXPECT_EQ(PrintCheck(Driver(), 0), 0) << ErrorText();
  EXPECT_EQ(Sent(c::kGetCheckState), 1);
}

// An empty sale still prints, as one placeholder purchase named 'Пустой чек' with zero price and
// quantity in section 1.
TEST_F(CheckPrintTest, AnEmptyBufferPrintsTheEmptyCheckPurchase) {
  Driver().ClearBufMode = false;

  EXPECT_EQ(CheckPrint(), 1) << ErrorText();

  // The empty check's purchase goes to the register only, the buffer stays empty.
  EXPECT_EQ(Driver().sales.SalesCount(), 0u);
  ASSERT_EQ(model_.tape().Count(emu::DocKind::Check), 1);
  EXPECT_EQ(model_.tape().documents().back().purchases, 1);
  EXPECT_TRUE(Logged("Печать покупки 1: название 'Пустой чек',цена 0.00,кол-во 0.000,скидка 0.00,отдел 1"));
}

// With ClearBufMode off nothing is cleared after printing. The three purchases and the header left
// in the buffer print a second, equal check.
TEST_F(CheckPrintTest, WithoutClearBufModeTheSameCheckPrintsAgain) {
  FillThreePurchases();
  Driver().ClearBufMode = false;

  ASSERT_EQ(CheckPrint(), 1) << ErrorText();
  ASSERT_EQ(CheckPrint(), 1) << ErrorText();

  EXPECT_EQ(model_.tape().Count(emu::DocKind::Check), 2);
  EXPECT_EQ(Driver().sales.SalesCount(), 3u);
  EXPECT_EQ(Utf8(Driver().sales.Title), "Магазин");
}

// A copy count of 2 means the check plus two duplicates: three print_check commands and three
// close-check events, with each duplicate logged once.
TEST_F(CheckPrintTest, TwoCopiesPrintTheCheckAndTwoDuplicates) {
  FillThreePurchases();

  EXPECT_EQ(CheckPrintEx(2), 1) << ErrorText();

  EXPECT_EQ(Sent(c::kPrintCheck), 3);
  EXPECT_EQ(events_.close_check, 3);
  int duplicates = 0;
  for (const std::string& e : LogUtf8()) duplicates += e == "Печать дубликата чека\n";
  EXPECT_EQ(duplicates, 2);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Duplicate), 2);
}

// A negative count transfers the sale without printing. The run ends with the readiness get_state
// followed by reset_check and reset_state.
TEST_F(CheckPrintTest, NegativeCopiesTransferWithoutPrinting) {
  FillThreePurchases();

  EXPECT_EQ(CheckPrintEx(-1), 1) << ErrorText();

  EXPECT_EQ(Sent(c::kPrintCheck), 0);
  EXPECT_EQ(events_.close_check, 0);
  EXPECT_EQ(Driver().sales.SalesCount(), 3u);  // nothing printed: the sale stays
  const std::vector<uint8_t> tail(line_.sent.end() - 3, line_.sent.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{c::kGetState, c::kResetCheck, c::kResetState}));
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Check), 0);
}

// Through the export, the error event fires twice with code 2 while the stored detail text is
// emptied.
TEST_F(CheckPrintTest, AFailedPrintIsStoredAgainWithAnEmptyText) {
  FillOnePurchase();
  Arm({Lost(c::kResetCheck)});

  EXPECT_EQ(CheckPrint(), 0);

  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(ErrorText(), "");
  EXPECT_EQ(events_.errors, (std::vector<int>{2, 2}));
}

// Rows of the export and of AfterPrint.
struct ExportCase {
  const char* name;
  std::vector<Rule> rules;
  std::string device_name;  // UTF-8; empty: НОРДА-02МК
  // result is the export's 0 or 1; code is the stored error code.
  int result;
  int code;
  std::string text;
  std::string logged;
};

class CheckPrintExportTest : public CheckPrintTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(CheckPrintExportTest, EndsWithItsResultCodeAndLog) {
  const ExportCase& e = GetParam();
  FillOnePurchase();
  if (!e.device_name.empty()) model_.settings().name = cp1251::FromUtf8(e.device_name);
  // Model starts at 2 so that a success shows which model the identity read set.
  Driver().link.Model = 2;
  Arm(e.rules);

  EXPECT_EQ(CheckPrint(), e.result);

  EXPECT_EQ(ErrorCode(), e.code);
  EXPECT_EQ(ErrorText(), e.text);
  if (!e.logged.empty()) {
    EXPECT_TRUE(Logged(e.logged)) << e.logged;
  }
  if (e.result == 1) {
    // НОРДА-02МК keeps Model at 2, while the older НОРДА-02М sets it to 1.
    EXPECT_EQ(Driver().link.Model, e.device_name.empty() ? 2 : 1);
  }  // the model the name gives
  // With code 2 or 3 the check stops before its print phase.
  if (e.code == 3 || e.code == 2) {
    EXPECT_EQ(Sent(c::kPrintCheck), 0);
  }
}

// IdentityNotRead stores only the no-answer suffix, and НОРДА-03 is refused with code 3. After
// printing, a lost reset_check or reset_state leaves result 1 and code 0, and it is reported only
// in the log.
INSTANTIATE_TEST_SUITE_P(
    Rows, CheckPrintExportTest,
    ::testing::Values(ExportCase{"IdentityNotRead", {Lost(c::kReadDeviceInfo)}, "", 0, 2, kNoAnswer, ""},
                      ExportCase{"UnsupportedDevice",
                                 {},
                                 "НОРДА-03",
                                 0,
                                 3,
                                 "",
                                 "Ошибка(3): Данная версия ПО ККМ не поддерживается(CheckPrint)"},
                      ExportCase{"OlderModelAccepted", {}, "НОРДА-02М", 1, 0, "", ""},
                      ExportCase{"CheckResetAfterPrintOnlyWarns",
                                 {Lost(c::kResetCheck, 2)},
                                 "",
                                 1,
                                 0,
                                 "",
                                 "Печать чека: Warning нет связи с ККМ после печати чека 8, ККМ не отвечает)\n"},
                      ExportCase{"LeavingOnlineIsReportedOnce",
                                 {Lost(c::kResetState, 2)},
                                 "",
                                 1,
                                 0,
                                 "",
                                 "Ошибка(2): Ошибка интерфейса с ККМ(" + kNoAnswer + ")"}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

// The second reset_state, the one after printing, is lost. The check still completes, and the
// failure is logged as a warning.
TEST_F(CheckPrintTest, LeavingOnlineModeFailureIsLoggedAsAWarning) {
  FillOnePurchase();
  Arm({Lost(c::kResetState, 2)});
  CheckPrint();
  EXPECT_TRUE(Logged("Печать чека: Warning снятие режима  8, ККМ не отвечает)\n"));
}

TEST_F(CheckPrintTest, AThrowingEventProcedureDoesNotStopTheCheck) {
  FillThreePurchases();
  // The exception thrown by the host's procedure does not end the check: all twelve progress
  // events are recorded and the check prints.
  events_.on_prepare = [](int) { throw std::runtime_error("host failure"); };

  EXPECT_EQ(CheckPrint(), 1) << ErrorText();

  EXPECT_EQ(events_.prepare.size(), 12u);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Check), 1);
}

TEST_F(CheckPrintTest, ACheckPrintFromInsideThePrepareEventIsRefused) {
  FillThreePurchases();
  int nested_result = -1, nested_code = -1, purchases_seen = -1;
  events_.on_prepare = [&](int percent) {
    // Only the 35 % event makes the nested call, while the outer check has its first purchase
    // under way.
    if (percent != 35) return;
    nested_result = CheckPrint();
    nested_code = GetErrorCode();        // reading the error state stays allowed
    purchases_seen = cbGetSalesCount();  // and so does reading the sales buffer
  };

  EXPECT_EQ(CheckPrint(), 1) << ErrorText();

  // The nested CheckPrint returns 0 without touching the link or the outer check's error code.
  EXPECT_EQ(nested_result, 0);
  EXPECT_EQ(nested_code, 0);  // the refusal left the running check's error state alone
  EXPECT_EQ(purchases_seen, 3);
  // The refusal is logged under the export's name; no code 94 is logged and no error event is
  // raised.
  EXPECT_TRUE(Logged("CheckPrint: вызов из обработчика события во время другой операции отклонен"));
  EXPECT_FALSE(Logged("Ошибка(94)"));
  EXPECT_TRUE(events_.errors.empty());
  EXPECT_EQ(Sent(c::kReadDeviceInfo), 1);  // nothing of the nested call reached the line
  EXPECT_EQ(events_.prepare, (std::vector<int>{0, 1, 2, 3, 4, 35, 65, 95, 97, 98, 99, 100}));
  EXPECT_EQ(ErrorCode(), 0);
  // Once the outer check ends, no operation is marked as running any more.
  EXPECT_FALSE(OperationRunning());
}

// Every export that talks to the register is refused from inside an event of a running check.
TEST_F(CheckPrintTest, RegisterCallsFromInsideTheEventsAreRefused) {
  FillThreePurchases();
  int number = 0;
  double cash = 0;
  std::vector<std::pair<const char*, int>> results;
  events_.on_prepare = [&](int percent) {
    if (percent != 35) return;
    // Each export is called once at 35 % and its result paired with its name for the checks below.
    results = {{"GetKKMNum", GetKKMNum(&number)},
               {"GetKKMVers", GetKKMVers()},
               {"GetSmenaNum", GetSmenaNum(&number)},
               {"GetSmenaStatus", GetSmenaStatus(&number)},
               {"GetCheckCount", GetCheckCount(&number)},
               {"GetCashSum", VN_DECORATED(GetCashSum)(0, &cash)},
               {"Feed", Feed(1)},
               {"KKMPrintStr", KKMPrintStr("x")},
               {"CashInOut", CashInOut(100)},
               {"PrintZReport", PrintZReport("30")},
               {"ConnectKKM", ConnectKKM(1)}};
  };
  const std::size_t sent_before = model_.received().size();

  EXPECT_EQ(CheckPrint(), 1) << ErrorText();

  // Eleven entries show that the handler ran and that every export was called.
  ASSERT_EQ(results.size(), 11u);
  for (auto [name, result] : results) {
    EXPECT_EQ(result, 0) << name;
    EXPECT_TRUE(Logged(std::string(name) + ": вызов из обработчика события во время другой операции отклонен")) << name;
  }
  EXPECT_TRUE(events_.errors.empty());  // a refusal raises no event
  // The line did carry traffic, the outer check's own, so the counts below are not zero just
  // because nothing ran.
  EXPECT_GT(model_.received().size(), sent_before);
  EXPECT_EQ(Sent(c::kGetShiftState), 2);  // the check's own counters; none of the queries reached the line
  // KKMPrintStr's refusal means no print_line reached the register.
  EXPECT_EQ(Sent(c::kPrintLine), 0);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Check), 1);
}

}  // namespace
}  // namespace vn::test
