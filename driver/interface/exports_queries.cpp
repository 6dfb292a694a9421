// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Exports of the device information queries. A null output pointer makes the call return 0
// without asking the register.
#include "driver/interface/export.h"

#include "driver/commands/queries.h"
#include "driver/commands/replies.h"
#include "driver/core/driver.h"
#include "driver/interface/decorated.h"
#include "driver/interface/guard.h"
#include "driver/operations/document_record.h"

using vn::Driver;

namespace {
constexpr double kRoublesPerKopeck = 0.01;
}

extern "C" {

VN_API int VN_STDCALL GetKKMNum(int* number) try {
  VN_EXPORT_LOCK("GetKKMNum", 0);
  if (!number) return 0;
  vn::ExportGuard guard("GetKKMNum");
  if (guard.refused()) return 0;
  int32_t value = 0;
  if (vn::QueryRegisterNumber(Driver(), &value) != 0) return 0;
  *number = value;
  return 1;
}
VN_EXPORT_BARRIER("GetKKMNum", 0)

VN_API int VN_STDCALL GetKKMVers(void) try {
  VN_EXPORT_LOCK("GetKKMVers", 0);
  vn::ExportGuard guard("GetKKMVers");
  if (guard.refused()) return 0;
  int32_t version = 0;
  return vn::QueryVersion(Driver(), &version) == 0 ? version : 0;
}
VN_EXPORT_BARRIER("GetKKMVers", 0)

VN_API int VN_STDCALL GetSmenaNum(int* number) try {
  VN_EXPORT_LOCK("GetSmenaNum", 0);
  if (!number) return 0;
  vn::ExportGuard guard("GetSmenaNum");
  if (guard.refused()) return 0;
  uint32_t value = 0;
  if (vn::QueryShiftNumber(Driver(), &value) != 0) return 0;
  *number = static_cast<int>(value);
  return 1;
}
VN_EXPORT_BARRIER("GetSmenaNum", 0)

#if !defined(_WIN32)
// The same entry under a second name (on Windows the module definition file names it twice).
VN_API int VN_STDCALL GetKLNum(int* number) __attribute__((alias("GetSmenaNum")));
#endif

VN_API int VN_STDCALL GetSmenaStatus(int* open) try {
  VN_EXPORT_LOCK("GetSmenaStatus", 0);
  if (!open) return 0;
  vn::ExportGuard guard("GetSmenaStatus");
  if (guard.refused()) return 0;
  uint8_t value = 0;
  if (vn::QueryShiftStatus(Driver(), &value) != 0) return 0;
  *open = value != 0 ? 1 : 0;
  return 1;
}
VN_EXPORT_BARRIER("GetSmenaStatus", 0)

// The two shift-state queries that leave the error state alone.
VN_API int VN_STDCALL GetCheckCount(int* count) try {
  VN_EXPORT_LOCK("GetCheckCount", 0);
  if (!count) return 0;
  vn::ExportGuard guard("GetCheckCount");
  if (guard.refused()) return 0;
  vn::ShiftState shift;
  if (!vn::ReadShiftState(Driver().link, &shift)) return 0;
  *count = static_cast<int>(shift.CheckCount);
  vn::DocumentRecord::Of(Driver()).Looked(Driver(), vn::DocumentRecord::Look::kCheckCount);
  return 1;
}
VN_EXPORT_BARRIER("GetCheckCount", 0)

// Exported as "?GetCashSum@@YGHHPAN@Z" only.
VN_API int VN_STDCALL VN_DECORATED(GetCashSum)(int /*unused*/, double* sum) try {
  VN_EXPORT_LOCK("GetCashSum", 0);
  if (!sum) return 0;
  vn::ExportGuard guard("GetCashSum");
  if (guard.refused()) return 0;
  vn::ShiftState shift;
  if (!vn::ReadShiftState(Driver().link, &shift)) return 0;
  vn::DocumentRecord::Of(Driver()).Looked(Driver(), vn::DocumentRecord::Look::kCashSum);
  *sum = shift.CashSum * kRoublesPerKopeck;  // signed: a drawer below zero reads as such
  return 1;
}
VN_EXPORT_BARRIER("GetCashSum", 0)

}  // extern "C"
