// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The sales buffer: the purchases and parameters of the check being prepared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

class TNordaVell;

struct Purchase {
  uint8_t Section = 0;
  uint32_t Price = 0;     // kopecks
  std::string Name;       // cp1251
  int32_t Discount = 0;   // hundredths of a percent; positive = discount, negative = markup
  uint32_t Quantity = 0;  // thousandths of a unit
};

struct SalesBuffer {
  static constexpr uint32_t kCapacity = 99;
  std::vector<Purchase> purchases;  // the purchases held, in the order they were added
  int32_t CheckType = 0;            // 0 sale, 1 return, 2 credit
  int32_t DiscountValue = 0;
  uint32_t Cash = 0;
  uint32_t NonCash = 0;
  std::string Title;
  std::string Bottom;

  // How many purchases the buffer holds (cbGetSalesCount).
  [[nodiscard]] uint32_t SalesCount() const { return static_cast<uint32_t>(purchases.size()); }
};

namespace sales {
constexpr int32_t kSale = 0;
constexpr int32_t kReturn = 1;
constexpr int32_t kCredit = 2;
constexpr int kMoneyScale = 100;      // roubles -> kopecks, percent -> hundredths
constexpr int kQuantityScale = 1000;  // units -> thousandths
// Driver codes of the buffer's refusals.
constexpr int kNoSuchPurchase = 10;
constexpr int kBadCash = 13;
constexpr int kBadPrice = 14;
constexpr int kBadQuantity = 15;
constexpr int kBufferFull = 17;
constexpr int kBadDiscount = 19;
}  // namespace sales

// floor(value × scale + 0.5) when it fits the field; false for NaN, infinity, a negative value
// of an unsigned field or anything beyond 32 bits.
bool ToUnsignedAmount(double value, int scale, uint32_t* out);
bool ToSignedAmount(double value, int scale, int32_t* out);

// The operations behind the cb exports. Refusals go to the driver's error state with SetError;
// a success clears it. Each returns what its export returns.
int AddSale(TNordaVell& driver, std::string_view name, double price, double quantity, int section, double discount);
int DeleteSale(TNordaVell& driver, int position);
int ClearSales(TNordaVell& driver);
// The purchase at 1-based `position`, or nullptr after reporting error 10.
const Purchase* SaleAt(TNordaVell& driver, int position);
int SetReturnMode(TNordaVell& driver, int mode);
int SetCreditMode(TNordaVell& driver, int mode);
int SetDiscountValue(TNordaVell& driver, double percent);
int SetCash(TNordaVell& driver, double roubles);
int SetNonCash(TNordaVell& driver, double roubles);
int SetClearBufMode(TNordaVell& driver, int mode);

// The check's total in kopecks: each purchase's cost Price × Quantity / 1000, less its own
// Discount, then the check's DiscountValue on the sum of those. Positive percents are
// discounts, negative ones markups; every amount is rounded to whole kopecks, halves up.
int64_t CheckTotal(const SalesBuffer& buffer);

// After a check the register took with the clear-buffer mode on: purchases, check type,
// discount, header and footer are emptied; cash and non-cash keep their values.
void EmptyAfterCheck(SalesBuffer& buffer);
// The same sale: the held purchases and every check parameter equal.
bool SameSale(const SalesBuffer& a, const SalesBuffer& b);

}  // namespace vn
