// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/operations/reports.h"

#include <cstdint>
#include <string>

#include "driver/commands/commands.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/log.h"
#include "driver/operations/document_record.h"
#include "driver/operations/settlement.h"
#include "driver/core/codes.h"
#include "driver/link/link_codes.h"
#include "cp1251.h"
#include "driver/platform/platform.h"

namespace vn {

namespace {

// The texts that differ between the two reports.
struct ReportTexts {
  std::string_view prefix;           // of the summary
  std::string_view failed;           // the report command failed
  std::string_view still_online;     // the register did not answer after the report
  std::string_view no_errors_query;  // get_errors failed
  std::string_view hardware;         // get_errors reported a hardware error
  std::string_view document;         // what may have printed when its answer was lost
};

constexpr ReportTexts kZ = {
    "Вывод Z отчета: "_cp,
    "Вывод Z отчета: Error "_cp,
    "Вывод Z отчета: Warning снятие режима online "_cp,
    "Печать Z отчета: Error ошибка при получении инфо об аппартных ошибках"_cp,
    "Печать  Z отчета: Error аппаратная ошибка после печати Z отчета"_cp,
    "нет ответа на команду печати; Z отчет"_cp,
};

constexpr ReportTexts kX = {
    "Вывод X отчета: "_cp,
    "Вывод X отчета: Error "_cp,
    "Вывод X отчета: Warning снятие режима online "_cp,
    "Печать X отчета: Error ошибка при получении инфо об аппартных ошибках"_cp,
    "Печать X отчета: Error аппаратная ошибка после печати X отчета"_cp,
    "нет ответа на команду печати, ККМ не хранит счетчика X отчетов; X отчет"_cp,
};

std::string LinkPart(const LinkState& link) { return LinkErrorSummary(link) + ")\n"; }

// An answer to a report command that does not say what the register did: lost, unreadable,
// or a status outside the command's table.
bool Doubtful(int link_code) {
  return link_code == link_code::kNoReply || link_code == link_code::kBadReply || link_code == link_code::kUnknown;
}

// Everything after the report command: its outcome is taken before the polling changes the
// link state, and the register is always given 30 s to come back, whatever the command did.
// A Z report is judged by the counters (it closes the shift) whatever the answer was; an X
// report leaves no trace, so a doubtful answer leaves it possibly printed. A report that printed
// and a hardware error read after it is 1 with the error raised as an event.
int Settle(TNordaVell& driver, int report_ok, const ReportTexts& t, DocumentKind kind) {
  LinkState& link = driver.link;
  DocumentRecord& record = DocumentRecord::Of(driver);
  const int report_link_code = link.LinkErrorCode;
  const std::string report_link_text = link.LinkErrorText;
  const int code = DriverCodeForLink(link.LinkErrorCode);
  const std::string summary = std::string(t.prefix) + LinkErrorName(link);
  if (!report_ok) WriteLog(driver, std::string(t.failed) + LinkPart(link));

  platform::Clock& clock = *platform::Current().clock;
  const uint64_t start = clock.TickMs();
  bool answered = false;
  while (!answered && !link.Port->Gone() && clock.TickMs() - start < reports::kSettleBudgetMs)
    answered = reset_state(link) != 0;
  if (!answered) WriteLog(driver, std::string(t.still_online) + LinkPart(link));

  Outcome outcome = Outcome::kNotPrinted;
  if (kind == DocumentKind::kZReport) {
    outcome = record.Settle(driver, report_ok != 0, answered, t.prefix);
    if (outcome != Outcome::kUnknown) DocumentCounted(driver, DocumentKind::kZReport, record.Counted());
    if (outcome == Outcome::kPrinted && !report_ok)
      WriteLog(driver, std::string(t.prefix) +
                           "ответ не ясен, счетчики ККМ показывают смену закрытой (смена "_cp.str() +
                           std::to_string(record.Counted().shift_number) + ")");
  } else if (report_ok) {
    record.Accepted(driver);
    outcome = Outcome::kPrinted;
  } else if (Doubtful(report_link_code)) {
    outcome = record.Settle(driver, false, answered, t.prefix);  // no counter: unknown
  } else {
    record.Settle(driver, false, answered, t.prefix);
    driver.last_document.outcome = LastDocument::kNotPrinted;
  }

  int hardware = 0;
  const bool asked = answered && get_errors(link, &hardware);
  if (outcome == Outcome::kUnknown && kind == DocumentKind::kXReport && asked && hardware != 0) {
    // The register says why it could not print the report (paper out): not printed.
    driver.last_document.outcome = LastDocument::kNotPrinted;
    return ReportLinkFailure(driver, t.hardware);
  }
  if (outcome == Outcome::kUnknown) {
    if (asked && hardware != 0) {
      SetLinkError(link, hardware, {});
      return ShowError(driver, DriverCodeForLink(hardware),
                       record.UnknownDetail(std::string(t.prefix) + std::string(t.document)));
    }
    SetLinkError(link, link_code::kNoReply, report_link_text);
    return ShowError(driver, DriverCodeForLink(link_code::kNoReply),
                     record.UnknownDetail(std::string(t.prefix) + std::string(t.document)));
  }
  if (outcome == Outcome::kNotPrinted) {
    // A report refused while the paper is out tells why.
    if (asked && hardware != 0) return ReportLinkFailure(driver, t.hardware);
    SetLinkError(link, report_link_code, report_link_text);
    return SetError(driver, code == 0 ? code::kStateError : code, summary);
  }
  if (!asked) {
    WriteLog(driver, std::string(t.no_errors_query) + " (отчет напечатан)"_cp.str());
    return SetError(driver, 0, std::string(t.prefix) + LinkErrorText(0));
  }
  if (hardware != 0) {
    ReportLinkFailure(driver, t.hardware);  // the event tells the operator; the report is on the tape
    return SetError(driver, 0, std::string(t.prefix) + LinkErrorText(0));
  }
  return SetError(driver, 0, std::string(t.prefix) + LinkErrorText(0));
}

}  // namespace

int PrintZReportBody(TNordaVell& driver, std::string_view password) {
  LinkState& link = driver.link;
  RegisterCounters before;
  if (!ReadCounters(link, &before)) {
    RecordNotPrinted(driver, before);
    return ReportLinkFailure(driver, "Вывод Z отчета: Error при чтении счетчиков ККМ"_cp);
  }
  // The retry of a Z report that printed: the shift is still closed with the number it left.
  DocumentRecord& record = DocumentRecord::Of(driver);
  const Verdict verdict = record.Decide(driver, ReportAttempt(DocumentKind::kZReport), &before);
  if (verdict.kind == Verdict::kRefused) return verdict.code;
  if (verdict.kind == Verdict::kDone) {
    record.Finished(driver);
    driver.last_document = {true, LastDocument::kPrinted, before.shift_number, before.check_count};
    return SetError(driver, 0, "Вывод Z отчета: "_cp.str() + LinkErrorText(0));
  }
  // A Z report is one command: the host's two calls come together.
  int refused = DocumentStarting(driver, DocumentKind::kZReport, before, "Вывод Z отчета: "_cp);
  if (!refused) refused = DocumentPrinting(driver, DocumentKind::kZReport, before, "Вывод Z отчета: "_cp);
  if (const int code = refused) {
    RecordNotPrinted(driver, before);
    return code;
  }
  if (!start_request(link)) {
    RecordNotPrinted(driver, before);
    return ReportLinkFailure(driver, "Вывод Z отчета: Error при установке режима online"_cp);
  }
  record.Commit(driver, ReportAttempt(DocumentKind::kZReport), before, "Вывод Z отчета: "_cp);
  const int ok = close_wday(link, password);
  return Settle(driver, ok, kZ, DocumentKind::kZReport);
}

int PrintXReportBody(TNordaVell& driver, std::string_view password, int type) {
  LinkState& link = driver.link;
  DocumentRecord& record = DocumentRecord::Of(driver);
  record.Decide(driver, ReportAttempt(DocumentKind::kXReport));  // an X report is never a retry
  if (!strat_cash_mode(link, password)) {
    RecordNotPrinted(driver, {});
    return ReportLinkFailure(driver, "Вывод X отчета: strat_cash_mode"_cp);
  }
  if (!start_request(link)) {
    RecordNotPrinted(driver, {});
    return ReportLinkFailure(driver, "Вывод X отчета: Error при установке режима online"_cp);
  }
  record.Commit(driver, ReportAttempt(DocumentKind::kXReport), RegisterCounters{}, "Вывод X отчета: "_cp);
  const int ok = print_report_x(link, password, static_cast<uint8_t>(type & 0xFF));
  return Settle(driver, ok, kX, DocumentKind::kXReport);
}

}  // namespace vn
