#include "driver/operations/reports.h"

#include <cstdint>
#include <string>

#include "driver/commands/commands.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/log.h"
#include "driver/operations/settlement.h"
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

// Everything after the report command: its outcome is taken before the polling changes the
// link state, and the register is always given 30 s to come back, whatever the command did.
// A report whose answer was lost is judged by the counters where they tell (a Z report closes
// the shift); an X report leaves no trace, so it is reported as possibly printed.
int Settle(TNordaVell& driver, int report_ok, const ReportTexts& t, const RegisterCounters* before) {
  LinkState& link = driver.link;
  const int report_link_code = link.LinkErrorCode;
  const std::string report_link_text = link.LinkErrorText;
  int code = DriverCodeForLink(link.LinkErrorCode);
  std::string summary = std::string(t.prefix) + LinkErrorName(link);
  if (!report_ok) WriteLog(driver, std::string(t.failed) + LinkPart(link));
  const bool lost = !report_ok && report_link_code == link_code::kNoReply;

  platform::Clock& clock = *platform::Current().clock;
  const uint64_t start = clock.TickMs();
  bool answered = false;
  while (!answered && !link.Port->Gone() && clock.TickMs() - start < reports::kSettleBudgetMs)
    answered = reset_state(link) != 0;
  if (!answered) WriteLog(driver, std::string(t.still_online) + LinkPart(link));

  if (lost) {
    RegisterCounters after;
    if (before && !link.Port->Gone() && ReadCounters(link, &after)) {
      DocumentCounted(driver, DocumentKind::kZReport, after);
      if (!ZReportPrinted(*before, after)) {
        RecordDocument(driver, LastDocument::kNotPrinted, after);
        SetLinkError(link, report_link_code, report_link_text);
        return SetError(driver, code, summary);
      }
      WriteLog(driver, std::string(t.prefix) +
                           "ответ потерян, счетчики ККМ показывают смену закрытой (смена "_cp.str() +
                           std::to_string(after.shift_number) + ")");
      RecordDocument(driver, LastDocument::kPrinted, after);
      code = 0;
      summary = std::string(t.prefix) + LinkErrorText(0);
    } else {
      if (before)
        RecordUnknown(driver, PendingDocument{PendingDocument::Kind::kZReport, *before, 0, {}});
      else
        RecordDocument(driver, LastDocument::kUnknown, RegisterCounters{});  // an X report leaves no counter
      return SetError(driver, DriverCodeForLink(link_code::kNoReply),
                      MayHavePrinted(std::string(t.prefix) + std::string(t.document), before != nullptr));
    }
  } else if (code != 0) {
    if (before) RecordDocument(driver, LastDocument::kNotPrinted, *before);
    return SetError(driver, code, summary);
  } else {
    if (before) RecordDocument(driver, LastDocument::kPrinted, *before);
  }
  int hardware = 0;
  if (!get_errors(link, &hardware)) return ReportLinkFailure(driver, t.no_errors_query);
  if (hardware != 0) return ReportLinkFailure(driver, t.hardware);
  return SetError(driver, 0, summary);
}

}  // namespace

int PrintZReportBody(TNordaVell& driver, std::string_view password) {
  LinkState& link = driver.link;
  RegisterCounters before;
  if (!ReadCounters(link, &before)) {
    RecordDocument(driver, LastDocument::kNotPrinted, before);
    return ReportLinkFailure(driver, "Вывод Z отчета: Error при чтении счетчиков ККМ"_cp);
  }
  // A Z report is one command: the host's two calls come together.
  int refused = DocumentStarting(driver, DocumentKind::kZReport, before, "Вывод Z отчета: "_cp);
  if (!refused) refused = DocumentPrinting(driver, DocumentKind::kZReport, before, "Вывод Z отчета: "_cp);
  if (const int code = refused) {
    RecordDocument(driver, LastDocument::kNotPrinted, before);
    return code;
  }
  if (!start_request(link)) {
    RecordDocument(driver, LastDocument::kNotPrinted, before);
    return ReportLinkFailure(driver, "Вывод Z отчета: Error при установке режима online"_cp);
  }
  const int ok = close_wday(link, password);
  return Settle(driver, ok, kZ, &before);
}

int PrintXReportBody(TNordaVell& driver, std::string_view password, int type) {
  LinkState& link = driver.link;
  if (!strat_cash_mode(link, password)) return ReportLinkFailure(driver, "Вывод X отчета: strat_cash_mode"_cp);
  if (!start_request(link)) return ReportLinkFailure(driver, "Вывод X отчета: Error при установке режима online"_cp);
  const int ok = print_report_x(link, password, static_cast<uint8_t>(type & 0xFF));
  return Settle(driver, ok, kX, nullptr);
}

}  // namespace vn
