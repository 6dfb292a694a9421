// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "Actions.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "Numbers.h"
#include "Texts.h"
#include "cp1251.h"

namespace demo::core {

namespace {

// Answered compares GetErrorCode() with this code and with no other; every other code, including
// 0, counts as an answer.
constexpr int kNoLink = 2;  // the driver's code for a register that does not answer

// Gives the noun that AmountProblem puts at the end of its message; kDiscount and kCheckDiscount
// share one word, and the trailing "" is reached only for a value outside the enum.
const char* FieldName(Field field) {
  switch (field) {
    case Field::kPrice:
      return "стоимости";
    case Field::kQuantity:
      return "количества";
    case Field::kDiscount:
    case Field::kCheckDiscount:
      return "скидки";
    case Field::kCash:
      return "оплачиваемых наличных";
    case Field::kCashInOut:
      return "суммы";
  }
  return "";
}

// Rounds half up to the step 1/scale: scale 100 gives kopecks and 1000 gives thousandths. For
// example, 0.125 at scale 100 becomes floor(12.5 + 0.5) / 100 = 0.13, and -0.125 becomes
// floor(-12.0) / 100 = -0.12.
double RoundTo(double value, double scale) { return std::floor(value * scale + 0.5) / scale; }

// A row read from the driver matches the recorded one when section and name are equal and price
// and quantity agree after rounding to kopecks and thousandths, so small floating differences
// between the value sent and the value read do not break the match.
bool SameLine(const BufferRow& a, const BufferRow& b) {
  return a.section == b.section && a.name == b.name && RoundTo(a.price, 100) == RoundTo(b.price, 100) &&
         RoundTo(a.quantity, 1000) == RoundTo(b.quantity, 1000);
}

}  // namespace

// The index is the kind passed to PrintXReport; that method shows the bare number for any kind
// outside 0..5.
const char* const kXReportKinds[6] = {"Итоговый", "Полный", "По отделам", "По кассирам", "Почасовой", "По товарам"};

// A null pointer from the driver gives an empty string instead of being converted.
std::string FromDriver(const char* cp1251) { return cp1251 ? vn::cp1251::ToUtf8(cp1251) : std::string(); }
std::string ToDriver(std::string_view utf8) { return vn::cp1251::FromUtf8(utf8); }

// *value is written only on kOk, so on any problem the caller's variable keeps what it held; an
// empty text gets its own message, and two separators or a non-number share the other one.
std::string AmountProblem(Field field, std::string_view text, double* value) {
  double v = 0;
  switch (ParseAmount(text, &v)) {
    case Amount::kOk:
      *value = v;
      return {};
    case Amount::kEmpty:
      return std::string("Не указано значение ") + FieldName(field) + ".";
    case Amount::kTwoSeparators:
    case Amount::kNotANumber:
      break;
  }
  return std::string("Некорректное значение ") + FieldName(field) + ".";
}

// The indicator gets its "not connected" text at construction, before any driver call.
Actions::Actions(const DriverApi& api, Screen& screen) : api_(api), screen_(screen) { SetLink(Link::kNone); }

std::string Actions::ErrorText() const { return FromDriver(api_.GetErrorMsg()); }

// The separator comes from the screen on each call, so the numbers follow the user's setting; with
// ',' a total of 12.5 and 2 decimals reads "12,50".
std::string Actions::Number(double value, int decimals) const {
  return FormatFixed(value, decimals, screen_.Separator());
}

// The kConnected and kSilent texts include port_, so port_ must be set before SetLink(kConnected),
// as Connect and NoteConnected do.
void Actions::SetLink(Link link) {
  link_ = link;
  switch (link) {
    case Link::kNone:
      screen_.ShowLink(link, "Нет связи с ККМ");
      break;
    case Link::kConnected:
      screen_.ShowLink(link, "Связь с ККМ: порт " + std::to_string(port_));
      break;
    case Link::kSilent:
      screen_.ShowLink(link, "ККМ не отвечает (порт " + std::to_string(port_) + ")");
      break;
  }
}

// Called after a driver call: it does nothing while not connected, switches to kSilent when the
// error code is kNoLink and back to kConnected on any other code, and calls SetLink only on a
// change.
void Actions::Answered() {
  if (link_ == Link::kNone) return;
  const bool silent = api_.GetErrorCode() == kNoLink;
  if (silent && link_ != Link::kSilent) SetLink(Link::kSilent);
  if (!silent && link_ == Link::kSilent) SetLink(Link::kConnected);
}

// added_ is cleared only when the driver reports an empty buffer; if purchases remain after
// printing, the record stays and ReadBuffer still matches it row by row.
void Actions::ForgetPrinted() {
  if (api_.cbGetSalesCount() == 0) added_.clear();
}

// No query procedure is set here, yet ClearEvents clears all four.
void Actions::RegisterEvents(TChPrepareEvent prepare, TErrorEvent error, TCloseCheckEvent close_check) {
  api_.SetChPrepareEvent(prepare);
  api_.SetErrorEvent(error);
  api_.SetCloseCheckEvent(close_check);
}

void Actions::ClearEvents() {
  api_.SetErrorEvent(nullptr);
  api_.SetChPrepareEvent(nullptr);
  api_.SetQueryEvent(nullptr);
  api_.SetCloseCheckEvent(nullptr);
}

// --- Connection and check ------------------------------------------------------------------

void Actions::Connect(const std::string& supplier_code, int port) {
  // The supplier code is sent before every ConnectKKM; the converted temporary lives until the end
  // of the statement, so c_str() stays valid during the call.
  api_.SetSupplierCode(ToDriver(supplier_code).c_str());
  // port_ changes only on success, so after a failed attempt the port of the earlier connection is
  // kept.
  if (api_.ConnectKKM(port) == 1) {
    port_ = port;
    SetLink(Link::kConnected);
    screen_.Status("ConnectKKM: связь с ККМ на порту " + std::to_string(port) + " установлена.");
    screen_.Show("Связь с ККМ успешно установлена");
    return;
  }
  const std::string error = ErrorText();
  // A failed attempt always leaves the indicator at kNone, even when an earlier connection was up.
  SetLink(Link::kNone);
  screen_.Status("ConnectKKM: связь с ККМ на порту " + std::to_string(port) + " не установлена: " + error);
  screen_.Show("Невозможно установить связь  с ККМ: " + error);
}

void Actions::NoteConnected(int port) {
  port_ = port;
  SetLink(Link::kConnected);
}

// The indicator goes to kNone whatever DisconnectKKM returns, and the box shows the driver's last
// message, whatever it is.
void Actions::Disconnect() {
  api_.DisconnectKKM();
  SetLink(Link::kNone);
  screen_.Status("Disconnect: связь с ККМ закрыта.");
  screen_.Show(ErrorText());
}

void Actions::PrintCheck() {
  // The sum is read before CheckPrint, so the status line gives the check's amount even if
  // printing empties the buffer.
  const double total = api_.cbGetSum();
  const bool printed = api_.CheckPrint() == 1;
  // Answered runs on success and failure alike, so the indicator follows every call.
  Answered();
  if (printed) {
    ForgetPrinted();
    screen_.Status("Вывести чек: чек на сумму " + Number(total, 2) + " р. напечатан.");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("Вывести чек: чек не напечатан: " + error);
  screen_.Show(error);
}

// --- Sales buffer --------------------------------------------------------------------------

void Actions::ClearSales() {
  // The result of cbClearSales is ignored; the local record is cleared in any case, so no stale
  // discount is matched later.
  api_.cbClearSales();
  added_.clear();
  screen_.Status("cbClearSales: буфер покупок очищен.");
}

void Actions::AddSale(const Sale& sale) {
  if (api_.cbAddSaleEx(ToDriver(sale.name).c_str(), sale.price, sale.quantity, sale.section, sale.discount) != 1) {
    const std::string error = ErrorText();
    screen_.Status("cbAddSale: покупка «" + sale.name + "» не добавлена: " + error);
    screen_.Show(error);
    return;
  }
  BufferRow row;
  row.section = sale.section;
  row.name = sale.name;
  row.price = sale.price;
  row.quantity = sale.quantity;
  row.discount_known = true;
  row.discount = sale.discount;
  // added_ must mirror the first rows of the driver's buffer, so before push_back it should hold
  // count - 1 rows. With 2 recorded and a count of 3 the row is appended; with a count of 5 the
  // record is dropped and the new row becomes its only entry, which ReadBuffer uses only where
  // SameLine matches.
  const int count = api_.cbGetSalesCount();
  if (int(added_.size()) != count - 1) added_.clear();  // someone else changed the buffer
  added_.push_back(row);
  screen_.Status("cbAddSale: покупка «" + sale.name + "» добавлена; в буфере покупок: " + std::to_string(count) +
                 ", на сумму " + Number(api_.cbGetSum(), 2) + " р.");
}

// Positions are 1-based, as in ReadBuffer.
void Actions::DeleteSale(int position) {
  if (api_.cbDeleteSale(position) != 1) {
    const std::string error = ErrorText();
    screen_.Status("cbDeleteSale: покупка № " + std::to_string(position) + " не удалена: " + error);
    screen_.Show(error);
    return;
  }
  // Position 2 with 3 recorded erases index 1 and keeps the record aligned with the buffer; a
  // position outside the record drops the whole record.
  if (position >= 1 && position <= int(added_.size()))
    added_.erase(added_.begin() + (position - 1));
  else
    added_.clear();
  screen_.Status("cbDeleteSale: покупка № " + std::to_string(position) +
                 " удалена; в буфере покупок: " + std::to_string(api_.cbGetSalesCount()) + ".");
}

// The rows are cleared first, so after a failed read *list holds only the rows read before it.
bool Actions::ReadBuffer(BufferList* list) {
  list->rows.clear();
  const int n = api_.cbGetSalesCount();
  for (int i = 1; i <= n; ++i) {
    const char* name = nullptr;
    BufferRow row;
    if (api_.cbGetSale(i, &name, &row.price, &row.quantity, &row.section) != 1) {
      const std::string error = ErrorText();
      screen_.Status("Содержимое базы: покупка № " + std::to_string(i) + " не прочитана: " + error);
      screen_.Show(error);
      return false;
    }
    row.name = FromDriver(name);
    // A discount is known only when a recorded row exists at this index and SameLine matches;
    // otherwise discount stays 0 and discount_known stays false.
    if (std::size_t(i - 1) < added_.size() && SameLine(added_[std::size_t(i - 1)], row)) {
      row.discount_known = true;
      row.discount = added_[std::size_t(i - 1)].discount;
    }
    // The row cost is rounded twice: price 10 and quantity 3 give 30.00, and a 5% discount gives
    // 30 - 1.5 = 28.50; a negative discount raises the cost, so -10 gives 33.00.
    const double cost = RoundTo(row.price * row.quantity, 100);
    row.cost = RoundTo(cost - cost * row.discount / 100, 100);
    list->rows.push_back(row);
  }
  list->credit = api_.cbGetCreditMode() == 1;
  list->check_discount = api_.cbGetDiscountValue();
  list->return_mode = api_.cbGetReturnMode() == 1;
  // The total is the driver's own sum, not the sum of the row costs shown.
  list->total = api_.cbGetSum();
  return true;
}

std::string Actions::BufferHeader(const BufferList& list) const {
  return std::string(list.return_mode ? "Чек возврата на сумму " : "Чек продажи на сумму ") + Number(list.total, 2) +
         " р.";
}

void Actions::BufferShown(const BufferList& list) {
  screen_.Status("Содержимое базы: покупок " + std::to_string(list.rows.size()) + "; " + BufferHeader(list));
}

CheckParams Actions::ReadCheckParams() {
  CheckParams p;
  p.cash = api_.cbGetCash();
  // Sale only when the return mode is 0, and credit only when the credit mode is 1.
  p.sale = api_.cbGetReturnMode() == 0;
  p.credit = api_.cbGetCreditMode() == 1;
  p.discount = api_.cbGetDiscountValue();
  return p;
}

bool Actions::ApplyCheckParams(bool sale, bool credit, std::string_view cash, std::string_view discount,
                               bool* focus_cash) {
  *focus_cash = false;
  // This test runs before any driver call, so a cash text that fails it changes nothing in the
  // driver.
  if (!PassesSeparatorTest(cash)) {
    screen_.ShowError(text::kErrorCaption, "Некорректное значение оплачиваемых наличных.");
    *focus_cash = true;
    return false;
  }
  // The order is modes, then cash, then discount; a failure after this point leaves the new modes
  // and any value already set in the driver.
  api_.cbSetReturnMode(sale ? 0 : 1);
  api_.cbSetCreditMode(credit ? 1 : 0);
  double cash_value = 0, discount_value = 0;
  // A text that is no number stops here, as the conversion did; the modes are already set.
  if (const std::string problem = AmountProblem(Field::kCash, cash, &cash_value); !problem.empty()) {
    screen_.ShowError(text::kErrorCaption, problem);
    *focus_cash = true;
    return false;
  }
  // Only text problems in the cash field move the focus; a driver refusal or a discount problem
  // leaves *focus_cash false.
  if (api_.cbSetCash(cash_value) != 1) {
    screen_.Show(ErrorText());
    return false;
  }
  if (const std::string problem = AmountProblem(Field::kCheckDiscount, discount, &discount_value); !problem.empty()) {
    screen_.ShowError(text::kErrorCaption, problem);
    return false;
  }
  if (api_.cbSetDiscountValue(discount_value) != 1) {
    screen_.Show(ErrorText());
    return false;
  }
  // Cash is shown with 2 decimals and the discount in general form, both with the user's
  // separator.
  const char sep = screen_.Separator();
  screen_.Status(std::string("Параметры чека: ") + (sale ? "продажа" : "возврат") + ", " +
                 (credit ? "безналичный расчёт" : "наличные " + FormatFixed(cash_value, 2, sep) + " р.") +
                 ", скидка/надбавка " + FormatGeneral(discount_value, sep) + "%.");
  return true;
}

// --- Statistics ----------------------------------------------------------------------------

namespace {

using Query = int(VN_STDCALL*)(int*);

}  // namespace

// Each expansion defines one statistics method around an int* export: on 1 it shows Prefix and the
// number, otherwise the driver's message; #Export puts the export's name at the front of the
// status line.
#define DEMO_NUMBER_QUERY(Method, Export, Prefix)                           \
  void Actions::Method() {                                                  \
    int n = 0;                                                              \
    const bool ok = api_.Export(&n) == 1;                                   \
    Answered();                                                             \
    const std::string text = ok ? Prefix + std::to_string(n) : ErrorText(); \
    screen_.Status(std::string(#Export ": ") + text);                       \
    screen_.Show(text);                                                     \
  }

// The macro is undefined right after these four uses, so it reaches no later code.
DEMO_NUMBER_QUERY(KKMNum, GetKKMNum, std::string("Заводской номер ККМ = "))
DEMO_NUMBER_QUERY(KLNum, GetKLNum, std::string("Номер текущей контрольной ленты = "))
DEMO_NUMBER_QUERY(SmenaNum, GetSmenaNum, std::string("Номер текущей смены = "))
DEMO_NUMBER_QUERY(CheckCount, GetCheckCount, std::string("Количество закрытых чеков в текущей смене = "))
#undef DEMO_NUMBER_QUERY

void Actions::KKMVers() {
  // The result is taken as hundredths, so 123 is shown as 1,23 with ','; there is no error check,
  // and the value is shown even when the call fails.
  const int v = api_.GetKKMVers();
  Answered();
  const std::string text = "Версия ПО ККМ = " + FormatGeneral(v / 100.0, screen_.Separator());
  screen_.Status("GetKKMVers: " + text);
  screen_.Show(text);
}

void Actions::SmenaStatus() {
  int s = 0;
  const bool ok = api_.GetSmenaStatus(&s) == 1;
  Answered();
  // Any nonzero status counts as an open shift.
  const std::string text = ok ? (s != 0 ? "Смена открыта" : "Смена закрыта") : ErrorText();
  screen_.Status("GetSmenaStatus: " + text);
  screen_.Show(text);
}

// --- Service -------------------------------------------------------------------------------

void Actions::ClearIndicator() {
  const bool ok = api_.ClearIndicator() == 1;
  Answered();
  if (ok) {
    screen_.Status("ClearIndicator: индикатор покупателя очищен.");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("ClearIndicator: индикатор не очищен: " + error);
  screen_.Show(error);
}

void Actions::Feed(int lines) {
  const bool ok = api_.Feed(lines) == 1;
  Answered();
  if (ok) {
    screen_.Status("Feed: бумага прогнана, строк: " + std::to_string(lines) + ".");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("Feed: бумага не прогнана: " + error);
  screen_.Show(error);
}

// The result of Lock is ignored; the box always shows the driver's last message.
void Actions::Lock() {
  api_.Lock();
  Answered();
  const std::string text = ErrorText();
  screen_.Status("Lock: " + text);
  screen_.Show(text);
}

void Actions::UnLock() {
  api_.UnLock();
  Answered();
  const std::string text = ErrorText();
  screen_.Status("UnLock: " + text);
  screen_.Show(text);
}

void Actions::PrintStr(const std::string& line) {
  // The "0 " prefix is added before conversion, and the same text, prefix included, appears in the
  // status line and in the failure box.
  const std::string text = "0 " + line;
  const bool ok = api_.KKMPrintStr(ToDriver(text).c_str()) == 1;
  Answered();
  if (ok) {
    screen_.Status("PrintStr: напечатана строка «" + text + "».");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("PrintStr: строка не напечатана: " + error);
  screen_.Show(error + "\r\n" + text);
}

void Actions::Version() {
  const int v = api_.GetKKMVers();
  // Unlike KKMVers, success here is judged by an error code of 0, on the same scale of hundredths.
  const bool ok = api_.GetErrorCode() == 0;
  Answered();
  const std::string text = ok ? "Версия ККМ: " + FormatGeneral(v * 0.01, screen_.Separator()) : ErrorText();
  screen_.Status("GetVersion: " + text);
  screen_.Show(text);
}

void Actions::PrintZReport(const std::string& password) {
  const bool ok = api_.PrintZReport(ToDriver(password).c_str()) == 1;
  Answered();
  if (ok) {
    screen_.Status("PrintZReport: Z-отчёт напечатан, смена закрыта.");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("PrintZReport: Z-отчёт не напечатан: " + error);
  screen_.Show(error);
}

void Actions::SetProtocolDir(const std::string& directory) {
  // The driver takes any text; a directory that is not there would lose the log in silence.
  std::error_code ec;
  // The bytes are taken as UTF-8 through u8string, and the error_code overload makes a filesystem
  // error count as "not a directory" instead of throwing.
  const std::u8string u8(directory.begin(), directory.end());
  if (!std::filesystem::is_directory(std::filesystem::path(u8), ec)) {
    const std::string text = "Каталог не существует: журнал пишется туда же, что и раньше.\r\n" + directory;
    screen_.Status("SetProtocolDir: каталога «" + directory + "» нет, журнал пишется туда же, что и раньше.");
    screen_.Show(text);
    return;
  }
  // The indicator is not updated here, since no connection is needed for this call.
  if (api_.SetProtocolDir(ToDriver(directory).c_str()) != 1) {
    const std::string error = ErrorText();
    screen_.Status("SetProtocolDir: каталог не принят: " + error);
    screen_.Show(error + "\r\n" + directory);
    return;
  }
  screen_.Status("SetProtocolDir: журнал пишется в каталог «" + directory + "».");
}

void Actions::SetCasherPassword(const std::string& password) {
  const bool ok = api_.SetCasherPassword(ToDriver(password).c_str()) == 1;
  Answered();
  if (ok) {
    screen_.Status("SetCasherPassword: пароль кассира принят.");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("SetCasherPassword: пароль кассира не принят: " + error);
  screen_.Show(error);
}

// --- "Дополнительно" -----------------------------------------------------------------------

void Actions::CheckPrintEx(int copies) {
  const bool ok = api_.CheckPrintEx(copies) == 1;
  Answered();
  if (ok) {
    ForgetPrinted();
    // A negative number of copies gets the "nothing printed" wording; ForgetPrinted runs on
    // success either way.
    screen_.Status(copies < 0 ? "CheckPrintEx: чек передан в ККМ и сброшен, ничего не напечатано."
                              : "CheckPrintEx: чек напечатан, копий после него: " + std::to_string(copies) + ".");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("CheckPrintEx: чек не напечатан: " + error);
  screen_.Show(error);
}

void Actions::CheckPrint02MK() {
  // The instruction is put on the status line before the call, so it shows while the call runs.
  screen_.Status("CheckPrint02MK: ждём подтверждения на ККМ — клавиша [ИТОГ] или [ФЦ],[1],[ВВ].");
  const bool ok = api_.CheckPrint02MK() == 1;
  Answered();
  if (ok) {
    ForgetPrinted();
    screen_.Status("CheckPrint02MK: чек подтверждён на ККМ и напечатан.");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("CheckPrint02MK: чек не напечатан. " + error);
  screen_.Show(error);
}

void Actions::StartWait() {
  const bool ok = api_.StartWait() == 1;
  Answered();
  if (ok) {
    screen_.Status(
        "StartWait: ожидание запущено. Чек напечатается после [ИТОГ] (или [ФЦ],[1],[ВВ]) на ККМ; StopWait прекращает "
        "ожидание.");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("StartWait: ожидание не запущено. " + error);
  screen_.Show(error);
}

void Actions::StopWait() {
  // The result of StopWait is ignored and Answered is not called.
  api_.StopWait();
  screen_.Status("StopWait: ожидание прекращено; чек, не подтверждённый до этого, не печатается.");
}

void Actions::CashInOut(int kopecks) {
  const bool ok = api_.CashInOut(kopecks) == 1;
  Answered();
  // The sign picks the direction and the amount is shown without it: -12550 kopecks reads as a
  // withdrawal of 125,50 р.
  const std::string amount = Number(std::fabs(kopecks / 100.0), 2) + " р.";
  const bool withdrawal = kopecks < 0;
  if (ok) {
    screen_.Status(withdrawal ? "CashInOut: выплачено из кассы " + amount : "CashInOut: внесено в кассу " + amount);
    return;
  }
  const std::string error = ErrorText();
  screen_.Status(withdrawal ? "CashInOut: выплата " + amount + " не проведена: " + error
                            : "CashInOut: внесение " + amount + " не проведено: " + error);
  screen_.Show(error);
}

void Actions::PrintXReport(const std::string& password, int kind) {
  const bool ok = api_.PrintXReport(ToDriver(password).c_str(), kind) == 1;
  Answered();
  // A kind outside 0..5 is still passed to the driver; only its name falls back to the number.
  const std::string name = kind >= 0 && kind < 6 ? kXReportKinds[kind] : std::to_string(kind);
  if (ok) {
    screen_.Status("PrintXReport: X-отчёт «" + name + "» напечатан.");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("PrintXReport: X-отчёт «" + name + "» не напечатан: " + error);
  screen_.Show(error);
}

void Actions::OpenMoneyBox(const std::string& password) {
  const bool ok = api_.OpenMoneyBox(ToDriver(password).c_str()) == 1;
  Answered();
  if (ok) {
    screen_.Status("OpenMoneyBox: денежный ящик открыт.");
    return;
  }
  const std::string error = ErrorText();
  screen_.Status("OpenMoneyBox: денежный ящик не открыт: " + error);
  screen_.Show(error);
}

void Actions::CashSum() {
  double sum = 0;
  const bool ok = api_.GetCashSum(0, &sum) == 1;
  Answered();
  const std::string text = ok ? "Наличные в кассе = " + Number(sum, 2) : ErrorText();
  screen_.Status("GetCashSum: " + text);
  screen_.Show(text);
}

// --- Events --------------------------------------------------------------------------------

std::string Actions::ErrorEventText(int code, const char* cp1251_text) {
  // Static, so event procedures can build the text without an Actions object; a null text gives an
  // empty tail.
  return "VellNordaLib.dll сгенерировала сообщение об ошибке.\r\nКод ошибки = " + std::to_string(code) +
         "  Текст: " + FromDriver(cp1251_text);
}

// The time comes from the caller as already-formatted text.
void Actions::CheckClosed(const std::string& time) { screen_.Status(time + ": чек напечатан."); }

}  // namespace demo::core
