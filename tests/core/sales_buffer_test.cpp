// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The sales buffer through its cb exports: conversions, limits, errors with their log lines and
// events, the check-type transitions, refused amounts, null pointers and the check total.
#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>

#include "VellNorda02MK.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "cp1251.h"
#include "emulator/model.h"
#include "tests/support/scripted_register.h"

namespace vn::test {
namespace {

// Drives the sales buffer only through the exported cb functions and GetErrorCode, against the
// driver that ScriptedRegisterTest provides, whose log text is searched for error lines. Every
// test starts from an empty SalesBuffer with ClearBufMode on and error 0, and routes the error
// event into ErrorEvents::seen so the code and message raised can be checked. Get and Snapshot
// read the buffer back the way a host would. RefusedAmounts is one table shared by the plain
// refusal test and the one run with floating-point traps enabled, so each refusal is checked both
// for its code and for not trapping.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The error event is a plain function pointer with no context, so what it records goes into static
// storage that the fixture clears.
struct ErrorEvents {
  static inline std::vector<std::pair<int, std::string>> seen;
  static void VN_STDCALL Record(int code, const char* message) { seen.emplace_back(code, message); }
};

class SalesBufferTest : public ScriptedRegisterTest {
 protected:
  // The cb exports take no driver argument and act on the one Driver() returns, which persists
  // across tests; so the constructor resets the buffer and the error before installing the
  // recorder, and the destructor detaches it.
  SalesBufferTest() {
    Driver().sales = SalesBuffer{};
    Driver().ClearBufMode = true;
    SetError(Driver(), 0, {});
    Driver().events.error = &ErrorEvents::Record;
    ErrorEvents::seen.clear();
  }
  ~SalesBufferTest() override { Driver().events.error = nullptr; }

  struct Sale {
    std::string name;
    double price, quantity;
    int section;
  };
  // Fails the calling test if the read is refused; a null name pointer shows up as "(null)" in
  // comparisons instead of being handed to std::string.
  Sale Get(int position) {
    const char* name = nullptr;
    Sale s{};
    EXPECT_EQ(cbGetSale(position, &name, &s.price, &s.quantity, &s.section), 1);
    s.name = name ? name : "(null)";
    return s;
  }
  // The buffer as the host sees it, for "unchanged" comparisons.
  std::string Snapshot() {
    // std::to_string's six decimals are finer than any stored kopeck or thousandth, so equal
    // strings mean an unchanged buffer.
    std::string s = std::to_string(cbGetSalesCount()) + "|" + std::to_string(cbGetCash()) + "|" +
                    std::to_string(cbGetNonCash()) + "|" + std::to_string(cbGetDiscountValue());
    for (int i = 1; i <= cbGetSalesCount(); ++i) {
      const Sale x = Get(i);
      s += "|" + x.name + ":" + std::to_string(x.price) + ":" + std::to_string(x.quantity) + ":" +
           std::to_string(x.section);
    }
    return s;
  }
};

TEST_F(SalesBufferTest, ANewBufferIsEmptyWithClearBufModeOn) {
  const char* title = nullptr;
  const char* bottom = nullptr;
  EXPECT_EQ(cbGetSalesCount(), 0);
  EXPECT_EQ(cbGetReturnMode(), 0);
  EXPECT_EQ(cbGetCreditMode(), 0);
  EXPECT_EQ(cbGetDiscountValue(), 0.0);
  EXPECT_EQ(cbGetCash(), 0.0);
  EXPECT_EQ(cbGetNonCash(), 0.0);
  EXPECT_EQ(cbGetTitle(&title), 1);
  EXPECT_EQ(cbGetBottom(&bottom), 1);
  EXPECT_STREQ(title, "");
  EXPECT_STREQ(bottom, "");
  EXPECT_EQ(cbGetClearBufMode(), 1);
  EXPECT_EQ(cbGetSum(), 0.0);
}

// The buffer holds at most 99 purchases. The refusal logs the message with empty parentheses, as
// no detail is passed, and raises exactly one event.
TEST_F(SalesBufferTest, TheHundredthPurchaseIsRefusedWithError17) {
  for (int i = 1; i <= 99; ++i) ASSERT_EQ(cbAddSale("x", 1.0, 1.0, 1), 1) << i;
  EXPECT_EQ(GetErrorCode(), 0);
  EXPECT_EQ(cbAddSale("y", 1.0, 1.0, 1), 0);
  EXPECT_EQ(GetErrorCode(), 17);
  EXPECT_EQ(cbGetSalesCount(), 99);
  const std::string message = "База описателей товаров переполнена"_cp.str();
  EXPECT_NE(log.text.find("Ошибка(17): "_cp.str() + message + "()\r\n"), std::string::npos) << log.text;
  ASSERT_EQ(ErrorEvents::seen.size(), 1u);
  EXPECT_EQ(ErrorEvents::seen[0], std::make_pair(17, message));
}

TEST_F(SalesBufferTest, PositionsOutsideTheBufferGiveError10WithoutWriting) {
  // Fills every output with a sentinel so a refused read can be shown to write nothing.
  auto try_get = [](int position) {
    const char* name = "untouched";
    double price = -1, quantity = -1;
    int section = -1;
    const int result = cbGetSale(position, &name, &price, &quantity, &section);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(price, -1);
    EXPECT_EQ(section, -1);
    return result;
  };
  EXPECT_EQ(try_get(1), 0);
  EXPECT_EQ(GetErrorCode(), 10);
  cbAddSale("a", 1, 1, 1);
  EXPECT_EQ(GetErrorCode(), 0);
  // Positions count from 1, so with one purchase 0, 2 and -1 all lie outside.
  for (int position : {0, 2, -1}) {
    EXPECT_EQ(try_get(position), 0);
    EXPECT_EQ(GetErrorCode(), 10);
  }
  EXPECT_EQ(cbDeleteSale(2), 0);
  EXPECT_EQ(GetErrorCode(), 10);
  EXPECT_EQ(cbGetSalesCount(), 1);
  EXPECT_EQ(ErrorEvents::seen.back().second, "Покупки с таким номером в КЛ нет"_cp.str());
}

TEST_F(SalesBufferTest, DeletingMovesTheLaterPurchasesUp) {
  cbAddSale("A", 1.00, 1, 1);
  cbAddSaleEx("B", 2.00, 2, 2, 5);
  cbAddSale("C", 3.00, 3, 3);
  EXPECT_EQ(cbDeleteSale(2), 1);
  EXPECT_EQ(cbGetSalesCount(), 2);
  const Sale a = Get(1), c = Get(2);
  EXPECT_EQ(a.name, "A");
  EXPECT_EQ(a.price, 1.00);
  EXPECT_EQ(c.name, "C");
  EXPECT_EQ(c.price, 3.00);
  EXPECT_EQ(c.quantity, 3.0);
  EXPECT_EQ(c.section, 3);
}

TEST_F(SalesBufferTest, AmountsRoundHalvesUp) {
  cbAddSale("x", 1.125, 1.5, 3);
  cbAddSale("y", 0.005, 0.0005, 259);
  const Sale x = Get(1), y = Get(2);
  EXPECT_EQ(x.price, 1.13);
  EXPECT_EQ(x.quantity, 1.5);
  EXPECT_EQ(x.section, 3);
  EXPECT_EQ(y.price, 0.01);
  EXPECT_EQ(y.quantity, 0.001);
  EXPECT_EQ(y.section, 3) << "the low byte of 259";
  EXPECT_EQ(cbSetDiscountValue(2.125), 1);
  EXPECT_EQ(cbGetDiscountValue(), 2.13);
  // Halves round toward plus infinity, not away from zero: -2.125 gives -2.12, where 2.125 gave
  // 2.13.
  EXPECT_EQ(cbSetDiscountValue(-2.125), 1);
  EXPECT_EQ(cbGetDiscountValue(), -2.12);
}

TEST_F(SalesBufferTest, CheckTypeTransitions) {
  struct Row {
    int from;
    int (*call)(int);
    int mode;
    int to;
  };
  // CheckType 1 is return, 2 credit, 0 neither. Mode 1 of either setter selects its type,
  // replacing the other; mode 0 clears the type only if it is the setter's own; any other mode, 7
  // or 2 here, leaves the type as it was.
  const Row rows[] = {
      {0, cbSetReturnMode, 1, 1}, {0, cbSetReturnMode, 0, 0}, {0, cbSetCreditMode, 1, 2}, {0, cbSetCreditMode, 7, 0},
      {1, cbSetReturnMode, 1, 1}, {1, cbSetReturnMode, 0, 0}, {1, cbSetCreditMode, 1, 2}, {1, cbSetCreditMode, 0, 1},
      {2, cbSetReturnMode, 1, 1}, {2, cbSetReturnMode, 2, 2}, {2, cbSetCreditMode, 1, 2}, {2, cbSetCreditMode, 0, 0},
  };
  for (const Row& row : rows) {
    Driver().sales.CheckType = row.from;
    EXPECT_EQ(row.call(row.mode), 0);
    EXPECT_EQ(Driver().sales.CheckType, row.to) << "from " << row.from << " mode " << row.mode;
    EXPECT_EQ(cbGetReturnMode(), row.to == 1 ? 1 : 0);
    EXPECT_EQ(cbGetCreditMode(), row.to == 2 ? 1 : 0);
  }
}

TEST_F(SalesBufferTest, CheckDiscountIsLimitedToAHundredPercent) {
  EXPECT_EQ(cbSetDiscountValue(100), 1);
  EXPECT_EQ(cbSetDiscountValue(-100), 1);
  EXPECT_EQ(cbGetDiscountValue(), -100.0);
  // The limits ±100 are inclusive; each refused value, NaN and infinity too, leaves the -100 set
  // just before.
  for (double bad : {100.01, -100.5, kNaN, kInf}) {
    EXPECT_EQ(cbSetDiscountValue(bad), 0) << bad;
    EXPECT_EQ(GetErrorCode(), 19);
    EXPECT_EQ(cbGetDiscountValue(), -100.0);
  }
}

TEST_F(SalesBufferTest, ClearBufModeAndClearSales) {
  // An argument of 2 returns 0 and leaves the mode reading 0, so the next line's 1 is needed to
  // turn it back on.
  EXPECT_EQ(cbSetClearBufMode(2), 0);
  EXPECT_EQ(cbGetClearBufMode(), 0);
  EXPECT_EQ(cbSetClearBufMode(1), 1);

  cbAddSale("a", 1, 1, 1);
  cbSetReturnMode(1);
  cbSetDiscountValue(5);
  cbSetCash(10);
  cbSetNonCash(2);
  cbSetTitle("T");
  cbSetBottom("B");
  // Clearing removes only the purchases: check type, discount, cash, non-cash, title and footer
  // all survive, as the reads below show.
  EXPECT_EQ(cbClearSales(), 0);
  const char* title = nullptr;
  const char* bottom = nullptr;
  cbGetTitle(&title);
  cbGetBottom(&bottom);
  EXPECT_EQ(cbGetSalesCount(), 0);
  EXPECT_EQ(cbGetReturnMode(), 1);
  EXPECT_EQ(cbGetDiscountValue(), 5.0);
  EXPECT_EQ(cbGetCash(), 10.0);
  EXPECT_EQ(cbGetNonCash(), 2.0);
  EXPECT_STREQ(title, "T");
  EXPECT_STREQ(bottom, "B");
}

TEST_F(SalesBufferTest, TitleAndFooterLeaveTheErrorState) {
  const char* name;
  double p, q;
  int s;
  cbGetSale(1, &name, &p, &q, &s);
  cbSetTitle("x");
  cbSetBottom("y");
  const char* t;
  cbGetTitle(&t);
  // The title and footer calls leave the error 10 from the refused cbGetSale in place.
  EXPECT_EQ(GetErrorCode(), 10);
  EXPECT_EQ(cbGetSalesCount(), 0);
  EXPECT_EQ(GetErrorCode(), 0) << "the other functions clear it";
}

struct RefusedAmount {
  const char* what;
  std::function<int()> call;
  int code;
};

// Each field's limit is its largest 32-bit count of units: 42949672.95 is 4294967295 kopecks, so
// 42949672.96 is one kopeck too many. Codes: 14 price, 15 quantity, 19 discount, 13 cash and
// non-cash.
std::vector<RefusedAmount> RefusedAmounts() {
  return {
      {"price NaN", [] { return cbAddSale("x", kNaN, 1, 1); }, 14},
      {"price infinite", [] { return cbAddSale("x", kInf, 1, 1); }, 14},
      {"price -1", [] { return cbAddSale("x", -1, 1, 1); }, 14},
      {"price 1e12", [] { return cbAddSale("x", 1e12, 1, 1); }, 14},
      {"price just over 32 bits", [] { return cbAddSale("x", 42949672.96, 1, 1); }, 14},
      {"quantity NaN", [] { return cbAddSale("x", 1, kNaN, 1); }, 15},
      {"quantity -0.5", [] { return cbAddSaleEx("x", 1, -0.5, 1, 0); }, 15},
      {"quantity 1e7", [] { return cbAddSale("x", 1, 1e7, 1); }, 15},
      {"purchase discount infinite", [] { return cbAddSaleEx("x", 1, 1, 1, -kInf); }, 19},
      {"purchase discount 1e8 percent", [] { return cbAddSaleEx("x", 1, 1, 1, 1e8); }, 19},
      {"cash -1", [] { return cbSetCash(-1); }, 13},
      {"cash NaN", [] { return cbSetCash(kNaN); }, 13},
      {"non-cash 1e12", [] { return cbSetNonCash(1e12); }, 13},
      {"non-cash infinite", [] { return cbSetNonCash(kInf); }, 13},
      {"price 1e300", [] { return cbAddSale("x", 1e300, 1, 1); }, 14},
      {"quantity -DBL_MAX", [] { return cbAddSale("x", 1, -std::numeric_limits<double>::max(), 1); }, 15},
      {"purchase discount NaN", [] { return cbAddSaleEx("x", 1, 1, 1, -kNaN); }, 19},
      {"cash DBL_MAX", [] { return cbSetCash(std::numeric_limits<double>::max()); }, 13},
      {"check discount NaN", [] { return cbSetDiscountValue(kNaN); }, 19},
      {"check discount -infinite", [] { return cbSetDiscountValue(-kInf); }, 19},
  };
}

TEST_F(SalesBufferTest, AmountsThatDoNotFitTheirFieldAreRefused) {
  cbAddSale("kept", 1.5, 2, 4);
  cbSetCash(7);
  cbSetNonCash(3);
  cbSetDiscountValue(1);
  const std::string before = Snapshot();
  for (const RefusedAmount& row : RefusedAmounts()) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.call(), 0);
    EXPECT_EQ(GetErrorCode(), row.code);
    EXPECT_EQ(Snapshot(), before);
  }
  // 4294967295 kopecks and 4294967295 thousandths, the top of both fields.
  EXPECT_EQ(cbAddSale("x", 42949672.95, 4294967.295, 1), 1) << "the largest values of the fields fit";
}

// As a Delphi or Free Pascal host calls: invalid operation, divide by zero and overflow trap
// (SIGFPE here). An ordered comparison with NaN, an overflowing product or an out-of-range
// conversion in the driver would end the test program.
TEST_F(SalesBufferTest, AmountsAreRefusedWithFloatingPointExceptionsUnmasked) {
  struct Traps {
    // feenableexcept and fedisableexcept are glibc extensions; the destructor masks every
    // exception again when the scope ends.
    Traps() { feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }
    ~Traps() { fedisableexcept(FE_ALL_EXCEPT); }
  };
  for (const RefusedAmount& row : RefusedAmounts()) {
    SCOPED_TRACE(row.what);
    int result, code;
    {
      Traps traps;
      result = row.call();
      code = GetErrorCode();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code, row.code);
  }
  // Accepted values, a markup and the -100 limit among them, must not trap either.
  Traps traps;
  EXPECT_EQ(cbAddSaleEx("x", 45.5, 2, 1, -2.5), 1);
  EXPECT_EQ(cbSetDiscountValue(-100), 1);
  EXPECT_EQ(cbSetCash(100), 1);
}

TEST_F(SalesBufferTest, NullPointers) {
  EXPECT_EQ(cbAddSale(nullptr, 1, 1, 1), 1);
  EXPECT_EQ(Get(1).name, "");
  EXPECT_EQ(cbSetTitle(nullptr), 1);
  EXPECT_EQ(cbSetBottom(nullptr), 1);
  double p, q;
  int s;
  const char* n;
  // Any one null output pointer makes the read return 0.
  EXPECT_EQ(cbGetSale(1, nullptr, &p, &q, &s), 0);
  EXPECT_EQ(cbGetSale(1, &n, nullptr, &q, &s), 0);
  EXPECT_EQ(cbGetSale(1, &n, &p, nullptr, &s), 0);
  EXPECT_EQ(cbGetSale(1, &n, &p, &q, nullptr), 0);
  EXPECT_EQ(cbGetTitle(nullptr), 0);
  EXPECT_EQ(cbGetBottom(nullptr), 0);
}

TEST_F(SalesBufferTest, TextPointersPointIntoTheBuffer) {
  cbSetTitle("first");
  const char* t1 = nullptr;
  const char* t2 = nullptr;
  cbGetTitle(&t1);
  cbGetTitle(&t2);
  // Both reads return the same address, the text stored in the buffer, not a fresh copy.
  EXPECT_EQ(t1, t2);
  EXPECT_STREQ(t1, "first");
}

// The total: each purchase's cost less its own discount, then the check discount on the sum;
// positive percents are discounts, negative ones markups, halves of a kopeck round up.
TEST_F(SalesBufferTest, CheckSum) {
  struct Item {
    double price, quantity, discount;
  };
  struct Row {
    const char* what;
    std::vector<Item> items;
    double check_discount;
    double total;
  };
  // Worked in kopecks, with each discount amount rounded half up before it is subtracted: 5% of
  // 1350 is 67.5, rounded to 68, leaving 1282; -5% of 1350 is -67.5, rounded to -67, giving 1417.
  // In the several-purchase row 597, then 9 less 5, then 0 make 601, and 10% of it, 60.1, rounds
  // to 60, leaving 541.
  const std::vector<Row> rows = {
      {"one purchase", {{10.00, 1.5, 0}}, 0, 15.00},
      {"cost rounds halves up", {{0.01, 0.5, 0}}, 0, 0.01},
      {"purchase discount", {{10.00, 1.5, 10}}, 0, 13.50},
      {"then the check discount, half a kopeck up", {{10.00, 1.5, 10}}, 5, 12.82},
      {"markup", {{10.00, 1, -2.5}}, 0, 10.25},
      {"check markup, a negative half rounds up", {{10.00, 1.35, 0}}, -5, 14.17},
      {"several purchases", {{1.99, 3, 0}, {0.35, 0.25, 50}, {100, 1, 100}}, 10, 5.41},
      {"the whole check free", {{5, 2, 0}}, 100, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    cbClearSales();
    for (const Item& i : row.items) ASSERT_EQ(cbAddSaleEx("", i.price, i.quantity, 1, i.discount), 1);
    ASSERT_EQ(cbSetDiscountValue(row.check_discount), 1);
    EXPECT_DOUBLE_EQ(cbGetSum(), row.total);
  }
}

TEST_F(SalesBufferTest, CheckSumNeedsSixtyFourBits) {
  for (int i = 0; i < 99; ++i) ASSERT_EQ(cbAddSale("", 42949672.95, 4294967.295, 1), 1);
  // 4294967295 squared exceeds the int64 range but fits uint64; the +500 rounds the thousandths of
  // quantity half up before dividing.
  const uint64_t cost = (uint64_t(4294967295u) * 4294967295u + 500) / 1000;  // kopecks of one purchase
  // Times 99 the sum is near 1.8e18, within int64 but far beyond 32 bits.
  EXPECT_DOUBLE_EQ(cbGetSum(), double(int64_t(cost) * 99) / 100);
}

TEST_F(SalesBufferTest, TheEmulatorTotalsACheckTheSameWay) {
  cbAddSaleEx("", 12.34, 2.5, 1, 3.5);
  cbAddSaleEx("", 0.99, 7, 2, -1.25);
  cbAddSaleEx("", 150, 0.333, 3, 0);
  cbSetDiscountValue(7.77);
  emu::Check check;
  // The stored fields are copied as they are, so both totals start from the same rounded values;
  // Total counts kopecks, hence the division by 100.
  for (const Purchase& p : Driver().sales.purchases)
    check.purchases.push_back({p.Section, p.Price, p.Quantity, p.Discount, p.Name});
  check.discount = Driver().sales.DiscountValue;
  EXPECT_DOUBLE_EQ(cbGetSum(), double(check.Total()) / 100);
}

}  // namespace
}  // namespace vn::test
