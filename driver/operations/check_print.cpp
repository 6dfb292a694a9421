// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/operations/check_print.h"

#include <string>
#include <string_view>
#include <utility>

#include "driver/commands/check_data.h"
#include "driver/commands/commands.h"
#include "driver/commands/identity.h"
#include "driver/commands/replies.h"
#include "driver/core/codes.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/events.h"
#include "driver/core/log.h"
#include "driver/core/sales_buffer.h"
#include "driver/operations/document_record.h"
#include "driver/operations/settlement.h"
#include "cp1251.h"
#include "driver/platform/platform.h"

namespace vn {

namespace {

using code::kInterfaceError;
using code::kStateError;
using code::kUnsupported;

std::string Num(int64_t v) { return std::to_string(v); }

std::string PurchaseLine(uint32_t i, const Purchase& p) {
  return "Печать покупки "_cp.str() + Num(i + 1) + ": " + "название '"_cp.str() + p.Name + "'," + "цена "_cp.str() +
         FixedDecimal(p.Price, 2) + "," + "кол-во "_cp.str() + FixedDecimal(p.Quantity, 3) + "," + "скидка "_cp.str() +
         FixedDecimal(p.Discount, 2) + "," + "отдел "_cp.str() + Num(p.Section);
}

// Sends purchase i of the run's sale and waits until the register took it; 0 or the failure code.
int TransferPurchase(TNordaVell& driver, SalesBuffer& sale, uint32_t i) {
  LinkState& link = driver.link;
  Purchase& purchase = sale.purchases[i];
  WriteLog(driver, PurchaseLine(i, purchase));

  // Sending and confirming share one budget of attempts per purchase.
  int n = 0;
  uint8_t state = 0;
  while (n < check_print::kMaxPurchaseAttempts) {
    if (!SendPurchase(link, purchase)) {
      WriteLog(driver, "Печать чека: Error при передаче данных о покупке "_cp.str() + Num(i) + " (" +
                           LinkErrorSummary(link) + ")\n");
      const int lc = link.LinkErrorCode;
      if (link_code::IsPurchaseDataRefusal(lc)) return SetError(driver, DriverCodeForLink(lc), {});
    }
    if (!get_state(link, &state))
      return ReportLinkFailure(
          driver, "Печать чека: Error получении инфо о состоянии ККМ (после покупки "_cp.str() + Num(i + 1) + ")");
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

// Every request body of the check is built and measured before the first packet: a check that
// cannot be sent whole is refused with nothing sent, never cut off after its first purchases.
int MeasureCheck(TNordaVell& driver, const SalesBuffer& sale) {
  for (uint32_t i = 0; i < sale.SalesCount(); ++i) {
    const std::size_t size = PurchaseBodySize(sale.purchases[i]);
    if (size <= kMaxRequestBody) continue;
    SetLinkError(driver.link, link_code::kBadRequest, "send_goods");
    return SetError(driver, kInterfaceError,
                    "Печать чека: Error покупка "_cp.str() + Num(i + 1) + ": запрос "_cp.str() + Num(int64_t(size)) +
                        " байт длиннее "_cp.str() + Num(int64_t(kMaxRequestBody)) +
                        " (название слишком длинное); чек не передан в ККМ"_cp.str());
  }
  return 0;
}

// The transfer phase on the run's own copy of the sales buffer: a host that changes the buffer
// from an event cannot change the check on its way, and the buffer keeps the sale until it printed.
int TransferPhase(TNordaVell& driver, SalesBuffer& sale) {
  LinkState& link = driver.link;

  if (!reset_state(link)) return ReportLinkFailure(driver, "Печать чека: Error при сбросе состояния ККМ"_cp);
  RaisePrepareEvent(driver, 1);
  if (!start_request(link)) return ReportLinkFailure(driver, "Печать чека: Error при установке режима online"_cp);
  RaisePrepareEvent(driver, 2);
  if (!show_display(link, "печать чека"_cp))
    WriteLog(driver,
             "Печать чека: Warning ошибка при выводе сообщения на дисплей ("_cp.str() + LinkErrorSummary(link) + ")\n");
  RaisePrepareEvent(driver, 3);
  if (!reset_check(link)) return ReportLinkFailure(driver, "Печать чека: Error при сбросе чека перед печатью"_cp);
  RaisePrepareEvent(driver, 4);
  uint8_t state = 0;
  if (!get_state(link, &state))
    return ReportLinkFailure(driver, "Печать чека: Error получении инфо о состоянии ККМ (перед выводом чека)"_cp);
  if (state != state::kReady)
    return SetError(driver, kInterfaceError,
                    "Печать чека: Error состояния ККМ (перед выводом чека "_cp.str() + Num(state) + ")");

  for (uint32_t i = 0; i < sale.SalesCount(); ++i) {
    if (const int code = TransferPurchase(driver, sale, i)) return code;
    RaisePrepareEvent(driver, 5 + static_cast<int>(90 / sale.SalesCount()) * static_cast<int>(i + 1));
  }

  RaisePrepareEvent(driver, 97);
  WriteLog(driver, "Передача информации о скидке: "_cp.str() + FixedDecimal(sale.DiscountValue, 2) + ", " +
                       "сообщение: "_cp.str() + sale.Bottom);
  if (!SendDiscount(link, sale.DiscountValue))
    return ReportLinkFailure(driver, "Печать чека: Error при передаче информации о скидке"_cp);
  RaisePrepareEvent(driver, 98);
  WriteLog(driver, "Передача информации о типе чека и  наличных: "_cp.str() + "тип чека "_cp.str() +
                       Num(sale.CheckType) + ", " + "наличные "_cp.str() + FixedDecimal(sale.Cash, 2) + ", " +
                       "безналичные "_cp.str() + FixedDecimal(sale.NonCash, 2));
  if (!SendPayment(sale.Cash, sale.CheckType, link, sale.NonCash))
    return ReportLinkFailure(driver, "Печать чека: Error при передаче информации о типе чека и  наличных"_cp);
  if (!SendHeader(sale.Title, link))
    return ReportLinkFailure(driver, "Печать чека: Error при передаче заголовка чека"_cp);
  if (!SendFooter(sale.Bottom, link))
    return ReportLinkFailure(driver, "Печать чека: Error при передаче подвала чека"_cp);
  RaisePrepareEvent(driver, 99);

  // One successful answer within the budget decides; the register is not polled until ready.
  const int answered = FirstAnswer(link, check_print::kReadinessBudgetMs, &state);
  if (!answered && link.Port->Gone())
    return ReportLinkFailure(driver, "Печать чека: Error при ожидании завершения подготовки чека"_cp);
  if (!answered || state != state::kPrepared)
    return SetError(driver, kStateError,
                    "Печать чека: Error при ожидании завершения подготовки чека ("_cp.str() + Num(answered) + "," +
                        Num(state) + "," + LinkErrorName(link) + ")");
  RaisePrepareEvent(driver, 100);
  return 0;
}

enum class PrintCommand { kAccepted, kRefused, kLost };

// The print command goes out one packet at a time: a reply lost after the register took the
// command must not send it again, or a second document comes out. It is sent again only while
// the register still reports the check prepared (not taken). On failure the link error of the
// print command itself is kept.
PrintCommand SendCheckPrintCommand(LinkState& link) {
  for (int n = 0; n < check_print::kPrintCommandAttempts; ++n) {
    if (print_check(link, 1)) return PrintCommand::kAccepted;
    if (link.LinkErrorCode != link_code::kNoReply) return PrintCommand::kRefused;  // the register answered: not taken
    if (link.Port->Gone()) return PrintCommand::kLost;
    const int code = link.LinkErrorCode;
    const std::string text = link.LinkErrorText;
    uint8_t state = 0;
    const bool still_prepared = get_state(link, &state) && state == state::kPrepared;
    SetLinkError(link, code, text);
    if (!still_prepared) return PrintCommand::kLost;  // taken (or printing, and silent meanwhile)
  }
  return PrintCommand::kLost;
}

// The register does not answer while it prints; five answers in all mean it is done. The last
// state read, and whether five came.
bool CompletionWait(LinkState& link, uint8_t* state) {
  platform::Clock& clock = *platform::Current().clock;
  const uint64_t start = clock.TickMs();
  int good = 0;
  *state = 0;
  while (clock.TickMs() - start < check_print::kCompletionBudgetMs && !link.Port->Gone()) {
    uint8_t s = 0;
    if (get_state(link, &s)) {
      ++good;
      *state = s;
    }
    if (good >= check_print::kCompletionAnswers) return true;
  }
  return false;
}

// The check itself (the first copy). Its outcome is decided by the document record from the
// register's counters, read before the transfer and after the print command; the state after
// printing only tells how.
int PrintFirstCopy(TNordaVell& driver, CheckRun* run) {
  LinkState& link = driver.link;
  DocumentRecord& record = DocumentRecord::Of(driver);
  const PrintCommand command = SendCheckPrintCommand(link);
  if (command != PrintCommand::kAccepted)
    WriteLog(driver,
             "Печать чека: Warning ошибка при передаче команды печати чека "_cp.str() + LinkErrorSummary(link) + ")\n");
  const int print_link_code = link.LinkErrorCode;
  uint8_t state = 0;
  const bool settled = CompletionWait(link, &state);
  const bool idle = settled && (state == state::kReady || state == state::kWaiting || state == state::kPrepared);
  const Outcome outcome = record.Settle(driver, command == PrintCommand::kAccepted, idle, "Печать чека: "_cp);
  const RegisterCounters& after = record.Counted();
  if (outcome != Outcome::kUnknown) DocumentCounted(driver, DocumentKind::kCheck, after);

  if (outcome == Outcome::kUnknown) {
    run->silent = !settled;
    if (!settled) MarkLineLost(link);
    return ShowError(
        driver, kInterfaceError,
        record.UnknownDetail(record.UnknownForGood()
                                 ? "Печать чека: Error счетчики ККМ не подтверждают этот чек; чек"_cp.view()
                                 : "Печать чека: Error нет связи с ККМ после печати чека; чек"_cp.view()));
  }

  if (outcome == Outcome::kPrinted) {
    run->printed = true;
    if (driver.ClearBufMode) EmptyAfterCheck(driver.sales);
    if (command != PrintCommand::kAccepted)
      WriteLog(
          driver,
          "Печать чека: ответ на команду печати потерян, счетчики ККМ показывают чек напечатанным (смена "_cp.str() +
              Num(after.shift_number) + ", чеков "_cp.str() + Num(after.check_count) + ")");
    // The sale is on the tape; a hardware error the register reports now is shown, not hidden
    // behind a failure that would make the operator print the sale again.
    int hardware = 0;
    if (!get_errors(link, &hardware))
      WriteLog(driver,
               "Печать чека: Warning не удалось получить инфо об аппаратных ошибках после печати чека "
               "(чек напечатан) ("_cp.str() +
                   LinkErrorSummary(link) + ")");
    else if (hardware != 0)
      ReportLinkFailure(driver, "Печать чека: Warning аппаратная ошибка после печати чека (чек напечатан)"_cp);
    RaiseCloseCheckEvent(driver);
    WriteLog(driver, "Завершение печати чека"_cp);
    return 0;
  }

  int hardware = 0;
  if (!link.Port->Gone() && get_errors(link, &hardware) && hardware != 0)
    return ReportLinkFailure(driver, "Печать чека: Error аппаратная ошибка, чек не напечатан"_cp);
  if (!settled)
    return SetError(driver, kInterfaceError,
                    "Печать чека: Error нет связи с ККМ после печати чека; чек не напечатан"_cp);
  if (state != state::kReady && state != state::kWaiting && state != state::kPrepared)
    return SetError(driver, kStateError,
                    "Печать чека: Error ошибка режима ККМ после печати чека "_cp.str() + Num(state));
  return SetError(
      driver, kStateError,
      "Печать чека: Error чек не напечатан: ККМ не приняла команду печати ("_cp.str() + Num(print_link_code) + ")");
}

// One duplicate: a duplicate leaves no counter behind, so it is never sent twice; a lost
// answer to its print command counts as printed (the register took it or never heard it, and
// only the tape can tell).
int PrintDuplicate(TNordaVell& driver, bool* refused) {
  LinkState& link = driver.link;
  *refused = false;
  if (!print_check(link, 1) && link.LinkErrorCode != link_code::kNoReply) {
    *refused = true;
    return ReportLinkFailure(driver, "Печать чека: Error дубликат не напечатан"_cp);
  }
  uint8_t state = 0;
  if (!CompletionWait(link, &state))
    return SetError(driver, kInterfaceError, "Печать чека: Error нет связи с ККМ после печати чека"_cp);
  if (state != state::kReady && state != state::kWaiting)
    return SetError(driver, kStateError,
                    "Печать чека: Error ошибка режима ККМ после печати чека "_cp.str() + Num(state));
  int hardware = 0;
  if (!get_errors(link, &hardware))
    return ReportLinkFailure(driver, "Печать чека: Error ошибка при получении инфо об аппаратных ошибках"_cp);
  if (hardware != 0) return ReportLinkFailure(driver, "Печать чека: Error аппаратная ошибка после печати чека"_cp);
  RaiseCloseCheckEvent(driver);
  WriteLog(driver, "Завершение печати чека"_cp);
  return 0;
}

// The duplicates of a check that printed: one the register refused is tried once more after
// reset_check, and only while the counters show that check is still the register's last; one
// whose print command it took (or whose answer was lost) counts as printed, whatever follows.
// The check is on the tape whatever happens here; duplicates missing are told with the code of
// the failure.
int PrintDuplicates(TNordaVell& driver, int asked, const RegisterCounters& check, bool retried) {
  LinkState& link = driver.link;
  DocumentRecord& record = DocumentRecord::Of(driver);
  int printed = 0;
  int failure = 0;
  for (int k = 1; k <= asked; ++k) {
    WriteLog(driver, "Печать дубликата чека\n"_cp);
    bool refused = false;
    int code = PrintDuplicate(driver, &refused);
    if (code != 0 && refused) {
      reset_check(link);
      RegisterCounters now;
      if (ReadCounters(link, &now) && now.shift_number == check.shift_number && now.check_count == check.check_count) {
        WriteLog(driver, "Печать дубликата чека: повторная попытка\n"_cp);
        code = PrintDuplicate(driver, &refused);
      }
    }
    if (code != 0 && refused) {
      failure = code;
      break;
    }
    ++printed;
    if (retried) record.DuplicatePrinted(driver);
    if (code != 0) {  // printed, and the register then failed: told, the rest not tried
      failure = code;
      break;
    }
  }
  if (failure == 0) return 0;
  if (printed == asked) return failure;  // every copy printed; the error was raised as an event
  const std::string detail =
      "Печать чека: чек напечатан, дубликатов "_cp.str() + Num(printed) + " из "_cp.str() + Num(asked);
  WriteLog(driver, detail);
  return ShowError(driver, failure, detail);
}

// The retry of a check already printed: nothing is sent but the duplicates still owed.
int FinishRetry(TNordaVell& driver, const Verdict& verdict, CheckRun* run) {
  LinkState& link = driver.link;
  DocumentRecord& record = DocumentRecord::Of(driver);
  run->printed = true;
  if (driver.ClearBufMode) EmptyAfterCheck(driver.sales);
  RaiseCloseCheckEvent(driver);  // the check, now known printed
  int code = 0;
  if (verdict.duplicates_owed > 0) {
    if (!reset_state(link) || !start_request(link)) {
      code = ShowError(driver, DriverCodeForLink(link.LinkErrorCode),
                       "Печать чека: чек напечатан, дубликатов 0 из "_cp.str() + Num(verdict.duplicates_owed));
    } else {
      code = PrintDuplicates(driver, verdict.duplicates_owed, verdict.counters, true);
    }
  }
  record.Finished(driver);
  if (code == 0) SetError(driver, 0, {});
  return code;
}

}  // namespace

int FirstAnswer(LinkState& link, uint64_t budget_ms, uint8_t* state) {
  platform::Clock& clock = *platform::Current().clock;
  const uint64_t start = clock.TickMs();
  *state = 0;
  while (clock.TickMs() - start < budget_ms && !link.Port->Gone()) {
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

int DecideCheck(TNordaVell& driver, int copies, Verdict* verdict) {
  *verdict = DocumentRecord::Of(driver).Decide(driver, CheckAttempt(driver.sales, copies));
  return verdict->kind == Verdict::kRefused ? verdict->code : 0;
}

int PrintCheck(TNordaVell& driver, int copies, CheckRun* run, const Verdict* decided) {
  CheckRun ignored;
  if (!run) run = &ignored;
  // The retry rule first, before anything is sent (a check the confirmation wait prints was
  // decided when the wait started).
  Verdict verdict;
  if (decided) {
    verdict = *decided;
  } else if (copies >= 0) {
    if (const int code = DecideCheck(driver, copies, &verdict)) return code;
  }
  if (verdict.kind == Verdict::kDone) return FinishRetry(driver, verdict, run);

  SalesBuffer sale = driver.sales;
  for (uint32_t i = 0; i < sale.SalesCount(); ++i)  // names are cut in the buffer too, as they are sent
    if (driver.sales.purchases[i].Name.size() > kMaxPurchaseName)
      driver.sales.purchases[i].Name.resize(kMaxPurchaseName);
  if (sale.SalesCount() == 0) {  // an empty check: one purchase of nothing, on the run's copy only
    Purchase empty;
    empty.Name = "Пустой чек"_cp.str();
    empty.Section = 1;
    sale.purchases.push_back(empty);
  }

  WriteLog(driver, "Печать чека: начало"_cp);
  SetError(driver, 0, {});
  RaiseQueryEvent(driver);
  RaisePrepareEvent(driver, 0);
  if (const int code = MeasureCheck(driver, sale)) {
    RecordNotPrinted(driver, {});
    return code;
  }

  RegisterCounters before;
  if (!ReadCounters(driver.link, &before)) {
    RecordNotPrinted(driver, before);  // nothing was sent that prints
    return ReportLinkFailure(driver, "Печать чека: Error при чтении счетчиков ККМ перед печатью"_cp);
  }
  if (copies >= 0) {
    if (const int code = DocumentStarting(driver, DocumentKind::kCheck, before, "Печать чека: "_cp)) {
      RecordNotPrinted(driver, before);
      return code;
    }
  }
  if (const int code = TransferPhase(driver, sale)) {
    RecordNotPrinted(driver, before);
    return code;
  }
  if (copies < 0) {  // transfer only: the check stays prepared, nothing prints, the buffer keeps the sale
    RecordNotPrinted(driver, before);
    return SetError(driver, 0, {});
  }
  if (const int code = DocumentPrinting(driver, DocumentKind::kCheck, before, "Печать чека: "_cp)) {
    RecordNotPrinted(driver, before);
    return code;
  }
  DocumentRecord::Of(driver).Commit(driver, CheckAttempt(sale, copies), before, "Печать чека: "_cp);
  if (const int code = PrintFirstCopy(driver, run)) return code;
  const RegisterCounters check = DocumentRecord::Of(driver).Counted();
  if (const int code = PrintDuplicates(driver, copies, check, false)) return code;
  return driver.ErrorCode == 0 ? 0 : SetError(driver, 0, {});
}

void AfterPrint(TNordaVell& driver, int code, bool silent) {
  LinkState& link = driver.link;
  // A register that went silent after the print command is asked once, a gone one not at all:
  // the check ends within its completion wait and one reply budget.
  if (link.Port->Gone()) {
    ReportLinkFailure(driver, {});
    return;
  }
  const int attempts = silent ? 1 : link::kDefaultAttempts;
  // (A check the host stopped before its print command is prepared in the register: discarded too.)
  if (code == 0 || code == kInterfaceError || code == kStateError || code == code::kOperatorCancelled) {
    if (!reset_check(link, attempts))
      WriteLog(driver,
               "Печать чека: Warning нет связи с ККМ после печати чека "_cp.str() + LinkErrorSummary(link) + ")\n");
    else if (silent)
      silent = false;  // it answers again
  }
  if (!reset_state(link, silent ? 1 : link::kDefaultAttempts))
    WriteLog(driver, "Печать чека: Warning снятие режима  "_cp.str() + LinkErrorSummary(link) + ")\n");
  ReportLinkFailure(driver, {});
}

int CheckPrintExport(TNordaVell& driver, int copies) {
  DeviceIdentity identity;
  if (!ReadDeviceIdentity(&identity, driver.link)) {
    RecordNotPrinted(driver, {});
    ReportLinkFailure(driver, {});
    return 0;
  }
  // The model the name gives: the hardware error table after printing depends on it.
  if (identity.name == "НОРДА-02М"_cp.view()) {
    driver.link.Model = model::k02M;
  } else if (identity.name == "НОРДА-02МК"_cp.view()) {
    driver.link.Model = model::k02MK;
  } else {
    SetError(driver, kUnsupported, "CheckPrint");
    SetError(driver, kUnsupported, {});
    return 0;
  }
  CheckRun run;
  const int code = PrintCheck(driver, copies, &run);
  FinishCheckExport(driver, code, run);
  return code == 0 || run.printed ? 1 : 0;
}

void FinishCheckExport(TNordaVell& driver, int code, const CheckRun& run) {
  // A detail the host must read (unknown outcome, refused retry, duplicates missing) stays.
  const std::string shown = driver.ShownDetail;
  const int link_code = driver.ErrorLinkCode;  // AfterPrint's own commands leave another link state
  AfterPrint(driver, code, run.silent);
  driver.ShownDetail = shown;
  StoreFinalError(driver, code);
  if (code != 0) driver.ErrorLinkCode = link_code;
}

}  // namespace vn
