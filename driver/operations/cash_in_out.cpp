// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/operations/cash_in_out.h"

#include <string>

#include "driver/commands/check_data.h"
#include "driver/commands/commands.h"
#include "driver/core/codes.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/events.h"
#include "driver/core/log.h"
#include "driver/operations/check_print.h"
#include "driver/operations/document_record.h"
#include "driver/operations/settlement.h"
#include "cp1251.h"

namespace vn {

namespace {
using code::kInterfaceError;
using code::kStateError;

// The steps after the counters were read.
int CashInOutSteps(TNordaVell& driver, int32_t kopecks, const RegisterCounters& before) {
  // Readies the register: reset, online mode, display text and an empty check, with progress
  // events 1–4. Only then does it send the sum, and it reports success only when the register
  // answers ready; otherwise the document record and the counters read beforehand decide the
  // outcome.
  LinkState& link = driver.link;
  if (!reset_state(link)) return ReportLinkFailure(driver, "Депозит: Error при сбросе состояния ККМ"_cp);
  RaisePrepareEvent(driver, 1);
  if (!start_request(link)) return ReportLinkFailure(driver, "Депозит: Error при установке режима online"_cp);
  RaisePrepareEvent(driver, 2);
  // A negative amount is a withdrawal (-50000 shows СНЯТИЕ). A display failure is only logged and
  // does not stop the deposit.
  if (!show_display(link, kopecks < 0 ? "СНЯТИЕ"_cp.view() : "ВНЕСЕНИЕ"_cp.view()))
    WriteLog(driver,
             "Депозит: Warning ошибка при выводе сообщения на дисплей ("_cp.str() + LinkErrorSummary(link) + ")\n");
  RaisePrepareEvent(driver, 3);
  if (!reset_check(link)) return ReportLinkFailure(driver, "Депозит: Error при сбросе чека перед печатью"_cp);
  RaisePrepareEvent(driver, 4);
  uint8_t state = 0;
  if (!get_state(link, &state))
    return ReportLinkFailure(driver, "Депозит: Error получении инфо о состоянии ККМ (перед выводом чека)"_cp);
  // Any state other than ready stops the deposit before the sum is sent.
  if (state != state::kReady)
    return SetError(driver, kInterfaceError,
                    "Депозит: Error состояния ККМ (перед выводом чека "_cp.str() + std::to_string(state) + ")");

  if (const int code = DocumentPrinting(driver, DocumentKind::kCash, before, "Депозит: "_cp)) return code;
  DocumentRecord& record = DocumentRecord::Of(driver);
  // The attempt is recorded before add_sum goes out, so a repeated deposit after a lost answer is
  // matched to this document.
  record.Commit(driver, CashAttempt(kopecks), before, "Депозит: "_cp);
  const int sent = SendSum(link, kopecks);
  const std::string sum_text = "Депозит: Error добавление суммы "_cp.str() + std::to_string(kopecks);
  // add_sum's link error is copied now, because FirstAnswer overwrites it before it may be
  // reported.
  const int sum_link_code = link.LinkErrorCode;
  const std::string sum_link_text = link.LinkErrorText;
  RaisePrepareEvent(driver, 99);

  // As at the end of a check transfer, one answer decides; a deposit leaves the register ready.
  const int answered = FirstAnswer(link, check_print::kReadinessBudgetMs, &state);
  if (sent && answered && state == state::kReady) {
    record.Accepted(driver);
    RaisePrepareEvent(driver, 100);
    return SetError(driver, 0, {});
  }

  // Whatever the register answered to add_sum, or did not, the drawer tells.
  const Outcome outcome = record.Settle(driver, sent != 0, answered != 0 && !link.Port->Gone(), "Депозит: "_cp);
  // The document is counted only when the outcome is known to be printed or not printed.
  if (outcome != Outcome::kUnknown) DocumentCounted(driver, DocumentKind::kCash, record.Counted());
  if (outcome == Outcome::kPrinted) {
    WriteLog(driver, "Депозит: сумма в кассе изменилась на "_cp.str() + std::to_string(kopecks) +
                         " коп., документ напечатан"_cp.str());
    RaisePrepareEvent(driver, 100);
    return SetError(driver, 0, {});
  }
  if (outcome == Outcome::kNotPrinted) {
    if (!sent) {
      WriteLog(driver, sum_text);
      // The sum never went out, so the failure reported is add_sum's own link error and not the
      // readiness wait's.
      SetLinkError(link, sum_link_code, sum_link_text);
      return ReportLinkFailure(driver, sum_text);
    }
    // The sum was sent but the register did not end ready: the text gives answered, state and the
    // link error name, e.g. (1,162,…).
    return SetError(driver, kStateError,
                    "Депозит: Error при ожидании завершения подготовки чека ("_cp.str() + std::to_string(answered) +
                        "," + std::to_string(state) + "," + LinkErrorName(link) + ")");
  }
  // With no answer at all, the line is marked lost before the unknown outcome is shown.
  if (!answered) MarkLineLost(link);
  return ShowError(driver, kInterfaceError,
                   record.UnknownDetail("Депозит: Error нет связи с ККМ после команды; документ"_cp));
}

}  // namespace

int CashInOutBody(TNordaVell& driver, int32_t kopecks) {
  LinkState& link = driver.link;
  WriteLog(driver, "Депозит: начало"_cp);
  SetError(driver, 0, {});
  RaiseQueryEvent(driver);
  RaisePrepareEvent(driver, 0);

  // The same deposit after an outcome that was unknown: one document.
  DocumentRecord& record = DocumentRecord::Of(driver);
  // kDone means an earlier attempt with an unknown outcome is now known to have printed, so no
  // second document is made.
  const Verdict verdict = record.Decide(driver, CashAttempt(kopecks));
  if (verdict.kind == Verdict::kRefused) return verdict.code;
  if (verdict.kind == Verdict::kDone) {
    record.Finished(driver);
    driver.last_document.outcome = LastDocument::kPrinted;
    RaisePrepareEvent(driver, 100);
    return SetError(driver, 0, {});
  }

  // The drawer's cash before: a document whose answer was lost is judged by how it moved.
  RegisterCounters before;
  // A failed read still records the document as not printed.
  if (!ReadCounters(link, &before)) {
    RecordNotPrinted(driver, before);
    return ReportLinkFailure(driver, "Депозит: Error при чтении счетчиков ККМ"_cp);
  }
  if (const int code = DocumentStarting(driver, DocumentKind::kCash, before, "Депозит: "_cp)) {
    RecordNotPrinted(driver, before);
    return code;
  }
  const int code = CashInOutSteps(driver, kopecks, before);
  // An unknown outcome is left as it is, so that Decide can judge a repeat of the same deposit.
  if (code != 0 && driver.last_document.outcome != LastDocument::kUnknown) RecordNotPrinted(driver, before);
  return code;
}

}  // namespace vn
