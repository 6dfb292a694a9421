// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The order of the driver calls behind each button and what the windows are told, against a
// recording driver table: each call is written down with its arguments, and returns what the
// case scripts (1 unless told).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cp1251.h"
#include "demo/core/Actions.h"

namespace demo::core {
namespace {

// Runs demo::core::Actions against kRecorder, a DriverApi table of fake exports, and a
// RecordingScreen, so each button's effect is seen as the list of export calls it made plus the
// boxes and status line shown. The fakes share global state: g_calls collects one entry per call,
// g_results makes a named export return 0 instead of 1, g_error_code and g_error_text are what
// GetErrorCode and GetErrorMsg hand back, and g_sales is the buffer count. ActionsTest::SetUp
// resets all of these and Fail scripts one export to fail; the flow table covers each button's
// success path, separate tests its failures.
std::vector<std::string> g_calls;
std::map<std::string, int> g_results;  // an export's result; 1 when not named
int g_error_code = 0;
std::string g_error_text;  // cp1251
// Only a successful cbAddSaleEx raises it and cbClearSales zeroes it; cbDeleteSale leaves it
// alone.
int g_sales = 0;

int Result(const std::string& name) {
  const auto it = g_results.find(name);
  return it == g_results.end() ? 1 : it->second;
}

// The entry carries the arguments while name picks the scripted result, so one failure setting
// covers every argument list.
int Call(const std::string& entry, const std::string& name) {
  g_calls.push_back(entry);
  return Result(name);
}

// The actions hand the exports CP1251 text; converting it back lets entries compare with UTF-8
// literals.
std::string Text(const char* t) { return t ? vn::cp1251::ToUtf8(t) : "null"; }
// %g drops trailing zeros, so 100.25 reads as 100.25 and 0 as 0 in the entries.
std::string Num(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

// The fake exports: each records "Name(arguments)".
int VN_STDCALL F_SetCasherPassword(const char* p) {
  return Call("SetCasherPassword(" + Text(p) + ")", "SetCasherPassword");
}
int VN_STDCALL F_SetProtocolDir(const char* d) { return Call("SetProtocolDir(" + Text(d) + ")", "SetProtocolDir"); }
int VN_STDCALL F_PrintZReport(const char* p) { return Call("PrintZReport(" + Text(p) + ")", "PrintZReport"); }
int VN_STDCALL F_CheckPrint() { return Call("CheckPrint()", "CheckPrint"); }
// Outputs are filled whatever the scripted result; getter entries carry no parentheses since their
// only argument is the output.
int VN_STDCALL F_GetCheckCount(int* n) {
  *n = 4;
  return Call("GetCheckCount", "GetCheckCount");
}
int VN_STDCALL F_KKMPrintStr(const char* t) { return Call("KKMPrintStr(" + Text(t) + ")", "KKMPrintStr"); }
int VN_STDCALL F_SetCloseCheckEvent(TCloseCheckEvent e) {
  // The event setters are all scripted under the name "x", which no test fails, so they always
  // return 1.
  return Call(std::string("SetCloseCheckEvent(") + (e ? "proc" : "null") + ")", "x");
}
int VN_STDCALL F_SetQueryEvent(TQueryEvent e) {
  return Call(std::string("SetQueryEvent(") + (e ? "proc" : "null") + ")", "x");
}
int VN_STDCALL F_SetErrorEvent(TErrorEvent e) {
  return Call(std::string("SetErrorEvent(") + (e ? "proc" : "null") + ")", "x");
}
int VN_STDCALL F_SetChPrepareEvent(TChPrepareEvent e) {
  return Call(std::string("SetChPrepareEvent(") + (e ? "proc" : "null") + ")", "x");
}
int VN_STDCALL F_UnLock() { return Call("UnLock()", "UnLock"); }
// There is no result to script, so it is only recorded.
void VN_STDCALL F_SetSupplierCode(const char* c) { g_calls.push_back("SetSupplierCode(" + Text(c) + ")"); }
int VN_STDCALL F_Lock() { return Call("Lock()", "Lock"); }
int VN_STDCALL F_GetSmenaStatus(int* s) {
  *s = 1;
  return Call("GetSmenaStatus", "GetSmenaStatus");
}
int VN_STDCALL F_GetKKMVers() {
  g_calls.push_back("GetKKMVers()");
  // 205 on success, 0 when failed; the flows show it as 2,05.
  return Result("GetKKMVers") == 1 ? 205 : 0;
}
int VN_STDCALL F_GetSmenaNum(int* n) {
  *n = 7;
  return Call("GetSmenaNum", "GetSmenaNum");
}
int VN_STDCALL F_GetKLNum(int* n) {
  *n = 2;
  return Call("GetKLNum", "GetKLNum");
}
int VN_STDCALL F_GetKKMNum(int* n) {
  *n = 123;
  return Call("GetKKMNum", "GetKKMNum");
}
int VN_STDCALL F_Feed(int n) { return Call("Feed(" + std::to_string(n) + ")", "Feed"); }
// Reads are left out of g_calls so the expected lists hold only calls with effects; the pointer
// stays valid until g_error_text is next assigned.
const char* VN_STDCALL F_GetErrorMsg() { return g_error_text.c_str(); }  // reads are not recorded
int VN_STDCALL F_GetErrorCode() { return g_error_code; }
int VN_STDCALL F_DisconnectKKM() { return Call("DisconnectKKM()", "DisconnectKKM"); }
int VN_STDCALL F_ConnectKKM(int port) { return Call("ConnectKKM(" + std::to_string(port) + ")", "ConnectKKM"); }
int VN_STDCALL F_ClearIndicator() { return Call("ClearIndicator()", "ClearIndicator"); }
// A constant total, the 12,50 р. that the check and buffer statuses report.
double VN_STDCALL F_cbGetSum() { return 12.5; }
int VN_STDCALL F_cbSetDiscountValue(double d) {
  return Call("cbSetDiscountValue(" + Num(d) + ")", "cbSetDiscountValue");
}
double VN_STDCALL F_cbGetCash() { return 100; }
int VN_STDCALL F_cbSetCash(double c) { return Call("cbSetCash(" + Num(c) + ")", "cbSetCash"); }
int VN_STDCALL F_cbGetReturnMode() { return 0; }
int VN_STDCALL F_cbSetReturnMode(int m) {
  return Call("cbSetReturnMode(" + std::to_string(m) + ")", "cbSetReturnMode");
}
int VN_STDCALL F_cbGetSalesCount() { return g_sales; }
int VN_STDCALL F_cbGetSale(int i, const char** name, double* price, double* qty, int* section) {
  // Static so the name pointer handed out outlives the call; every position gets the same
  // purchase, 10 × 2 in section 1.
  static const std::string kName = vn::cp1251::FromUtf8("Хлеб");
  *name = kName.c_str();
  *price = 10;
  *qty = 2;
  *section = 1;
  return Call("cbGetSale(" + std::to_string(i) + ")", "cbGetSale");
}
double VN_STDCALL F_cbGetDiscountValue() { return 0; }
int VN_STDCALL F_cbClearSales() {
  g_sales = 0;
  return Call("cbClearSales()", "cbClearSales");
}
int VN_STDCALL F_cbGetCreditMode() { return 0; }
int VN_STDCALL F_cbSetCreditMode(int m) {
  return Call("cbSetCreditMode(" + std::to_string(m) + ")", "cbSetCreditMode");
}
int VN_STDCALL F_cbDeleteSale(int i) { return Call("cbDeleteSale(" + std::to_string(i) + ")", "cbDeleteSale"); }
int VN_STDCALL F_cbAddSaleEx(const char* name, double price, double qty, int section, double discount) {
  const int r = Call("cbAddSaleEx(" + Text(name) + ", " + Num(price) + ", " + Num(qty) + ", " +
                         std::to_string(section) + ", " + Num(discount) + ")",
                     "cbAddSaleEx");
  // Counting only successes keeps the reported buffer size in step with a scripted failure.
  if (r == 1) ++g_sales;
  return r;
}
int VN_STDCALL F_CheckPrintEx(int c) { return Call("CheckPrintEx(" + std::to_string(c) + ")", "CheckPrintEx"); }
int VN_STDCALL F_CashInOut(int k) { return Call("CashInOut(" + std::to_string(k) + ")", "CashInOut"); }
int VN_STDCALL F_PrintXReport(const char* p, int kind) {
  return Call("PrintXReport(" + Text(p) + ", " + std::to_string(kind) + ")", "PrintXReport");
}
int VN_STDCALL F_OpenMoneyBox(const char* p) { return Call("OpenMoneyBox(" + Text(p) + ")", "OpenMoneyBox"); }
int F_CheckPrint02MK() { return Call("CheckPrint02MK()", "CheckPrint02MK"); }
int F_StartWait() { return Call("StartWait()", "StartWait"); }
int F_StopWait() { return Call("StopWait()", "StopWait"); }
int F_GetCashSum(int, double* s) {
  *s = 36;
  return Call("GetCashSum", "GetCashSum");
}

// Braced positionally, so each fake must sit in the slot of the same export in DriverApi; a
// swapped pair of the same type would still compile.
const DriverApi kRecorder{
    F_SetCasherPassword,
    F_SetProtocolDir,
    F_PrintZReport,
    F_CheckPrint,
    F_GetCheckCount,
    F_KKMPrintStr,
    F_SetCloseCheckEvent,
    F_SetQueryEvent,
    F_SetErrorEvent,
    F_SetChPrepareEvent,
    F_UnLock,
    F_SetSupplierCode,
    F_Lock,
    F_GetSmenaStatus,
    F_GetKKMVers,
    F_GetSmenaNum,
    F_GetKLNum,
    F_GetKKMNum,
    F_Feed,
    F_GetErrorMsg,
    F_GetErrorCode,
    F_DisconnectKKM,
    F_ConnectKKM,
    F_ClearIndicator,
    F_cbGetSum,
    F_cbSetDiscountValue,
    F_cbGetCash,
    F_cbSetCash,
    F_cbGetReturnMode,
    F_cbSetReturnMode,
    F_cbGetSalesCount,
    F_cbGetSale,
    F_cbGetDiscountValue,
    F_cbClearSales,
    F_cbGetCreditMode,
    F_cbSetCreditMode,
    F_cbDeleteSale,
    F_cbAddSaleEx,
    F_CheckPrintEx,
    F_CashInOut,
    F_PrintXReport,
    F_OpenMoneyBox,
    F_CheckPrint02MK,
    F_StartWait,
    F_StopWait,
    F_GetCashSum,
};

// Keeps every box in order and only the last status; ',' as separator is why amounts read 12,50
// and 2,05, and why the cash field accepts a comma.
class RecordingScreen : public Screen {
 public:
  void Show(const std::string& text) override { boxes.push_back(text); }
  void ShowError(const std::string& caption, const std::string& text) override {
    boxes.push_back(caption + ": " + text);
  }
  void Status(const std::string& text) override { status = text; }
  void ShowLink(Link l, const std::string& text) override {
    link = l;
    link_text = text;
  }
  char Separator() const override { return ','; }
  std::vector<std::string> boxes;
  std::string status;
  Link link = Link::kNone;
  std::string link_text;
};

class ActionsTest : public ::testing::Test {
 protected:
  // The fakes are free functions over globals, so each test starts them over; the default error
  // text is the success message that Lock, UnLock and Disconnect show.
  void SetUp() override {
    g_calls.clear();
    g_results.clear();
    g_error_code = 0;
    g_error_text = vn::cp1251::FromUtf8("Операция успешно завершена");
    g_sales = 0;
  }
  // Scripts one export to return 0 and sets the code and text the failing driver would then
  // report.
  void Fail(const std::string& export_name, int code, const char* text) {
    g_results[export_name] = 0;
    g_error_code = code;
    g_error_text = vn::cp1251::FromUtf8(text);
  }
  RecordingScreen screen;
  // Declared after screen, so the screen exists when the actions are built with it.
  Actions actions{kRecorder, screen};
};

using Calls = std::vector<std::string>;

// Each button's calls in order, the boxes it shows and its status line, when all goes well.
struct Flow {
  const char* name;
  // A plain function pointer, so the table's lambdas must capture nothing.
  void (*run)(Actions&);
  Calls calls;
  std::vector<std::string> boxes;
  const char* status;
};

class ActionFlowTest : public ActionsTest, public ::testing::WithParamInterface<Flow> {};

// The whole sequence is compared, so an extra call or one too few fails as surely as a wrong
// order.
TEST_P(ActionFlowTest, CallsInOrder) {
  const Flow& f = GetParam();
  f.run(actions);
  EXPECT_EQ(g_calls, f.calls);
  EXPECT_EQ(screen.boxes, f.boxes);
  EXPECT_EQ(screen.status, f.status);
}

// Points the table pins down: Connect sends the supplier code before ConnectKKM; CashInOut takes
// kopecks, 1050 being 10,50 р. in and -10000 being 100,00 р. out; PrintStr sends the line with a
// "0 " prefix; Version and KKMVers both call GetKKMVers; ClearEvents clears error, prepare, query
// and close in that order and leaves the status empty.
const Flow kFlows[] = {
    {"Connect",
     [](Actions& a) { a.Connect("0a1b", 3); },
     {"SetSupplierCode(0a1b)", "ConnectKKM(3)"},
     {"Связь с ККМ успешно установлена"},
     "ConnectKKM: связь с ККМ на порту 3 установлена."},
    {"Disconnect",
     [](Actions& a) { a.Disconnect(); },
     {"DisconnectKKM()"},
     {"Операция успешно завершена"},
     "Disconnect: связь с ККМ закрыта."},
    {"PrintCheck",
     [](Actions& a) { a.PrintCheck(); },
     {"CheckPrint()"},
     {},
     "Вывести чек: чек на сумму 12,50 р. напечатан."},
    {"ClearSales", [](Actions& a) { a.ClearSales(); }, {"cbClearSales()"}, {}, "cbClearSales: буфер покупок очищен."},
    {"AddSale",
     [](Actions& a) {
       // The status count 1 comes from g_sales, raised by the fake on success, and the sum from
       // the constant cbGetSum, not from this purchase.
       a.AddSale({"Чай", 12.5, 2, 3, 1.5});
     },
     {"cbAddSaleEx(Чай, 12.5, 2, 3, 1.5)"},
     {},
     "cbAddSale: покупка «Чай» добавлена; в буфере покупок: 1, на сумму 12,50 р."},
    {"DeleteSale",
     [](Actions& a) { a.DeleteSale(2); },
     {"cbDeleteSale(2)"},
     {},
     "cbDeleteSale: покупка № 2 удалена; в буфере покупок: 0."},
    {"KKMNum",
     [](Actions& a) { a.KKMNum(); },
     {"GetKKMNum"},
     {"Заводской номер ККМ = 123"},
     "GetKKMNum: Заводской номер ККМ = 123"},
    {"KLNum",
     [](Actions& a) { a.KLNum(); },
     {"GetKLNum"},
     {"Номер текущей контрольной ленты = 2"},
     "GetKLNum: Номер текущей контрольной ленты = 2"},
    {"KKMVers",
     [](Actions& a) { a.KKMVers(); },
     {"GetKKMVers()"},
     {"Версия ПО ККМ = 2,05"},
     "GetKKMVers: Версия ПО ККМ = 2,05"},
    {"SmenaNum",
     [](Actions& a) { a.SmenaNum(); },
     {"GetSmenaNum"},
     {"Номер текущей смены = 7"},
     "GetSmenaNum: Номер текущей смены = 7"},
    {"SmenaStatus",
     [](Actions& a) { a.SmenaStatus(); },
     {"GetSmenaStatus"},
     {"Смена открыта"},
     "GetSmenaStatus: Смена открыта"},
    {"CheckCount",
     [](Actions& a) { a.CheckCount(); },
     {"GetCheckCount"},
     {"Количество закрытых чеков в текущей смене = 4"},
     "GetCheckCount: Количество закрытых чеков в текущей смене = 4"},
    {"ClearIndicator",
     [](Actions& a) { a.ClearIndicator(); },
     {"ClearIndicator()"},
     {},
     "ClearIndicator: индикатор покупателя очищен."},
    {"Feed", [](Actions& a) { a.Feed(3); }, {"Feed(3)"}, {}, "Feed: бумага прогнана, строк: 3."},
    {"Lock",
     [](Actions& a) { a.Lock(); },
     {"Lock()"},
     {"Операция успешно завершена"},
     "Lock: Операция успешно завершена"},
    {"UnLock",
     [](Actions& a) { a.UnLock(); },
     {"UnLock()"},
     {"Операция успешно завершена"},
     "UnLock: Операция успешно завершена"},
    {"PrintStr",
     [](Actions& a) { a.PrintStr("ABC"); },
     {"KKMPrintStr(0 ABC)"},
     {},
     "PrintStr: напечатана строка «0 ABC»."},
    {"Version",
     [](Actions& a) { a.Version(); },
     {"GetKKMVers()"},
     {"Версия ККМ: 2,05"},
     "GetVersion: Версия ККМ: 2,05"},
    {"PrintZReport",
     [](Actions& a) { a.PrintZReport("30"); },
     {"PrintZReport(30)"},
     {},
     "PrintZReport: Z-отчёт напечатан, смена закрыта."},
    {"SetCasherPassword",
     [](Actions& a) { a.SetCasherPassword("1"); },
     {"SetCasherPassword(1)"},
     {},
     "SetCasherPassword: пароль кассира принят."},
    {"CheckPrintEx",
     [](Actions& a) { a.CheckPrintEx(2); },
     {"CheckPrintEx(2)"},
     {},
     "CheckPrintEx: чек напечатан, копий после него: 2."},
    {"CheckPrint02MK",
     [](Actions& a) { a.CheckPrint02MK(); },
     {"CheckPrint02MK()"},
     {},
     "CheckPrint02MK: чек подтверждён на ККМ и напечатан."},
    {"StopWait",
     [](Actions& a) { a.StopWait(); },
     {"StopWait()"},
     {},
     "StopWait: ожидание прекращено; чек, не подтверждённый до этого, не печатается."},
    {"Deposit", [](Actions& a) { a.CashInOut(1050); }, {"CashInOut(1050)"}, {}, "CashInOut: внесено в кассу 10,50 р."},
    {"Withdrawal",
     [](Actions& a) { a.CashInOut(-10000); },
     {"CashInOut(-10000)"},
     {},
     "CashInOut: выплачено из кассы 100,00 р."},
    {"PrintXReport",
     [](Actions& a) { a.PrintXReport("30", 2); },
     {"PrintXReport(30, 2)"},
     {},
     "PrintXReport: X-отчёт «По отделам» напечатан."},
    {"OpenMoneyBox",
     [](Actions& a) { a.OpenMoneyBox("1"); },
     {"OpenMoneyBox(1)"},
     {},
     "OpenMoneyBox: денежный ящик открыт."},
    {"CashSum",
     [](Actions& a) { a.CashSum(); },
     {"GetCashSum"},
     {"Наличные в кассе = 36,00"},
     "GetCashSum: Наличные в кассе = 36,00"},
    {"Events",
     [](Actions& a) { a.ClearEvents(); },
     {"SetErrorEvent(null)", "SetChPrepareEvent(null)", "SetQueryEvent(null)", "SetCloseCheckEvent(null)"},
     {},
     ""},
};

// Names each instance after Flow::name, which must therefore be unique and a valid test-name
// identifier.
INSTANTIATE_TEST_SUITE_P(Buttons, ActionFlowTest, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<Flow>& info) { return std::string(info.param.name); });

// A refused call: the driver's text in a box, and the status line says what did not happen.
TEST_F(ActionsTest, FailureShowsTheDriversTextAndTheStatusSaysSo) {
  // -500000 kopecks is the 5000,00 р. in the status; the box holds the driver's text alone,
  // without a caption.
  Fail("CashInOut", 93, "Недостаточно наличных");
  actions.CashInOut(-500000);
  EXPECT_EQ(g_calls, Calls{"CashInOut(-500000)"});
  EXPECT_EQ(screen.boxes, std::vector<std::string>{"Недостаточно наличных"});
  EXPECT_EQ(screen.status, "CashInOut: выплата 5000,00 р. не проведена: Недостаточно наличных");
}

TEST_F(ActionsTest, PrintStrFailureShowsTheTextSent) {
  Fail("KKMPrintStr", 2, "Нет связи");
  actions.PrintStr("ABC");
  // On failure the box adds the line that was sent, after a CRLF, to the driver's text.
  EXPECT_EQ(screen.boxes, std::vector<std::string>{"Нет связи\r\n0 ABC"});
}

// The events the window registers at start, and the close: cleared before the disconnect.
TEST_F(ActionsTest, EventsRegisteredInTheOriginalsOrder) {
  // Three callbacks, registered prepare, error, close; the query event is not registered at start.
  actions.RegisterEvents([](int) {}, [](int, const char*) {}, [] {});
  EXPECT_EQ(g_calls, (Calls{"SetChPrepareEvent(proc)", "SetErrorEvent(proc)", "SetCloseCheckEvent(proc)"}));
}

// The check parameters' OK: the modes first, then cash and discount; a field that cannot be
// taken stops there with a Russian message.
struct ParamsCase {
  const char* name;
  bool sale, credit;
  const char* cash;
  const char* discount;
  bool ok;
  Calls calls;
  std::vector<std::string> boxes;
};

class CheckParamsTest : public ActionsTest, public ::testing::WithParamInterface<ParamsCase> {};

TEST_P(CheckParamsTest, OrderAndRefusals) {
  const ParamsCase& c = GetParam();
  bool focus_cash = false;
  // focus_cash is handed over but not checked here.
  EXPECT_EQ(actions.ApplyCheckParams(c.sale, c.credit, c.cash, c.discount, &focus_cash), c.ok);
  EXPECT_EQ(g_calls, c.calls);
  EXPECT_EQ(screen.boxes, c.boxes);
}

// Both ',' and '.' are taken as decimal separators, but not together. A malformed cash value is
// refused before any call, while an empty cash value is refused only after the modes are set, and
// an empty discount only after cash too.
const ParamsCase kParamsCases[] = {
    {"SaleWithComma",
     true,
     false,
     "100,25",
     "2.5",
     true,
     {"cbSetReturnMode(0)", "cbSetCreditMode(0)", "cbSetCash(100.25)", "cbSetDiscountValue(2.5)"},
     {}},
    {"ReturnCredit",
     false,
     true,
     "0",
     "0",
     true,
     {"cbSetReturnMode(1)", "cbSetCreditMode(1)", "cbSetCash(0)", "cbSetDiscountValue(0)"},
     {}},
    {"TwoSeparators", true, false, "1.2,3", "0", false, {}, {"Ошибка: Некорректное значение оплачиваемых наличных."}},
    {"EmptyCash",
     true,
     false,
     "",
     "0",
     false,
     {"cbSetReturnMode(0)", "cbSetCreditMode(0)"},
     {"Ошибка: Не указано значение оплачиваемых наличных."}},
    {"EmptyDiscount",
     true,
     false,
     "7",
     "",
     false,
     {"cbSetReturnMode(0)", "cbSetCreditMode(0)", "cbSetCash(7)"},
     {"Ошибка: Не указано значение скидки."}},
};

INSTANTIATE_TEST_SUITE_P(Fields, CheckParamsTest, ::testing::ValuesIn(kParamsCases),
                         [](const ::testing::TestParamInfo<ParamsCase>& info) { return std::string(info.param.name); });

// The buffer list knows each purchase's discount when this program added it, and says so
// when it did not.
TEST_F(ActionsTest, BufferListShowsThePurchasesDiscounts) {
  actions.AddSale({"Хлеб", 10, 2, 1, 10});
  // Cleared so only the reads ReadBuffer records count; the sales count it reads is not recorded.
  g_calls.clear();
  BufferList list;
  ASSERT_TRUE(actions.ReadBuffer(&list));
  EXPECT_EQ(g_calls, Calls{"cbGetSale(1)"});
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_TRUE(list.rows[0].discount_known);
  EXPECT_DOUBLE_EQ(list.rows[0].discount, 10);
  // 10 × 2 less 10% gives 18; the header's 12,50 comes from the constant cbGetSum, not from the
  // rows.
  EXPECT_DOUBLE_EQ(list.rows[0].cost, 18);
  EXPECT_EQ(actions.BufferHeader(list), "Чек продажи на сумму 12,50 р.");

  actions.ClearSales();
  // The fake now reports a purchase that was never added through Actions, whose discount it
  // therefore cannot know.
  g_sales = 1;  // a purchase this program did not add
  ASSERT_TRUE(actions.ReadBuffer(&list));
  EXPECT_FALSE(list.rows[0].discount_known);
}

// The indicator: connected after ConnectKKM, silent when a call finds no answer, connected
// again when the register answers, none after Disconnect.
TEST_F(ActionsTest, LinkIndicatorFollowsTheRegister) {
  EXPECT_EQ(screen.link, Link::kNone);
  actions.Connect("c", 1);
  EXPECT_EQ(screen.link, Link::kConnected);
  EXPECT_EQ(screen.link_text, "Связь с ККМ: порт 1");
  // A failure with code 2 while connected turns the indicator silent rather than off.
  Fail("GetKKMNum", 2, "Нет связи с ККМ");
  actions.KKMNum();
  EXPECT_EQ(screen.link, Link::kSilent);
  g_results.clear();
  g_error_code = 0;
  actions.KKMNum();
  EXPECT_EQ(screen.link, Link::kConnected);
  actions.Disconnect();
  EXPECT_EQ(screen.link, Link::kNone);
  g_error_code = 2;
  actions.KKMNum();  // not connected: stays "none"
  EXPECT_EQ(screen.link, Link::kNone);
}

TEST_F(ActionsTest, ProtocolDirThatIsNotThereIsNotGivenToTheDriver) {
  // The existence check runs on the local filesystem before the driver is called, so a directory
  // that does not exist never reaches it.
  actions.SetProtocolDir("/nonexistent/vellnorda-logs");
  EXPECT_TRUE(g_calls.empty());
  ASSERT_EQ(screen.boxes.size(), 1u);
  EXPECT_NE(screen.boxes[0].find("Каталог не существует"), std::string::npos);
  actions.SetProtocolDir("/");
  EXPECT_EQ(g_calls, Calls{"SetProtocolDir(/)"});
  EXPECT_EQ(screen.status, "SetProtocolDir: журнал пишется в каталог «/».");
}

TEST_F(ActionsTest, ErrorEventText) {
  // Converts the CP1251 text to UTF-8 and formats code and text with a CRLF before them and two
  // spaces between them.
  EXPECT_EQ(Actions::ErrorEventText(19, vn::cp1251::FromUtf8("Недопустимое значение").c_str()),
            "VellNordaLib.dll сгенерировала сообщение об ошибке.\r\nКод ошибки = 19  Текст: Недопустимое значение");
}

}  // namespace
}  // namespace demo::core
