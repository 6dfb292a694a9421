// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// POSIX extension exports: a host's own loop, pump and wait dialog for the confirmation wait; the
// truth about the last document, the link code, the status in one call and a text on the display.
#include "driver/interface/export.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/commands/queries.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/interface/guard.h"
#include "driver/operations/confirmation_wait.h"
#include "driver/operations/document_record.h"
#include "driver/operations/service.h"
#include "driver/platform/platform.h"

extern "C" {

// Returns the pump's descriptor for the host to watch. A refused lock or a caught exception yields
// -1, never 0.
VN_API int VellNordaEventFd(void) try {
  VN_EXPORT_LOCK("VellNordaEventFd", -1);
  return vn::platform::Current().pump->EventFd();
}
VN_EXPORT_BARRIER("VellNordaEventFd", -1)

VN_API int VellNordaDispatch(void) try {
  VN_EXPORT_LOCK("VellNordaDispatch", 0);
  // DispatchPending's count or status is returned unchanged. Nothing here touches the error state.
  return vn::platform::Current().pump->DispatchPending();
}
VN_EXPORT_BARRIER("VellNordaDispatch", 0)

VN_API int VellNordaSetHostPump(void (*pump)(void)) try {
  VN_EXPORT_LOCK("VellNordaSetHostPump", 0);
  // The pointer is stored without a guard, so it can be changed from inside an event.
  vn::platform::Current().pump->host_pump = pump;
  return 1;
}
VN_EXPORT_BARRIER("VellNordaSetHostPump", 0)

VN_API int VellNordaSetWaitDialog(void* (*show)(const char* caption, const char* text, const char* button),
                                  void (*hide)(void* dialog)) try {
  VN_EXPORT_LOCK("VellNordaSetWaitDialog", 0);
  // show and hide are handed to the dialog's SetProvider as a pair.
  vn::platform::Current().dialog->SetProvider(show, hide);
  return 1;
}
VN_EXPORT_BARRIER("VellNordaSetWaitDialog", 0)

VN_API int VellNordaCancelWait(void) try {
  VN_EXPORT_LOCK("VellNordaCancelWait", 0);
  // There is no guard, so a cancel from inside an event or a wait loop still reaches the wait.
  vn::CancelWait(vn::Driver());
  return 1;
}
VN_EXPORT_BARRIER("VellNordaCancelWait", 0)

VN_API int VellNordaLastDocument(int* outcome, int* shiftNumber, int* checkCount) try {
  VN_EXPORT_LOCK("VellNordaLastDocument", 0);
  const vn::LastDocument& last = vn::Driver().last_document;
  // Returns 0 when no document has run. Each output pointer is optional, and null ones are
  // skipped.
  if (!last.ran) return 0;
  if (outcome) *outcome = last.outcome;
  if (shiftNumber) *shiftNumber = static_cast<int>(last.shift_number);
  if (checkCount) *checkCount = static_cast<int>(last.check_count);
  return 1;
}
VN_EXPORT_BARRIER("VellNordaLastDocument", 0)

VN_API int VellNordaSetDocumentHook(VellNordaDocumentHook hook, void* context) try {
  VN_EXPORT_LOCK("VellNordaSetDocumentHook", 0);
  // A null hook also drops its context, so no stale context is kept with no hook.
  vn::Driver().document_hook = {hook, hook ? context : nullptr};
  return 1;
}
VN_EXPORT_BARRIER("VellNordaSetDocumentHook", 0)

VN_API int VellNordaNewDocument(const char* tag) try {
  VN_EXPORT_LOCK("VellNordaNewDocument", 0);
  std::string text = tag ? tag : "";
  // Cut to one less than VellNordaRecord.tag, so a 32-byte field would keep 31 characters plus its
  // terminator when read back.
  if (text.size() > sizeof(VellNordaRecord{}.tag) - 1) text.resize(sizeof(VellNordaRecord{}.tag) - 1);
  vn::DocumentRecord::Of(vn::Driver()).NewDocument(std::move(text));
  return 1;
}
VN_EXPORT_BARRIER("VellNordaNewDocument", 0)

namespace {
// Builds one public counter block from a snapshot. It is called twice with the same entry, for the
// counters before and after the document.
VellNordaCounters CountersOf(const vn::RecordEntry& e, const vn::RegisterCounters& c) {
  VellNordaCounters out{};
  out.size = static_cast<int>(sizeof out);
  out.document = static_cast<int>(e.kind);
  out.shiftNumber = static_cast<int>(c.shift_number);
  out.shiftOpen = c.shift_open ? 1 : 0;
  out.checkCount = static_cast<int>(c.check_count);
  out.drawerCash = c.cash;
  out.shiftTurnover = c.turnover;
  return out;
}
}  // namespace

VN_API int VellNordaReadRecord(VellNordaRecord* record) try {
  VN_EXPORT_LOCK("VellNordaReadRecord", 0);
  // Only the size field is required, so a caller with an older, shorter struct still gets the
  // leading fields.
  if (!record || record->size < static_cast<int>(sizeof(int))) return 0;
  // The report comes from the driver's record, not from the register, so no guard is taken.
  const vn::RecordReport report = vn::DocumentRecord::Of(vn::Driver()).Report(vn::Driver());
  VellNordaRecord full{};
  full.size = static_cast<int>(sizeof full);
  const vn::RecordEntry& e = report.entry;
  full.state = static_cast<int>(e.state);
  full.document = static_cast<int>(e.kind);
  full.inMemoryOnly = report.in_memory_only ? 1 : 0;
  full.letGo = e.let_go ? 1 : 0;
  full.factoryNumber = e.number;
  // Truncated to one byte less than the field; the zero from full{} ends the text.
  std::memcpy(full.tag, e.tag.data(), std::min(sizeof full.tag - 1, e.tag.size()));
  full.copiesAsked = e.copies_asked;
  full.copiesPrinted = e.copies_printed;
  full.amount = e.amount;
  full.before = CountersOf(e, e.before);
  full.after = CountersOf(e, e.after);
  // The same size-capped copy as in the probe, which keeps the caller's size field.
  const int size = std::min<int>(record->size, static_cast<int>(sizeof full));
  std::memcpy(reinterpret_cast<char*>(record) + sizeof(int), reinterpret_cast<const char*>(&full) + sizeof(int),
              static_cast<std::size_t>(size) - sizeof(int));
  // The record is written even when no document is present; only the result tells the two cases
  // apart.
  return report.present ? 1 : 0;
}
VN_EXPORT_BARRIER("VellNordaReadRecord", 0)

VN_API int VellNordaLinkError(int* code, const char** text) try {
  VN_EXPORT_LOCK("VellNordaLinkError", 0);
  const int link_code = vn::Driver().ErrorLinkCode;
  if (code) *code = link_code;
  if (text) *text = vn::LinkErrorText(link_code);
  // Returns 1 only when a link error code is set, while the outputs are filled either way.
  return link_code != 0 ? 1 : 0;
}
VN_EXPORT_BARRIER("VellNordaLinkError", 0)

VN_API int VellNordaShowDisplay(const char* text) try {
  VN_EXPORT_LOCK("VellNordaShowDisplay", 0);
  vn::ExportGuard guard("VellNordaShowDisplay");
  if (guard.refused()) return 0;
  // A null text is sent as an empty display text.
  return vn::ShowDisplayBody(vn::Driver(), text ? std::string_view(text) : std::string_view()) == 0 ? 1 : 0;
}
VN_EXPORT_BARRIER("VellNordaShowDisplay", 0)

VN_API int VellNordaStatus(VellNordaRegisterStatus* status) try {
  VN_EXPORT_LOCK("VellNordaStatus", 0);
  // The caller's struct must reach at least the model field, so every field before the texts can
  // be written.
  if (!status || status->size < static_cast<int>(offsetof(VellNordaRegisterStatus, model))) return 0;
  vn::ExportGuard guard("VellNordaStatus");
  if (guard.refused()) return 0;
  vn::RegisterStatus s;
  const int code = vn::QueryRegisterStatus(vn::Driver(), &s);
  // Only a successful query counts as the host having looked at the status.
  if (code == 0) vn::DocumentRecord::Of(vn::Driver()).Looked(vn::Driver(), vn::DocumentRecord::Look::kStatus);

  // Filled up to the caller's size, so a program built against an older, smaller struct works.
  VellNordaRegisterStatus full{};
  full.size = static_cast<int>(sizeof full);
  // size must be at least 1. The terminator is written explicitly, so a text that is too long is
  // cut to size - 1 characters.
  auto copy_text = [](char* to, std::size_t size, const std::string& from) {
    const std::size_t n = std::min(size - 1, from.size());
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
  };
  // The struct is filled even when the query failed, from whatever s holds.
  copy_text(full.model, sizeof full.model, s.model);
  full.factoryNumber = s.factory_number;
  copy_text(full.version, sizeof full.version, s.version);
  full.shiftOpen = s.shift_open ? 1 : 0;
  full.shiftNumber = static_cast<int>(s.shift_number);
  full.checkCount = static_cast<int>(s.check_count);
  full.drawerCash = s.drawer_cash;
  full.shiftTurnover = s.shift_turnover;
  full.clockDifference = static_cast<int>(s.clock_difference);
  full.hardwareError = s.hardware_error;
  copy_text(full.hardwareErrorText, sizeof full.hardwareErrorText, s.hardware_error_text);
  full.linkRetries = static_cast<int>(s.link_retries);
  const int size = std::min<int>(status->size, static_cast<int>(sizeof full));
  std::memcpy(reinterpret_cast<char*>(status) + sizeof(int), reinterpret_cast<const char*>(&full) + sizeof(int),
              static_cast<std::size_t>(size) - sizeof(int));
  // The outputs were already written above, so only this result says whether they came from the
  // register.
  return code == 0 ? 1 : 0;
}
VN_EXPORT_BARRIER("VellNordaStatus", 0)

}  // extern "C"
