// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "sales_buffer.h"

#include "VellNorda02MK.h"
#include "cp1251.h"

namespace vn::cli {

// Calls the driver in a fixed order: clear, items, modes, discount, payments, header and footer.
// It returns at the first failing item or sum, leaving the buffer partly loaded; header and footer
// results are not checked.
const char* LoadSalesBuffer(const CheckFile& check) {
  using vn::cp1251::FromUtf8;
  cbClearSales();
  cbSetClearBufMode(1);
  for (const auto& item : check.items) {
    const std::string name = FromUtf8(item.name);
    // Prices, discounts and payments are held in hundredths and quantity in thousandths. For
    // example, price 12345 and quantity 1500 become 123.45 and 1.5.
    const double price = double(item.price) / 100, quantity = double(item.quantity) / 1000;
    const int ok = item.has_discount
                       ? cbAddSaleEx(name.c_str(), price, quantity, item.section, double(item.discount) / 100)
                       : cbAddSale(name.c_str(), price, quantity, item.section);
    if (!ok) return "товар";
  }
  // Any type other than return or credit sets both modes to 0.
  cbSetReturnMode(check.type == "return" ? 1 : 0);
  cbSetCreditMode(check.type == "credit" ? 1 : 0);
  if (!cbSetDiscountValue(double(check.discount) / 100)) return "скидка";
  if (!cbSetCash(double(check.cash) / 100)) return "наличные";
  if (!cbSetNonCash(double(check.noncash) / 100)) return "безналичные";
  cbSetTitle(FromUtf8(check.header).c_str());
  cbSetBottom(FromUtf8(check.footer).c_str());
  return nullptr;
}

}  // namespace vn::cli
