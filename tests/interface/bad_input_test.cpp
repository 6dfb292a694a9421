// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Bad input at every export that takes an argument (null passwords read as empty ones, which
// the register refuses: 93): null pointers, empty and 1 MiB texts,
// negative and huge counts and positions, NaN, infinities and 1e300 amounts, port numbers
// -1, 0, 256 and 65535. Each call ends with a defined result and error code and, where it
// fails, leaves the sales buffer as it was. Runs under AddressSanitizer and UBSan.
#include <climits>
#include <cmath>
#include <limits>

#include "driver/interface/decorated.h"
#include "tests/support/model_register.h"

namespace vn::test {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// 1 << 20 = 1048576 bytes of 'A'.
const std::string kHuge(1 << 20, 'A');  // 1 MiB text

// A snapshot of the sales buffer plus ClearBufMode, compared before and after a call to prove a
// failed call changed nothing.
struct BufferImage {
  std::vector<Purchase> purchases;
  uint32_t count;
  int32_t type, discount;
  uint32_t cash, noncash;
  std::string title, bottom;
  bool clear;
  bool operator==(const BufferImage& o) const {
    if (count != o.count || type != o.type || discount != o.discount || cash != o.cash || noncash != o.noncash ||
        title != o.title || bottom != o.bottom || clear != o.clear)
      return false;
    // By this point both counts are equal, so only the first count purchases on each side are
    // compared.
    for (uint32_t i = 0; i < count; ++i) {
      const Purchase &a = purchases[i], &b = o.purchases[i];
      if (a.Name != b.Name || a.Price != b.Price || a.Quantity != b.Quantity || a.Section != b.Section ||
          a.Discount != b.Discount)
        return false;
    }
    return true;
  }
};

// The braced list follows BufferImage's field order.
BufferImage Image() {
  const TNordaVell& d = Driver();
  return {d.sales.purchases, d.sales.SalesCount(), d.sales.CheckType, d.sales.DiscountValue, d.sales.Cash,
          d.sales.NonCash,   d.sales.Title,        d.sales.Bottom,    d.ClearBufMode};
}

enum class Line { Connected, Closed };

// One call, with its expected numeric result, error code, whether the buffer must stay as it was,
// and whether the port is closed first.
struct Case {
  const char* name;
  std::function<double()> call;
  double result;
  int code;
  bool buffer_unchanged;
  Line line = Line::Connected;
};

class BadInput : public ModelRegisterTest {
 protected:
  // The driver's event pump is routed to the model register's simulator, while the native wait
  // dialog is kept.
  BadInput() {
    platform_.pump = &sim_.pump;
    platform_.dialog = platform::Native().dialog;
    platform::Install(&platform_);
  }

  // Every case starts from the same state: connected (or connected then closed), with a buffer of
  // two purchases, a title, a bottom, cash set and ClearBufMode off. With two purchases, position
  // 3 is one past the end.
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(ConnectKKM(1), 1);
      if (c.line == Line::Closed) DisconnectKKM();
      Driver().sales = {};
      Add("Хлеб"_cp, 2550, 2000, 1);
      Add("Молоко"_cp, 6990, 1000, 2, 250);
      Driver().sales.Title = "Заголовок"_cp.str();
      Driver().sales.Bottom = "Подвал"_cp.str();
      Driver().sales.Cash = 100000;
      Driver().ClearBufMode = false;
      // A harmless call sets the error state to 0, so the code checked afterwards comes from the
      // case itself.
      cbGetSalesCount();  // error state 0
      const BufferImage before = Image();
      const double result = c.call();
      // NaN never compares equal to itself, so an expected NaN is checked with isnan.
      if (std::isnan(c.result))
        EXPECT_TRUE(std::isnan(result));
      else
        EXPECT_EQ(result, c.result);
      EXPECT_EQ(GetErrorCode(), c.code) << ErrorText();
      // The message pointer must never be null, even after a failure.
      EXPECT_NE(GetErrorMsg(), nullptr);
      if (c.buffer_unchanged) {
        EXPECT_TRUE(Image() == before) << "the buffer changed";
      }
      // Clears any protocol directory a case set, such as the 1 MiB one.
      SetProtocolDir("");
    }
  }
};

TEST_F(BadInput, SalesBufferExports) {
  const char* name = "n";
  // The outputs start at -7, so a section written by any call would show at the end.
  double price = -7, quantity = -7;
  int section = -7;
  // Codes as the rows expect them: 14 for price, 15 for quantity, 19 for discount, 13 for cash and
  // noncash, 10 for position. Null and empty texts and odd sections are accepted with code 0 and
  // do change the buffer. Price 42949672.96 × 100 = 4294967296 = 2^32. Positions start at 1, so 0
  // is refused.
  Run({
      {"cbAddSale null name", [] { return cbAddSale(nullptr, 1, 1, 1); }, 1, 0, false},
      {"cbAddSale empty name", [] { return cbAddSale("", 1, 1, 1); }, 1, 0, false},
      {"cbAddSale 1 MiB name", [] { return cbAddSale(kHuge.c_str(), 1, 1, 1); }, 1, 0, false},
      {"cbAddSale NaN price", [] { return cbAddSale("x", kNaN, 1, 1); }, 0, 14, true},
      {"cbAddSale infinite price", [] { return cbAddSale("x", kInf, 1, 1); }, 0, 14, true},
      {"cbAddSale -infinite price", [] { return cbAddSale("x", -kInf, 1, 1); }, 0, 14, true},
      {"cbAddSale 1e300 price", [] { return cbAddSale("x", 1e300, 1, 1); }, 0, 14, true},
      {"cbAddSale negative price", [] { return cbAddSale("x", -1, 1, 1); }, 0, 14, true},
      {"cbAddSale price past 32 bits", [] { return cbAddSale("x", 42949672.96, 1, 1); }, 0, 14, true},
      {"cbAddSale NaN quantity", [] { return cbAddSale("x", 1, kNaN, 1); }, 0, 15, true},
      {"cbAddSale infinite quantity", [] { return cbAddSale("x", 1, kInf, 1); }, 0, 15, true},
      {"cbAddSale -1e300 quantity", [] { return cbAddSale("x", 1, -1e300, 1); }, 0, 15, true},
      {"cbAddSale section -1", [] { return cbAddSale("x", 1, 1, -1); }, 1, 0, false},
      {"cbAddSale section INT_MIN", [] { return cbAddSale("x", 1, 1, INT_MIN); }, 1, 0, false},
      {"cbAddSaleEx NaN discount", [] { return cbAddSaleEx("x", 1, 1, 1, kNaN); }, 0, 19, true},
      {"cbAddSaleEx -infinite discount", [] { return cbAddSaleEx("x", 1, 1, 1, -kInf); }, 0, 19, true},
      {"cbAddSaleEx 1e300 discount", [] { return cbAddSaleEx("x", 1, 1, 1, 1e300); }, 0, 19, true},
      {"cbAddSaleEx null name", [] { return cbAddSaleEx(nullptr, 1, 1, 1, 5); }, 1, 0, false},
      {"cbDeleteSale -1", [] { return cbDeleteSale(-1); }, 0, 10, true},
      {"cbDeleteSale 0", [] { return cbDeleteSale(0); }, 0, 10, true},
      {"cbDeleteSale INT_MIN", [] { return cbDeleteSale(INT_MIN); }, 0, 10, true},
      {"cbDeleteSale INT_MAX", [] { return cbDeleteSale(INT_MAX); }, 0, 10, true},
      {"cbDeleteSale one past the end", [] { return cbDeleteSale(3); }, 0, 10, true},
      {"cbGetSale null outputs", [] { return cbGetSale(1, nullptr, nullptr, nullptr, nullptr); }, 0, 0, true},
      {"cbGetSale null name output", [&] { return cbGetSale(1, nullptr, &price, &quantity, &section); }, 0, 0, true},
      {"cbGetSale -1", [&] { return cbGetSale(-1, &name, &price, &quantity, &section); }, 0, 10, true},
      {"cbGetSale INT_MIN", [&] { return cbGetSale(INT_MIN, &name, &price, &quantity, &section); }, 0, 10, true},
      {"cbGetSale INT_MAX", [&] { return cbGetSale(INT_MAX, &name, &price, &quantity, &section); }, 0, 10, true},
      {"cbSetDiscountValue NaN", [] { return cbSetDiscountValue(kNaN); }, 0, 19, true},
      {"cbSetDiscountValue infinity", [] { return cbSetDiscountValue(kInf); }, 0, 19, true},
      {"cbSetDiscountValue -1e300", [] { return cbSetDiscountValue(-1e300); }, 0, 19, true},
      {"cbSetCash NaN", [] { return cbSetCash(kNaN); }, 0, 13, true},
      {"cbSetCash infinity", [] { return cbSetCash(kInf); }, 0, 13, true},
      {"cbSetCash 1e300", [] { return cbSetCash(1e300); }, 0, 13, true},
      {"cbSetCash negative", [] { return cbSetCash(-0.01); }, 0, 13, true},
      {"cbSetNonCash NaN", [] { return cbSetNonCash(kNaN); }, 0, 13, true},
      {"cbSetNonCash -infinity", [] { return cbSetNonCash(-kInf); }, 0, 13, true},
      {"cbSetNonCash 1e300", [] { return cbSetNonCash(1e300); }, 0, 13, true},
      {"cbSetReturnMode INT_MIN", [] { return cbSetReturnMode(INT_MIN); }, 0, 0, true},
      {"cbSetCreditMode -1", [] { return cbSetCreditMode(-1); }, 0, 0, true},
      {"cbSetClearBufMode INT_MAX", [] { return cbSetClearBufMode(INT_MAX); }, 0, 0, true},
      {"cbSetTitle null", [] { return cbSetTitle(nullptr); }, 1, 0, false},
      {"cbSetTitle 1 MiB", [] { return cbSetTitle(kHuge.c_str()); }, 1, 0, false},
      {"cbSetBottom null", [] { return cbSetBottom(nullptr); }, 1, 0, false},
      {"cbSetBottom empty", [] { return cbSetBottom(""); }, 1, 0, false},
      {"cbGetTitle null", [] { return cbGetTitle(nullptr); }, 0, 0, true},
      {"cbGetBottom null", [] { return cbGetBottom(nullptr); }, 0, 0, true},
  });
  EXPECT_EQ(section, -7) << "a failed read writes no output";
}

TEST_F(BadInput, AFullBufferRefusesTheHundredthPurchaseUnchanged) {
  Driver().sales = {};
  // 99 purchases, each with a 1 MiB name, price 1e7 and quantity 1000, so each amount is 1e10 and
  // the total is 9.9e11.
  for (int i = 0; i < 99; ++i) ASSERT_EQ(cbAddSale(kHuge.c_str(), 1e7, 1000, 99), 1);
  const BufferImage before = Image();
  // The hundredth purchase is refused with code 17, and the buffer must equal the snapshot.
  EXPECT_EQ(cbAddSale("x", 1, 1, 1), 0);
  EXPECT_EQ(GetErrorCode(), 17);
  EXPECT_TRUE(Image() == before);
  EXPECT_EQ(cbGetSum(), 99 * 1e10) << "the sum of the largest amounts does not overflow";
}

TEST_F(BadInput, ConnectionAndSettingExports) {
  Run({
      {"ConnectKKM -1", [] { return ConnectKKM(-1); }, 0, 1, true},
      {"ConnectKKM 0", [] { return ConnectKKM(0); }, 0, 1, true},
      {"ConnectKKM 256", [] { return ConnectKKM(256); }, 0, 1, true},
      {"ConnectKKM 65535", [] { return ConnectKKM(65535); }, 0, 1, true},
      {"ConnectKKM INT_MIN", [] { return ConnectKKM(INT_MIN); }, 0, 1, true},
      {"VellNordaConnectDevice null", [] { return VellNordaConnectDevice(nullptr); }, 0, 1, true},
      {"VellNordaConnectDevice empty", [] { return VellNordaConnectDevice(""); }, 0, 1, true},
      {"VellNordaConnectDevice 1 MiB", [] { return VellNordaConnectDevice(kHuge.c_str()); }, 0, 1, true},
      {"SetProtocolDir null", [] { return SetProtocolDir(nullptr); }, 1, 0, true},
      {"SetProtocolDir 1 MiB, then a logged error",
       [] {
         // The deletion fails and is logged through the 1 MiB protocol directory; the code must
         // still be 10.
         SetProtocolDir(kHuge.c_str());
         return cbDeleteSale(-1);
       },
       0, 10, true},
      {"SetSupplierCode null",
       [] {
         // SetSupplierCode's result is not compared; the lambda returns 0, so only the error code
         // is checked.
         SetSupplierCode(nullptr);
         return 0;
       },
       0, 0, true},
      {"SetSupplierCode 1 MiB",
       [] {
         SetSupplierCode(kHuge.c_str());
         return 0;
       },
       0, 0, true},
      {"SetErrorEvent null", [] { return SetErrorEvent(nullptr); }, 0, 0, true},
      {"SetChPrepareEvent null", [] { return SetChPrepareEvent(nullptr); }, 0, 0, true},
      {"VellNordaSetHostPump null", [] { return VellNordaSetHostPump(nullptr); }, 1, 0, true},
      {"VellNordaSetWaitDialog null", [] { return VellNordaSetWaitDialog(nullptr, nullptr); }, 1, 0, true},
      {"VellNordaCancelWait without a wait", [] { return VellNordaCancelWait(); }, 1, 34, true},
      {"VellNordaDispatch without timers", [] { return VellNordaDispatch(); }, 0, 0, true},
  });
  // The null-handler rows cleared the fixture's callbacks, so they are put back here.
  SetChPrepareEvent(&OnPrepare);
  SetErrorEvent(&OnError);
}

TEST_F(BadInput, RegisterExports) {
  // A null password reads as an empty one and is refused with 93. A 1 MiB password, and every call
  // on a closed port, gives 2.
  Run({
      {"GetKKMNum null", [] { return GetKKMNum(nullptr); }, 0, 0, true},
      {"GetSmenaNum null", [] { return GetSmenaNum(nullptr); }, 0, 0, true},
      {"GetKLNum null", [] { return GetKLNum(nullptr); }, 0, 0, true},
      {"GetSmenaStatus null", [] { return GetSmenaStatus(nullptr); }, 0, 0, true},
      {"GetCheckCount null", [] { return GetCheckCount(nullptr); }, 0, 0, true},
      {"GetCashSum null", [] { return VN_DECORATED(GetCashSum)(INT_MIN, nullptr); }, 0, 0, true},
      {"GetKKMNum on a closed port",
       [] {
         int n = -1;
         // n starts at -1; if the failed call wrote it, 10 is added, so a result of 0 shows both a
         // return of 0 and an untouched output.
         return GetKKMNum(&n) + (n == -1 ? 0 : 10);
       },
       0, 2, true, Line::Closed},
      {"KKMPrintStr null", [] { return KKMPrintStr(nullptr); }, 1, 0, true},
      {"KKMPrintStr 1 MiB", [] { return KKMPrintStr(kHuge.c_str()); }, 1, 0, true},
      {"SetCasherPassword null", [] { return SetCasherPassword(nullptr); }, 0, 93, true},
      {"SetCasherPassword 1 MiB", [] { return SetCasherPassword(kHuge.c_str()); }, 0, 2, true},
      {"OpenMoneyBox null", [] { return OpenMoneyBox(nullptr); }, 0, 93, true},
      {"OpenMoneyBox 1 MiB", [] { return OpenMoneyBox(kHuge.c_str()); }, 0, 2, true},
      {"PrintXReport null, kind -1", [] { return PrintXReport(nullptr, -1); }, 0, 93, true},
      {"PrintXReport 1 MiB, kind 65535", [] { return PrintXReport(kHuge.c_str(), 65535); }, 0, 2, true},
      {"PrintXReport kind INT_MIN", [] { return PrintXReport("30", INT_MIN); }, 1, 0, true},
      {"PrintZReport null", [] { return PrintZReport(nullptr); }, 0, 93, true},
      {"PrintZReport 1 MiB", [] { return PrintZReport(kHuge.c_str()); }, 0, 2, true},
      {"Feed -1", [] { return Feed(-1); }, 1, 0, true},
      {"Feed INT_MIN", [] { return Feed(INT_MIN); }, 1, 0, true},
      {"Feed INT_MAX on a closed port ends at the first line", [] { return Feed(INT_MAX); }, 0, 2, true, Line::Closed},
      {"CashInOut INT_MIN", [] { return CashInOut(INT_MIN); }, 0, 91, true},
      {"CashInOut INT_MAX", [] { return CashInOut(INT_MAX); }, 0, 91, true},
      {"CheckPrintEx INT_MIN transfers only", [] { return CheckPrintEx(INT_MIN); }, 1, 0, true},
      {"CheckPrintEx INT_MAX on a closed port", [] { return CheckPrintEx(INT_MAX); }, 0, 2, true, Line::Closed},
  });
}

}  // namespace
}  // namespace vn::test
