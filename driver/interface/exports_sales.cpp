// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Exports of the sales buffer (the cb functions). A null text reads as an empty text; a null
// output pointer makes the call return 0 without writing anything.
#include "driver/interface/export.h"

#include <string_view>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/sales_buffer.h"
#include "driver/interface/guard.h"
#include "driver/operations/document_record.h"

using vn::Driver;

namespace {
// A null text becomes an empty view, which the setters below store as an empty text.
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }
// The buffer holds money and quantity as values scaled by these factors. The getters divide by
// them, so a stored Price of 3 × kMoneyScale reads back as 3.0.
constexpr double kMoney = vn::sales::kMoneyScale;
constexpr double kQuantity = vn::sales::kQuantityScale;
}  // namespace

extern "C" {

// SalesChangeRefused refuses only while an operation is running. The refusal is logged and returns
// 0 without touching the error state.
VN_API int VN_STDCALL cbAddSale(const char* name, double price, double quantity, int section) try {
  VN_EXPORT_LOCK("cbAddSale", 0);
  if (vn::SalesChangeRefused("cbAddSale")) return 0;
  // cbAddSale is cbAddSaleEx with a discount of 0.0. AddSale's value is passed back unchanged.
  return vn::AddSale(Driver(), Text(name), price, quantity, section, 0.0);
}
VN_EXPORT_BARRIER("cbAddSale", 0)

VN_API int VN_STDCALL cbAddSaleEx(const char* name, double price, double quantity, int section, double discount) try {
  VN_EXPORT_LOCK("cbAddSaleEx", 0);
  if (vn::SalesChangeRefused("cbAddSaleEx")) return 0;
  return vn::AddSale(Driver(), Text(name), price, quantity, section, discount);
}
VN_EXPORT_BARRIER("cbAddSaleEx", 0)

VN_API int VN_STDCALL cbDeleteSale(int position) try {
  VN_EXPORT_LOCK("cbDeleteSale", 0);
  if (vn::SalesChangeRefused("cbDeleteSale")) return 0;
  // DeleteSale decides what a valid position is and what it returns.
  return vn::DeleteSale(Driver(), position);
}
VN_EXPORT_BARRIER("cbDeleteSale", 0)

VN_API int VN_STDCALL cbClearSales(void) try {
  VN_EXPORT_LOCK("cbClearSales", 0);
  if (vn::SalesChangeRefused("cbClearSales")) return 0;
  // A count read and the buffer cleared: the host has looked, the next identical sale is new.
  vn::DocumentRecord::Of(Driver()).Looked(Driver(), vn::DocumentRecord::Look::kClearSales);
  // The record is told first, so the next identical sale counts as new even if the clear reports
  // an error.
  return vn::ClearSales(Driver());
}
VN_EXPORT_BARRIER("cbClearSales", 0)

VN_API int VN_STDCALL cbGetSalesCount(void) try {
  VN_EXPORT_LOCK("cbGetSalesCount", 0);
  // Outside an event this read resets the error to 0. Inside one it leaves the running operation's
  // error alone.
  vn::ClearErrorAfterRead();
  return int(Driver().sales.SalesCount());
}
VN_EXPORT_BARRIER("cbGetSalesCount", 0)

VN_API int VN_STDCALL cbGetSale(int position, const char** name, double* price, double* quantity, int* section) try {
  VN_EXPORT_LOCK("cbGetSale", 0);
  // All four outputs are required; if any is null, the call returns 0 and nothing is written. No
  // guard is taken, so the buffer can be read from inside an event.
  if (!name || !price || !quantity || !section) return 0;
  const vn::Purchase* p = vn::SaleAt(Driver(), position);
  // SaleAt gives null for a position it cannot serve, and the call then returns 0 with the outputs
  // untouched.
  if (!p) return 0;
  *name = p->Name.c_str();
  *price = p->Price / kMoney;
  *quantity = p->Quantity / kQuantity;
  *section = p->Section;
  return 1;
}
VN_EXPORT_BARRIER("cbGetSale", 0)

VN_API int VN_STDCALL cbSetReturnMode(int mode) try {
  VN_EXPORT_LOCK("cbSetReturnMode", 0);
  if (vn::SalesChangeRefused("cbSetReturnMode")) return 0;
  return vn::SetReturnMode(Driver(), mode);
}
VN_EXPORT_BARRIER("cbSetReturnMode", 0)

VN_API int VN_STDCALL cbGetReturnMode(void) try {
  VN_EXPORT_LOCK("cbGetReturnMode", 0);
  vn::ClearErrorAfterRead();
  // Return and credit share the single CheckType field, so at most one of cbGetReturnMode and
  // cbGetCreditMode reports 1.
  return Driver().sales.CheckType == vn::sales::kReturn ? 1 : 0;
}
VN_EXPORT_BARRIER("cbGetReturnMode", 0)

VN_API int VN_STDCALL cbSetCreditMode(int mode) try {
  VN_EXPORT_LOCK("cbSetCreditMode", 0);
  if (vn::SalesChangeRefused("cbSetCreditMode")) return 0;
  return vn::SetCreditMode(Driver(), mode);
}
VN_EXPORT_BARRIER("cbSetCreditMode", 0)

VN_API int VN_STDCALL cbGetCreditMode(void) try {
  VN_EXPORT_LOCK("cbGetCreditMode", 0);
  vn::ClearErrorAfterRead();
  return Driver().sales.CheckType == vn::sales::kCredit ? 1 : 0;
}
VN_EXPORT_BARRIER("cbGetCreditMode", 0)

VN_API int VN_STDCALL cbSetDiscountValue(double percent) try {
  VN_EXPORT_LOCK("cbSetDiscountValue", 0);
  if (vn::SalesChangeRefused("cbSetDiscountValue")) return 0;
  return vn::SetDiscountValue(Driver(), percent);
}
VN_EXPORT_BARRIER("cbSetDiscountValue", 0)

VN_API double VN_STDCALL cbGetDiscountValue(void) try {
  // A refused lock yields 0.0, which cannot be told apart from a real zero discount.
  VN_EXPORT_LOCK("cbGetDiscountValue", 0.0);
  vn::ClearErrorAfterRead();
  // DiscountValue is held in kMoney units and converted back to a double on each read.
  return Driver().sales.DiscountValue / kMoney;
}
VN_EXPORT_BARRIER("cbGetDiscountValue", 0.0)

VN_API int VN_STDCALL cbSetCash(double amount) try {
  VN_EXPORT_LOCK("cbSetCash", 0);
  if (vn::SalesChangeRefused("cbSetCash")) return 0;
  return vn::SetCash(Driver(), amount);
}
VN_EXPORT_BARRIER("cbSetCash", 0)

VN_API double VN_STDCALL cbGetCash(void) try {
  VN_EXPORT_LOCK("cbGetCash", 0.0);
  vn::ClearErrorAfterRead();
  return Driver().sales.Cash / kMoney;
}
VN_EXPORT_BARRIER("cbGetCash", 0.0)

VN_API int VN_STDCALL cbSetNonCash(double amount) try {
  VN_EXPORT_LOCK("cbSetNonCash", 0);
  if (vn::SalesChangeRefused("cbSetNonCash")) return 0;
  return vn::SetNonCash(Driver(), amount);
}
VN_EXPORT_BARRIER("cbSetNonCash", 0)

VN_API double VN_STDCALL cbGetNonCash(void) try {
  VN_EXPORT_LOCK("cbGetNonCash", 0.0);
  vn::ClearErrorAfterRead();
  return Driver().sales.NonCash / kMoney;
}
VN_EXPORT_BARRIER("cbGetNonCash", 0.0)

VN_API int VN_STDCALL cbSetClearBufMode(int mode) try {
  VN_EXPORT_LOCK("cbSetClearBufMode", 0);
  if (vn::SalesChangeRefused("cbSetClearBufMode")) return 0;
  return vn::SetClearBufMode(Driver(), mode);
}
VN_EXPORT_BARRIER("cbSetClearBufMode", 0)

VN_API int VN_STDCALL cbGetClearBufMode(void) try {
  VN_EXPORT_LOCK("cbGetClearBufMode", 0);
  vn::ClearErrorAfterRead();
  // This reads the driver-wide ClearBufMode, not a field of the sales buffer.
  return Driver().ClearBufMode ? 1 : 0;
}
VN_EXPORT_BARRIER("cbGetClearBufMode", 0)

// The title and footer functions leave the error state as it was.
VN_API int VN_STDCALL cbSetTitle(const char* text) try {
  VN_EXPORT_LOCK("cbSetTitle", 0);
  if (vn::SalesChangeRefused("cbSetTitle")) return 0;
  // assign copies the text, so the host's pointer need not outlive the call; a null text empties
  // the title.
  Driver().sales.Title.assign(Text(text));
  return 1;
}
VN_EXPORT_BARRIER("cbSetTitle", 0)

VN_API int VN_STDCALL cbGetTitle(const char** text) try {
  VN_EXPORT_LOCK("cbGetTitle", 0);
  // A null output returns 0. This getter does not call ClearErrorAfterRead, so the error state
  // stays as it was.
  if (!text) return 0;
  *text = Driver().sales.Title.c_str();
  return 1;
}
VN_EXPORT_BARRIER("cbGetTitle", 0)

VN_API int VN_STDCALL cbSetBottom(const char* text) try {
  VN_EXPORT_LOCK("cbSetBottom", 0);
  if (vn::SalesChangeRefused("cbSetBottom")) return 0;
  Driver().sales.Bottom.assign(Text(text));
  return 1;
}
VN_EXPORT_BARRIER("cbSetBottom", 0)

VN_API int VN_STDCALL cbGetBottom(const char** text) try {
  VN_EXPORT_LOCK("cbGetBottom", 0);
  if (!text) return 0;
  *text = Driver().sales.Bottom.c_str();
  return 1;
}
VN_EXPORT_BARRIER("cbGetBottom", 0)

VN_API double VN_STDCALL cbGetSum(void) try {
  VN_EXPORT_LOCK("cbGetSum", 0.0);
  vn::ClearErrorAfterRead();
  // The total is computed afresh from the buffer on each call and converted to double before the
  // division.
  return double(vn::CheckTotal(Driver().sales)) / kMoney;
}
VN_EXPORT_BARRIER("cbGetSum", 0.0)

}  // extern "C"
