#include "driver/operations/check_print.h"

#include <string>
#include <string_view>

#include "driver/commands/check_data.h"
#include "driver/commands/commands.h"
#include "driver/commands/replies.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/events.h"
#include "driver/core/log.h"
#include "driver/platform/cp1251.h"
#include "driver/platform/platform.h"

namespace vn {

namespace {

constexpr int kInterfaceError = 2;
constexpr int kStateError = 94;

std::string Num(int64_t v) { return std::to_string(v); }

std::string PurchaseLine(uint32_t i, const Purchase& p) {
  return "Печать покупки "_cp.str() + Num(i + 1) + ": " + "название '"_cp.str() + p.Name + "'," + "цена "_cp.str() +
         FixedDecimal(p.Price, 2) + "," + "кол-во "_cp.str() + FixedDecimal(p.Quantity, 3) + "," +
         "скидка "_cp.str() + FixedDecimal(p.Discount, 2) + "," + "отдел "_cp.str() + Num(p.Section);
}

// Steps 10.1 to 10.5 for purchase i; 0 or the failure code.
int TransferPurchase(TNordaVell& driver, uint32_t i) {
  LinkState& link = driver.link;
  Purchase& purchase = driver.sales.purchases[i];
  WriteLog(driver, PurchaseLine(i, purchase));

  // Sending and confirming share one budget of attempts per purchase.
  int n = 0;
  uint8_t state = 0;
  while (n < check_print::kMaxPurchaseAttempts) {
    if (!SendPurchase(link, purchase)) {
      WriteLog(driver, "Печать чека: Error при передаче данных о покупке "_cp.str() + Num(i) + " (" + LinkErrorSummary(link) +
                           ")\n");
      const int lc = link.LinkErrorCode;
      if (lc == 14 || lc == 15 || lc == 16) return SetError(driver, DriverCodeForLink(lc), {});
    }
    if (!get_state(link, &state))
      return ReportLinkFailure(driver,
                               "Печать чека: Error получении инфо о состоянии ККМ (после покупки "_cp.str() + Num(i + 1) + ")");
    ++n;
    if (state != state::kReady) break;
  }
  if (state != state::kPurchaseTaken)
    return SetError(driver, kInterfaceError,
                    "Печать чека: Error состояния ККМ после покупки "_cp.str() + Num(i + 1) + "," + Num(state));

  while (n < check_print::kMaxPurchaseAttempts) {
    ++n;
    if (confirm_goods(link)) break;
    WriteLog(driver, "Печать чека: Error при подтверждении данных о покупке "_cp.str() + Num(i + 1) + " (" +
                         LinkErrorName(link) + ")");
    CheckState check;
    if (!ReadCheckState(&check, link))
      return ReportLinkFailure(driver, "Печать чека: Error при запросе кол-ва покупок в чеке"_cp.str() + Num(i + 1));
    if (check.PurchaseCount == i + 1) break;  // the register took it although the answer was lost
  }

  if (!get_state(link, &state))
    return ReportLinkFailure(driver, "Печать чека: Error получении инфо о состоянии ККМ после добавления покупки"_cp);
  if (state != state::kReady)
    return SetError(driver, kInterfaceError,
                    "Печать чека: Error ошибка при подтверждении добавления покупки "_cp.str() + Num(i + 1) + "(" +
                        std::string(1, static_cast<char>(state)) + ")");
  return 0;
}

int TransferPhase(TNordaVell& driver) {
  LinkState& link = driver.link;
  SalesBuffer& sales = driver.sales;

  WriteLog(driver, "Печать чека: начало"_cp);
  SetError(driver, 0, {});
  RaiseQueryEvent(driver);
  RaisePrepareEvent(driver, 0);

  if (!reset_state(link)) return ReportLinkFailure(driver, "Печать чека: Error при сбросе состояния ККМ"_cp);
  RaisePrepareEvent(driver, 1);
  if (!start_request(link)) return ReportLinkFailure(driver, "Печать чека: Error при установке режима online"_cp);
  RaisePrepareEvent(driver, 2);
  if (!show_display(link, "печать чека"_cp))
    WriteLog(driver, "Печать чека: Warning ошибка при выводе сообщения на дисплей ("_cp.str() + LinkErrorSummary(link) + ")\n");
  RaisePrepareEvent(driver, 3);
  if (!reset_check(link)) return ReportLinkFailure(driver, "Печать чека: Error при сбросе чека перед печатью"_cp);
  RaisePrepareEvent(driver, 4);
  uint8_t state = 0;
  if (!get_state(link, &state))
    return ReportLinkFailure(driver, "Печать чека: Error получении инфо о состоянии ККМ (перед выводом чека)"_cp);
  if (state != state::kReady)
    return SetError(driver, kInterfaceError,
                    "Печать чека: Error состояния ККМ (перед выводом чека "_cp.str() + Num(state) + ")");

  if (sales.SalesCount == 0) AddSale(driver, "Пустой чек"_cp, 0.0, 0.0, 1, 0.0);  // its result is not examined

  for (uint32_t i = 0; i < sales.SalesCount; ++i) {
    if (const int code = TransferPurchase(driver, i)) return code;
    RaisePrepareEvent(driver, 5 + static_cast<int>(90 / sales.SalesCount) * static_cast<int>(i + 1));
  }

  RaisePrepareEvent(driver, 97);
  WriteLog(driver, "Передача информации о скидке: "_cp.str() + FixedDecimal(sales.DiscountValue, 2) + ", " +
                       "сообщение: "_cp.str() + sales.Bottom);
  if (!SendDiscount(link, sales.DiscountValue))
    return ReportLinkFailure(driver, "Печать чека: Error при передаче информации о скидке"_cp);
  RaisePrepareEvent(driver, 98);
  WriteLog(driver, "Передача информации о типе чека и  наличных: "_cp.str() + "тип чека "_cp.str() +
                       Num(sales.CheckType) + ", " + "наличные "_cp.str() + FixedDecimal(sales.Cash, 2) + ", " +
                       "безналичные "_cp.str() + FixedDecimal(sales.NonCash, 2));
  if (!SendPayment(sales.Cash, sales.CheckType, link, sales.NonCash))
    return ReportLinkFailure(driver, "Печать чека: Error при передаче информации о типе чека и  наличных"_cp);
  if (!SendHeader(sales.Title, link)) return ReportLinkFailure(driver, "Печать чека: Error при передаче заголовка чека"_cp);
  if (!SendFooter(sales.Bottom, link)) return ReportLinkFailure(driver, "Печать чека: Error при передаче подвала чека"_cp);
  RaisePrepareEvent(driver, 99);

  // One successful answer within the budget decides; the register is not polled until ready.
  const int answered = FirstAnswer(link, check_print::kReadinessBudgetMs, &state);
  if (!answered || state != state::kPrepared)
    return SetError(driver, kStateError,
                    "Печать чека: Error при ожидании завершения подготовки чека ("_cp.str() + Num(answered) + "," +
                        Num(state) + "," + LinkErrorName(link) + ")");

  if (driver.ClearBufMode) {
    sales.CheckType = 0;
    sales.Title.clear();
    sales.Bottom.clear();
    sales.DiscountValue = 0;
    sales.SalesCount = 0;
  }
  RaisePrepareEvent(driver, 100);
  return 0;
}

// The print command goes out one packet at a time: a reply lost after the register took the
// command must not send it again, or a second document comes out. The check is sent again only
// while the register still reports it prepared (not taken); a duplicate leaves no such trace
// and goes out once. On failure the link error of the print command itself is kept.
int SendPrintCommand(LinkState& link, bool duplicate) {
  for (int n = 0; n < check_print::kPrintCommandAttempts; ++n) {
    if (print_check(link, 1)) return 1;
    if (duplicate) return 0;
    const int code = link.LinkErrorCode;
    const std::string text = link.LinkErrorText;
    uint8_t state = 0;
    const bool still_prepared = get_state(link, &state) && state == state::kPrepared;
    SetLinkError(link, code, text);
    if (!still_prepared) return 0;  // taken (or printing, and silent meanwhile)
  }
  return 0;
}

// Steps 25.2 to 25.6 for one copy; 0 or the failure code.
int PrintOneCopy(TNordaVell& driver, bool duplicate) {
  LinkState& link = driver.link;
  if (!SendPrintCommand(link, duplicate))
    WriteLog(driver, "Печать чека: Warning ошибка при передаче команды печати чека "_cp.str() + LinkErrorSummary(link) + ")\n");

  // The register does not answer while it prints; five answers in all mean it is done.
  platform::Clock& clock = *platform::Current().clock;
  const uint64_t start = clock.TickMs();
  int good = 0;
  uint8_t state = 0;
  while (clock.TickMs() - start < check_print::kCompletionBudgetMs) {
    uint8_t s = 0;
    if (get_state(link, &s)) {
      ++good;
      state = s;
    }
    if (good >= check_print::kCompletionAnswers) break;
  }
  if (good < check_print::kCompletionAnswers)
    return SetError(driver, kInterfaceError, "Печать чека: Error нет связи с ККМ после печати чека"_cp);
  if (state != state::kReady && state != state::kWaiting)
    return SetError(driver, kStateError,
                    "Печать чека: Error ошибка режима ККМ после печати чека "_cp.str() + Num(state) + "\n");

  int hardware = 0;
  if (!get_errors(link, &hardware))
    return ReportLinkFailure(driver, "Печать чека: Error ошибка при получении инфо об аппаратных ошибках"_cp);
  if (hardware != 0) return ReportLinkFailure(driver, "Печать чека: Error аппаратная ошибка после печати чека"_cp);

  RaiseCloseCheckEvent(driver);
  WriteLog(driver, "Завершение печати чека"_cp);
  return 0;
}

}  // namespace

int FirstAnswer(LinkState& link, uint64_t budget_ms, uint8_t* state) {
  platform::Clock& clock = *platform::Current().clock;
  const uint64_t start = clock.TickMs();
  *state = 0;
  while (clock.TickMs() - start < budget_ms) {
    uint8_t s = 0;
    if (get_state(link, &s)) {
      *state = s;
      return 1;
    }
  }
  return 0;
}

std::string FixedDecimal(int64_t value, int digits) {
  int64_t scale = 1;
  for (int k = 0; k < digits; ++k) scale *= 10;
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string fraction = std::to_string(magnitude % static_cast<uint64_t>(scale));
  fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
  return (value < 0 ? "-" : "") + std::to_string(magnitude / static_cast<uint64_t>(scale)) + "." + fraction;
}

int PrintCheck(TNordaVell& driver, int copies) {
  if (const int code = TransferPhase(driver)) return code;
  if (copies < 0) return SetError(driver, 0, {});
  for (int64_t k = 0; k <= copies; ++k) {
    if (k >= 1) WriteLog(driver, "Печать дубликата чека\n"_cp);
    if (const int code = PrintOneCopy(driver, k >= 1)) return code;
  }
  return SetError(driver, 0, {});
}

void AfterPrint(TNordaVell& driver, int code) {
  LinkState& link = driver.link;
  if (code == 0 || code == kInterfaceError || code == kStateError) {
    if (!reset_check(link))
      WriteLog(driver, "Печать чека: Warning нет связи с ККМ после печати чека "_cp.str() + LinkErrorSummary(link) + ")\n");
  }
  if (!reset_state(link))
    WriteLog(driver, "Печать чека: Warning снятие режима  "_cp.str() + LinkErrorSummary(link) + ")\n");
  ReportLinkFailure(driver, {});
}

}  // namespace vn
