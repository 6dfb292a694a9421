// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Exports of the fiscal operations: checks, deposit and withdrawal, reports, service commands.
#include "driver/interface/export.h"

#include <string_view>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/interface/guard.h"
#include "driver/operations/cash_in_out.h"
#include "driver/operations/check_print.h"
#include "driver/operations/reports.h"
#include "driver/operations/service.h"
#include "cp1251.h"

using vn::Driver;
using vn::ExportGuard;
using vn::operator""_cp;

namespace {

// A null text becomes an empty view; a non-null text must be zero-terminated.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }
// Driver result codes use 0 for success, while the exports report success as 1.
int Result(int code) { return code == 0 ? 1 : 0; }

}  // namespace

extern "C" {

VN_API int VN_STDCALL CheckPrint(void) try {
  VN_EXPORT_LOCK("CheckPrint", 0);
  // kFiscal adds to kRegister a refusal while a document's outcome cannot be settled.
  ExportGuard guard("CheckPrint", ExportGuard::kFiscal);
  if (guard.refused()) return 0;
  // CheckPrintExport's value is returned as is, without Result. Passing 0 copies here matches
  // CheckPrintEx(0).
  return vn::CheckPrintExport(Driver(), 0);
}
VN_EXPORT_BARRIER("CheckPrint", 0)

VN_API int VN_STDCALL CheckPrintEx(int copies) try {
  VN_EXPORT_LOCK("CheckPrintEx", 0);
  ExportGuard guard("CheckPrintEx", ExportGuard::kFiscal);
  if (guard.refused()) return 0;
  return vn::CheckPrintExport(Driver(), copies);
}
VN_EXPORT_BARRIER("CheckPrintEx", 0)

VN_API int VN_STDCALL CashInOut(int kopecks) try {
  VN_EXPORT_LOCK("CashInOut", 0);
  ExportGuard guard("CashInOut", ExportGuard::kFiscal);
  if (guard.refused()) return 0;
  // CashInOutBody leaves the error state to this export, which stores the final code before
  // mapping the result.
  const int code = vn::CashInOutBody(Driver(), kopecks);
  vn::StoreFinalError(Driver(), code);
  return Result(code);
}
VN_EXPORT_BARRIER("CashInOut", 0)

VN_API int VN_STDCALL PrintZReport(const char* password) try {
  VN_EXPORT_LOCK("PrintZReport", 0);
  ExportGuard guard("PrintZReport", ExportGuard::kFiscal);
  if (guard.refused()) return 0;
  // A null password reaches the body as an empty text.
  return Result(vn::PrintZReportBody(Driver(), Text(password)));
}
VN_EXPORT_BARRIER("PrintZReport", 0)

VN_API int VN_STDCALL PrintXReport(const char* password, int kind) try {
  VN_EXPORT_LOCK("PrintXReport", 0);
  ExportGuard guard("PrintXReport", ExportGuard::kFiscal);
  if (guard.refused()) return 0;
  return Result(vn::PrintXReportBody(Driver(), Text(password), kind));
}
VN_EXPORT_BARRIER("PrintXReport", 0)

VN_API int VN_STDCALL ClearIndicator(void) try {
  VN_EXPORT_LOCK("ClearIndicator", 0);
  // The default kRegister entry reopens a gone port for the same register and settles an unknown
  // document. It does not refuse for an unsettled outcome the way kFiscal does.
  ExportGuard guard("ClearIndicator");
  if (guard.refused()) return 0;
  return Result(vn::ClearIndicatorBody(Driver()));
}
VN_EXPORT_BARRIER("ClearIndicator", 0)

VN_API int VN_STDCALL Feed(int lines) try {
  VN_EXPORT_LOCK("Feed", 0);
  if (lines <= 0) return 1;  // nothing to send: no register talk, the error state stays
  ExportGuard guard("Feed");
  if (guard.refused()) return 0;
  // The guard is taken only when there is something to send, which is why the early return above
  // needs no guard.
  return Result(vn::FeedBody(Driver(), lines));
}
VN_EXPORT_BARRIER("Feed", 0)

VN_API int VN_STDCALL Lock(void) try {
  VN_EXPORT_LOCK("Lock", 0);
  ExportGuard guard("Lock");
  if (guard.refused()) return 0;
  // Lock and UnLock share one body and differ only in the flag, 1 for Lock and 0 for UnLock.
  return Result(vn::SetLockBody(Driver(), 1));
}
VN_EXPORT_BARRIER("Lock", 0)

VN_API int VN_STDCALL UnLock(void) try {
  VN_EXPORT_LOCK("UnLock", 0);
  ExportGuard guard("UnLock");
  if (guard.refused()) return 0;
  return Result(vn::SetLockBody(Driver(), 0));
}
VN_EXPORT_BARRIER("UnLock", 0)

VN_API int VN_STDCALL KKMPrintStr(const char* text) try {
  VN_EXPORT_LOCK("KKMPrintStr", 0);
  ExportGuard guard("KKMPrintStr");
  if (guard.refused()) return 0;
  // A null text prints as an empty line of input, with no special case.
  return Result(vn::PrintStrBody(Driver(), Text(text)));
}
VN_EXPORT_BARRIER("KKMPrintStr", 0)

VN_API int VN_STDCALL SetCasherPassword(const char* password) try {
  VN_EXPORT_LOCK("SetCasherPassword", 0);
  ExportGuard guard("SetCasherPassword");
  if (guard.refused()) return 0;
  return Result(vn::SetCasherPasswordBody(Driver(), Text(password)));
}
VN_EXPORT_BARRIER("SetCasherPassword", 0)

VN_API int VN_STDCALL OpenMoneyBox(const char* password) try {
  VN_EXPORT_LOCK("OpenMoneyBox", 0);
  ExportGuard guard("OpenMoneyBox");
  if (guard.refused()) return 0;
  return Result(vn::OpenMoneyBoxBody(Driver(), Text(password)));
}
VN_EXPORT_BARRIER("OpenMoneyBox", 0)

#if !defined(_WIN32)
// The second name of Lock, one entry with it, exported as "?KkmLock@@YGHXZ": the placeholder's
// name is rewritten after linking (cmake/rename_dynamic_symbols.py).
VN_API int VN_STDCALL QKkmLock__YGHXZ(void) __attribute__((alias("Lock")));
#endif

}  // extern "C"
