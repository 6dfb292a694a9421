// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The sales buffer's operations: adding, reading and removing purchases, the check parameters,
// and the check total.
#include "driver/core/sales_buffer.h"

#include <cmath>
#include <limits>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/host_double.h"
#include "driver/core/reentry.h"

namespace vn {

namespace {

// The bound SetDiscountValue puts on a check percent, both ways: 100 is a full discount and -100 a
// markup that doubles the total.
constexpr double kMaxPercent = 100.0;
constexpr int64_t kPercentBase = 10000;  // hundredths of a percent in a whole
// Thousandths in a unit; CheckTotal divides Price × Quantity by it to get kopecks.
constexpr uint64_t kQuantityBase = 1000;
constexpr int kModeOn = 1;

// Two addends can only overflow when they share a sign, so the sign of b picks the limit:
// INT64_MAX + 1 gives INT64_MAX.
int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// a − b overflows only towards the side opposite to b's sign: INT64_MIN − 1 gives INT64_MIN.
int64_t SaturatedSub(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The true product's sign is negative exactly when the signs differ; zero can never overflow, so
// it never reaches the clamp.
int64_t SaturatedMul(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// C++ division truncates towards zero; this rounds down instead: -7 / 2 truncates to -3, the
// remainder is not zero and a is negative, so -4.
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// floor(amount × hundredths / 10000 + 0.5) without an overflowing product.
int64_t PercentOf(int64_t amount, int32_t hundredths) {
  // amount = whole × 10000 + rest, with rest in 0..9999 even for negative amounts, so 2 × rest ×
  // hundredths stays far below 2^63. For 12345 kopecks at 10% (1000): whole 1, rest 2345, part
  // floor(4700000 / 20000) = 235, result 1235, which is 1234.5 rounded half up.
  const int64_t whole = FloorDiv(amount, kPercentBase);
  const int64_t rest = amount - whole * kPercentBase;  // 0 .. 9999
  const int64_t part = FloorDiv(2 * rest * hundredths + kPercentBase, 2 * kPercentBase);
  return SaturatedAdd(SaturatedMul(whole, hundredths), part);
}

// Scalable runs first so that the product cannot overflow or trap. floor(x + 0.5) rounds halves
// up: 19.999 roubles at scale 100 gives 2000 kopecks.
bool Scaled(double value, int scale, double low, double high, double* out) {
  if (!Scalable(value)) return false;  // NaN, infinities, sizes no field holds
  const double scaled = std::floor(value * scale + 0.5);
  // The range is checked on the rounded value, so the integer casts in the callers always get a
  // value in range.
  if (!WithinQuietly(scaled, low, high)) return false;
  *out = scaled;
  return true;
}

// Clears the error state and passes back the export's return value.
int Succeed(TNordaVell& driver, int result) {
  SetError(driver, 0, {});
  return result;
}

}  // namespace

// A small negative value that rounds to 0, such as -0.004 at scale 100, passes the check and is
// stored as 0.
bool ToUnsignedAmount(double value, int scale, uint32_t* out) {
  double scaled;
  if (!Scaled(value, scale, 0.0, double(std::numeric_limits<uint32_t>::max()), &scaled)) return false;
  *out = uint32_t(scaled);
  return true;
}

bool ToSignedAmount(double value, int scale, int32_t* out) {
  double scaled;
  if (!Scaled(value, scale, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()),
              &scaled))
    return false;
  *out = int32_t(scaled);
  return true;
}

// The checks run in this order: price, quantity, discount, then capacity. A bad price is reported
// as 14 even when the buffer is full.
int AddSale(TNordaVell& driver, std::string_view name, double price, double quantity, int section, double discount) {
  Purchase p;
  // Amounts that do not fit their field are refused rather than converted undefined.
  if (!ToUnsignedAmount(price, sales::kMoneyScale, &p.Price)) return SetError(driver, sales::kBadPrice, {}), 0;
  if (!ToUnsignedAmount(quantity, sales::kQuantityScale, &p.Quantity))
    return SetError(driver, sales::kBadQuantity, {}), 0;
  if (!ToSignedAmount(discount, sales::kMoneyScale, &p.Discount)) return SetError(driver, sales::kBadDiscount, {}), 0;
  p.Section = static_cast<uint8_t>(section);
  p.Name.assign(name);
  SalesBuffer& b = driver.sales;
  // At most 99 purchases are held; the 100th is refused with 17.
  if (b.SalesCount() >= SalesBuffer::kCapacity) return SetError(driver, sales::kBufferFull, {}), 0;
  b.purchases.push_back(std::move(p));
  return Succeed(driver, 1);
}

int DeleteSale(TNordaVell& driver, int position) {
  SetError(driver, 0, {});
  SalesBuffer& b = driver.sales;
  if (position < 1 || uint32_t(position) > b.SalesCount()) return SetError(driver, sales::kNoSuchPurchase, {}), 0;
  // Positions are 1-based; erasing one moves every later purchase down one place.
  b.purchases.erase(b.purchases.begin() + (position - 1));
  return Succeed(driver, 1);
}

int ClearSales(TNordaVell& driver) {
  driver.sales.purchases.clear();
  return Succeed(driver, 0);
}

// The pointer points into the vector and becomes invalid on any later add, delete or clear.
const Purchase* SaleAt(TNordaVell& driver, int position) {
  const SalesBuffer& b = driver.sales;
  // Read from inside an event, the running operation's error state stays as it is.
  const bool report = !OperationRunning();
  if (position < 1 || uint32_t(position) > b.SalesCount()) {
    if (report) SetError(driver, sales::kNoSuchPurchase, {});
    return nullptr;
  }
  if (report) SetError(driver, 0, {});
  return &b.purchases[std::size_t(position) - 1];
}

int SetReturnMode(TNordaVell& driver, int mode) {
  int32_t& type = driver.sales.CheckType;
  // Return and credit share CheckType, so turning return on replaces credit. Turning it off
  // changes only a return check, so a credit check stays credit.
  if (mode == kModeOn)
    type = sales::kReturn;
  else if (type == sales::kReturn)
    type = sales::kSale;
  return Succeed(driver, 0);
}

int SetCreditMode(TNordaVell& driver, int mode) {
  int32_t& type = driver.sales.CheckType;
  if (mode == kModeOn)
    type = sales::kCredit;
  else if (type == sales::kCredit)
    type = sales::kSale;
  return Succeed(driver, 0);
}

int SetDiscountValue(TNordaVell& driver, double percent) {
  if (!WithinQuietly(percent, -kMaxPercent, kMaxPercent)) return SetError(driver, sales::kBadDiscount, {}), 0;
  int32_t value = 0;
  // 12.5% becomes 1250 hundredths; NaN and values beyond ±100 were already refused above.
  if (!ToSignedAmount(percent, sales::kMoneyScale, &value)) return SetError(driver, sales::kBadDiscount, {}), 0;
  driver.sales.DiscountValue = value;
  return Succeed(driver, 1);
}

int SetCash(TNordaVell& driver, double roubles) {
  uint32_t value;
  if (!ToUnsignedAmount(roubles, sales::kMoneyScale, &value)) return SetError(driver, sales::kBadCash, {}), 0;
  driver.sales.Cash = value;
  return Succeed(driver, 1);
}

int SetNonCash(TNordaVell& driver, double roubles) {
  uint32_t value;
  if (!ToUnsignedAmount(roubles, sales::kMoneyScale, &value)) return SetError(driver, sales::kBadCash, {}), 0;
  driver.sales.NonCash = value;
  return Succeed(driver, 1);
}

int SetClearBufMode(TNordaVell& driver, int mode) {
  // Any mode other than 1 turns the mode off.
  driver.ClearBufMode = mode == kModeOn;
  return Succeed(driver, driver.ClearBufMode ? 1 : 0);
}

// Price 10000 at quantity 1500 costs (15000000 + 500) / 1000 = 15000. A 10% discount leaves 13500,
// and a check DiscountValue of -500 adds PercentOf(13500, -500) = -675, so the total is 14175.
int64_t CheckTotal(const SalesBuffer& buffer) {
  int64_t total = 0;
  for (const Purchase& p : buffer.purchases) {
    // (2^32 - 1)^2 + 500 still fits 64 unsigned bits; the cost itself fits 55 bits.
    const int64_t cost = int64_t((uint64_t(p.Price) * p.Quantity + kQuantityBase / 2) / kQuantityBase);
    total = SaturatedAdd(total, SaturatedSub(cost, PercentOf(cost, p.Discount)));
  }
  return SaturatedSub(total, PercentOf(total, buffer.DiscountValue));
}

void EmptyAfterCheck(SalesBuffer& buffer) {
  buffer.purchases.clear();
  // Return or credit mode ends with the check that used it.
  buffer.CheckType = sales::kSale;
  buffer.DiscountValue = 0;
  buffer.Title.clear();
  buffer.Bottom.clear();
}

// Purchases are compared position by position, so the same purchases in another order count as a
// different sale.
bool SameSale(const SalesBuffer& a, const SalesBuffer& b) {
  if (a.SalesCount() != b.SalesCount() || a.CheckType != b.CheckType || a.DiscountValue != b.DiscountValue ||
      a.Cash != b.Cash || a.NonCash != b.NonCash || a.Title != b.Title || a.Bottom != b.Bottom)
    return false;
  for (uint32_t i = 0; i < a.SalesCount(); ++i) {
    const Purchase& p = a.purchases[i];
    const Purchase& q = b.purchases[i];
    if (p.Section != q.Section || p.Price != q.Price || p.Name != q.Name || p.Discount != q.Discount ||
        p.Quantity != q.Quantity)
      return false;
  }
  return true;
}

}  // namespace vn
