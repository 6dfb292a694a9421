// Exports of the sales buffer (the cb functions). A null text reads as an empty text; a null
// output pointer makes the call return 0 without writing anything.
#include "driver/interface/export.h"

#include <string_view>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/sales_buffer.h"

using vn::Driver;

namespace {
std::string_view Text(const char* text) { return text ? std::string_view(text) : std::string_view(); }
constexpr double kMoney = vn::sales::kMoneyScale;
constexpr double kQuantity = vn::sales::kQuantityScale;
}  // namespace

extern "C" {

VN_API int VN_STDCALL cbAddSale(const char* name, double price, double quantity, int section) {
  return vn::AddSale(Driver(), Text(name), price, quantity, section, 0.0);
}

VN_API int VN_STDCALL cbAddSaleEx(const char* name, double price, double quantity, int section, double discount) {
  return vn::AddSale(Driver(), Text(name), price, quantity, section, discount);
}

VN_API int VN_STDCALL cbDeleteSale(int position) { return vn::DeleteSale(Driver(), position); }

VN_API int VN_STDCALL cbClearSales(void) { return vn::ClearSales(Driver()); }

VN_API int VN_STDCALL cbGetSalesCount(void) {
  vn::SetError(Driver(), 0, {});
  return int(Driver().sales.SalesCount);
}

VN_API int VN_STDCALL cbGetSale(int position, const char** name, double* price, double* quantity, int* section) {
  if (!name || !price || !quantity || !section) return 0;
  const vn::Purchase* p = vn::SaleAt(Driver(), position);
  if (!p) return 0;
  *name = p->Name.c_str();
  *price = p->Price / kMoney;
  *quantity = p->Quantity / kQuantity;
  *section = p->Section;
  return 1;
}

VN_API int VN_STDCALL cbSetReturnMode(int mode) { return vn::SetReturnMode(Driver(), mode); }

VN_API int VN_STDCALL cbGetReturnMode(void) {
  vn::SetError(Driver(), 0, {});
  return Driver().sales.CheckType == vn::sales::kReturn ? 1 : 0;
}

VN_API int VN_STDCALL cbSetCreditMode(int mode) { return vn::SetCreditMode(Driver(), mode); }

VN_API int VN_STDCALL cbGetCreditMode(void) {
  vn::SetError(Driver(), 0, {});
  return Driver().sales.CheckType == vn::sales::kCredit ? 1 : 0;
}

VN_API int VN_STDCALL cbSetDiscountValue(double percent) { return vn::SetDiscountValue(Driver(), percent); }

VN_API double VN_STDCALL cbGetDiscountValue(void) {
  vn::SetError(Driver(), 0, {});
  return Driver().sales.DiscountValue / kMoney;
}

VN_API int VN_STDCALL cbSetCash(double amount) { return vn::SetCash(Driver(), amount); }

VN_API double VN_STDCALL cbGetCash(void) {
  vn::SetError(Driver(), 0, {});
  return Driver().sales.Cash / kMoney;
}

VN_API int VN_STDCALL cbSetNonCash(double amount) { return vn::SetNonCash(Driver(), amount); }

VN_API double VN_STDCALL cbGetNonCash(void) {
  vn::SetError(Driver(), 0, {});
  return Driver().sales.NonCash / kMoney;
}

VN_API int VN_STDCALL cbSetClearBufMode(int mode) { return vn::SetClearBufMode(Driver(), mode); }

VN_API int VN_STDCALL cbGetClearBufMode(void) {
  vn::SetError(Driver(), 0, {});
  return Driver().ClearBufMode ? 1 : 0;
}

// The title and footer functions leave the error state as it was.
VN_API int VN_STDCALL cbSetTitle(const char* text) {
  Driver().sales.Title.assign(Text(text));
  return 1;
}

VN_API int VN_STDCALL cbGetTitle(const char** text) {
  if (!text) return 0;
  *text = Driver().sales.Title.c_str();
  return 1;
}

VN_API int VN_STDCALL cbSetBottom(const char* text) {
  Driver().sales.Bottom.assign(Text(text));
  return 1;
}

VN_API int VN_STDCALL cbGetBottom(const char** text) {
  if (!text) return 0;
  *text = Driver().sales.Bottom.c_str();
  return 1;
}

VN_API double VN_STDCALL cbGetSum(void) {
  vn::SetError(Driver(), 0, {});
  return double(vn::CheckTotal(Driver().sales)) / kMoney;
}

}  // extern "C"
