// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/operations/settlement.h"

#include "VellNorda02MK.h"
#include "driver/commands/identity.h"
#include "driver/commands/replies.h"
#include "driver/core/codes.h"
#include "driver/core/errors.h"
#include "driver/core/log.h"
#include "cp1251.h"

namespace vn {

namespace {
using code::kInterfaceError;
}  // namespace

// Settlement helpers shared by the document exports. ReadCounters copies the register's shift
// state into RegisterCounters. The host's document hook is called at three stages: 0 before
// anything is sent, 2 just before the committing command, 1 once the document is counted. A
// refusal at stage 0 or 2 stops the export with kOperatorCancelled, while the answer at stage 1 is
// ignored. EnterRegisterExport starts every register export: it reopens a port that is gone,
// checks that the same register answers there, then lets DocumentRecord::AtEntry settle any
// leftover record.
int ReadCounters(LinkState& link, RegisterCounters* counters, int attempts) {
  ShiftState shift;
  if (!ReadShiftState(link, &shift, attempts)) return 0;
  counters->shift_number = shift.ShiftNumber;
  counters->shift_open = shift.ShiftOpen;
  counters->check_count = shift.CheckCount;
  counters->turnover = shift.ShiftSum;
  counters->cash = shift.CashSum;
  return 1;
}

namespace {
// With no hook set, or on Windows where a set hook is never called, the answer is 1, so the
// document goes on.
int CallDocumentHook(TNordaVell& driver, int stage, DocumentKind kind, const RegisterCounters& counters) {
  const DocumentHook hook = driver.document_hook;
  if (!hook.call) return 1;
#if defined(_WIN32)
  (void)stage, (void)kind, (void)counters;
  return 1;
#else
  VellNordaCounters c{};
  c.size = sizeof c;
  c.document = static_cast<int>(kind);
  c.shiftNumber = static_cast<int>(counters.shift_number);
  c.shiftOpen = counters.shift_open ? 1 : 0;
  c.checkCount = static_cast<int>(counters.check_count);
  c.drawerCash = counters.cash;
  c.shiftTurnover = counters.turnover;
  // An exception escaping the hook counts as a refusal (0), which stages 0 and 2 turn into
  // kOperatorCancelled.
  try {
    return hook.call(stage, &c, hook.context);
  } catch (...) {
    return 0;  // a hook that failed has not recorded the document
  }
#endif
}
}  // namespace

int DocumentStarting(TNordaVell& driver, DocumentKind kind, const RegisterCounters& before, std::string_view who) {
  // 0 lets the export go on; a refusal is logged, and nothing has reached the register yet.
  if (CallDocumentHook(driver, 0, kind, before)) return 0;
  WriteLog(driver,
           std::string(who) + "Error программа отказалась от документа перед отправкой; ничего не отправлено"_cp.str());
  return SetError(driver, code::kOperatorCancelled,
                  std::string(who) + "Error документ отменен программой до отправки"_cp.str());
}

int DocumentPrinting(TNordaVell& driver, DocumentKind kind, const RegisterCounters& before, std::string_view who) {
  // Called after DocumentStarting and just before the committing command, so a refusal here still
  // means the document was not printed.
  if (CallDocumentHook(driver, 2, kind, before)) return 0;
  WriteLog(driver, std::string(who) +
                       "Error программа отказалась от документа перед командой печати; документ не напечатан"_cp.str());
  return SetError(driver, code::kOperatorCancelled,
                  std::string(who) + "Error документ отменен программой до печати"_cp.str());
}

void DocumentCounted(TNordaVell& driver, DocumentKind kind, const RegisterCounters& after) {
  // The document is already counted, so there is nothing left to refuse and the hook's answer is
  // dropped.
  CallDocumentHook(driver, 1, kind, after);
}

void MarkLineLost(LinkState& link) {
  // Both cases set kNoReply; only the detail tells a vanished device from a silent one.
  if (link.Port->Gone())
    SetLinkError(link, link_code::kNoReply, "устройство отключено"_cp);
  else
    SetLinkError(link, link_code::kNoReply, "ККМ не отвечает на запросы."_cp);
}

// Callers that read no counters (the X report) pass an empty RegisterCounters, so the shift and
// check numbers stored are that object's defaults.
void RecordNotPrinted(TNordaVell& driver, const RegisterCounters& counters) {
  LastDocument& last = driver.last_document;
  last.ran = true;
  last.outcome = LastDocument::kNotPrinted;
  last.shift_number = counters.shift_number;
  last.check_count = counters.check_count;
}

// settled_later false: no counter can confirm the document, so only the tape tells. true: the link
// broke after the print command, and the next driver call settles the outcome.
std::string MayHavePrinted(std::string_view what, bool settled_later) {
  if (!settled_later)
    return std::string(what) +
           " мог быть напечатан: ККМ не может подтвердить его своими счетчиками; проверьте чековую ленту ККМ перед "
           "повторной печатью"_cp.str();
  return std::string(what) +
         " мог быть напечатан: связь с ККМ прервалась после команды печати. Сверьте число чеков смены "
         "(GetCheckCount) и чековую ленту перед повторной печатью; следующий вызов драйвера уточнит результат"_cp.str();
}

namespace {

// The register at a reopened port must be the one that was connected.
int CheckSameRegister(TNordaVell& driver) {
  DeviceIdentity identity;
  // A failed read does not block the export; only a different name or number does.
  if (!ReadDeviceIdentity(&identity, driver.link)) return 0;  // the export's own commands will fail and say why
  if (identity.name == driver.identity.name && identity.num == driver.identity.num) return 0;
  const std::string text = "На порту "_cp.str() + driver.link.Port->device_path() + " другая ККМ ("_cp.str() +
                           identity.name + " № "_cp.str() + std::to_string(identity.num) + " вместо № "_cp.str() +
                           std::to_string(driver.identity.num) + "): выполните подключение заново"_cp.str();
  // The port is closed so that the next exports fail until the host reconnects.
  driver.link.Port->Close();
  return SetError(driver, kInterfaceError, text);
}

}  // namespace

int EnterRegisterExport(TNordaVell& driver, bool fiscal) {
  Serial& port = *driver.link.Port;
  // The identity check runs only after a successful reopen; a port that was never lost skips it.
  if (port.Gone() && port.Reopen()) {
    WriteLog(driver, "Порт "_cp.str() + port.device_path() + " открыт заново"_cp.str());
    if (const int code = CheckSameRegister(driver)) return code;
  }
  return DocumentRecord::Of(driver).AtEntry(driver, fiscal);
}

}  // namespace vn
