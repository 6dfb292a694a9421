// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The XML bodies of the check-data requests, byte for byte as they reach the register.
#include <clocale>
#include <functional>
#include <cstdio>
#include <locale>

#include "driver/commands/check_data.h"
#include "cp1251.h"
#include "tests/support/scripted_register.h"

namespace vn::test {
namespace {

// A request is four header bytes with the command at index 3, then the body, a zero byte and a
// last byte equal to Sum of all bytes before it.
class CheckDataTest : public ScriptedRegisterTest {
 protected:
  // The one request sent, as its body text (data without the zero byte).
  std::string SentBody() {
    EXPECT_EQ(kkm.requests.size(), 1u);
    if (kkm.requests.empty()) return {};
    const Bytes& r = kkm.requests.back();
    EXPECT_EQ(r.back(), Sum(r.data(), r.size() - 1));
    EXPECT_EQ(r[r.size() - 2], 0) << "the body ends with a zero byte";
    return std::string(r.begin() + 4, r.end() - 2);
  }
  uint8_t SentCommand() const { return kkm.requests.back()[3]; }
};

Purchase Make(uint8_t section, uint32_t price, int32_t discount, uint32_t quantity, std::string name) {
  Purchase p;
  p.Section = section;
  p.Price = price;
  p.Discount = discount;
  p.Quantity = quantity;
  p.Name = std::move(name);
  return p;
}

TEST_F(CheckDataTest, PurchaseBodies) {
  struct Row {
    const char* what;
    Purchase purchase;
    std::string body;
  };
  // In the widest row, the largest uint32 price gives 42949672.95 and the smallest int32 discount
  // gives -21474836.48. A name holding "]]>" ends its first CDATA section after "]]" and starts a
  // new one at ">".
  const std::vector<Row> rows = {
      {"the empty-check purchase", Make(1, 0, 0, 0, "Пустой чек"_cp.str()),
       "<s>1</s><p>0.00</p><d>0.00</d><q>0.000</q><n><![CDATA["_cp.str() + "Пустой чек"_cp.str() + "]]></n>"},
      {"no name, no n element", Make(2, 12345, -150, 1500, ""), "<s>2</s><p>123.45</p><d>-1.50</d><q>1.500</q>"},
      {"smallest units", Make(99, 5, 1, 1, ""), "<s>99</s><p>0.05</p><d>0.01</d><q>0.001</q>"},
      {"widest values", Make(10, 4294967295u, -2147483647 - 1, 4294967295u, ""),
       "<s>10</s><p>42949672.95</p><d>-21474836.48</d><q>4294967.295</q>"},
      {"a CDATA end in the name is split across two sections", Make(1, 100, 0, 1000, "a]]><x>1</x>"),
       "<s>1</s><p>1.00</p><d>0.00</d><q>1.000</q><n><![CDATA[a]]]]><![CDATA[><x>1</x>]]></n>"},
  };
  for (Row row : rows) {
    SCOPED_TRACE(row.what);
    kkm.requests.clear();
    // Each row resets the recorded requests and scripts one reply, so SentBody sees only this
    // row's request.
    kkm.script = {Status(0xF1, 0)};
    EXPECT_EQ(SendPurchase(link, row.purchase), 1);
    EXPECT_EQ(SentCommand(), 0x21);
    EXPECT_EQ(SentBody(), row.body);
  }
}

// The fixed text "<s>1</s><p>123.45</p><d>0.00</d><q>1.000</q>" is 44 bytes, and "<n><![CDATA["
// plus "]]></n>" adds 19: 63 + 150 = 213.
TEST_F(CheckDataTest, A150CharacterNameMakesA213CharacterBody) {
  Purchase p = Make(1, 12345, 0, 1000, std::string(150, 'N'));
  kkm.script = {Status(0xF1, 0)};
  EXPECT_EQ(SendPurchase(link, p), 1);
  EXPECT_EQ(SentBody().size(), 213u);
}

// The caller's Purchase is changed: its name is cut to 190 bytes, yet the purchase is still
// refused with link error 16 and nothing goes out.
TEST_F(CheckDataTest, ALongNameIsCutInTheBufferAndTheBodyRefusedUnsent) {
  Purchase p = Make(1, 12345, 0, 1000, std::string(250, 'N'));
  EXPECT_EQ(SendPurchase(link, p), 0);
  EXPECT_EQ(p.Name, std::string(190, 'N'));
  EXPECT_EQ(link.LinkErrorCode, 16);
  EXPECT_EQ(link.LinkErrorText, "send_goods");
  EXPECT_TRUE(kkm.requests.empty());
}

// No reply is scripted because an out-of-range section is refused before anything is sent.
TEST_F(CheckDataTest, SectionsOutsideOneToNinetyNineAreRefusedUnsent) {
  for (uint8_t section : {0, 100, 255}) {
    Purchase p = Make(section, 100, 0, 1000, "x");
    EXPECT_EQ(SendPurchase(link, p), 0);
    EXPECT_EQ(link.LinkErrorCode, 15);
    EXPECT_EQ(link.LinkErrorText, "send_goods");
  }
  EXPECT_TRUE(kkm.requests.empty());
}

TEST_F(CheckDataTest, PaymentBodies) {
  struct Row {
    uint32_t cash;
    int32_t type;
    uint32_t non_cash;
    std::string body;  // empty: refused with link error 21, nothing sent
  };
  // Cash and noncash elements appear only when nonzero. Noncash is accepted with type 0 but
  // refused with types 1 and 2.
  const std::vector<Row> rows = {
      {0, 0, 0, "<ty>0</ty>"},
      {0, 0, 10000, "<ty>0</ty><noncash>100.00</noncash>"},
      {2550, 1, 0, "<ty>1</ty><cash>25.50</cash>"},
      {100000, 0, 5, "<ty>0</ty><cash>1000.00</cash><noncash>0.05</noncash>"},
      {0, 1, 10000, ""},
      {500, 2, 10000, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    kkm.requests.clear();
    kkm.script = {Status(0xE3, 0)};
    const int sent = SendPayment(row.cash, row.type, link, row.non_cash);
    if (row.body.empty()) {
      EXPECT_EQ(sent, 0);
      EXPECT_EQ(link.LinkErrorCode, 21);
      EXPECT_EQ(link.LinkErrorText, "");
      EXPECT_TRUE(kkm.requests.empty());
      // A refused row leaves its scripted reply unused, so it is dropped here.
      kkm.script.clear();
    } else {
      EXPECT_EQ(sent, 1);
      EXPECT_EQ(SentCommand(), 0x33);
      EXPECT_EQ(SentBody(), row.body);
    }
  }
}

TEST_F(CheckDataTest, DiscountHeaderFooterAndSumBodies) {
  struct Row {
    const char* what;
    std::function<int()> send;
    uint8_t reply;
    uint8_t command;
    std::string body;
  };
  // The footer body carries only 210 of these 250 bytes, while the caller's string keeps its
  // length, as the last check confirms.
  const std::string long_text(250, 'T');
  // Each sender pairs a command with its reply status: discount 0x24/0xF4, header and footer
  // 0x35/0xE5, sum 0x34/0xE4. A negative discount such as -250 is written -2.50.
  const std::vector<Row> rows = {
      {"markup", [&] { return SendDiscount(link, -250); }, 0xF4, 0x24, "<d>-2.50</d><txt></txt>"},
      {"discount", [&] { return SendDiscount(link, 10000); }, 0xF4, 0x24, "<d>100.00</d><txt></txt>"},
      {"empty header", [&] { return SendHeader("", link); }, 0xE5, 0x35, "<befor><![CDATA[]]></befor>"},
      {"footer cut to 210", [&] { return SendFooter(long_text, link); }, 0xE5, 0x35,
       "<after><![CDATA[" + std::string(210, 'T') + "]]></after>"},
      {"header with a CDATA end", [&] { return SendHeader("]]>", link); }, 0xE5, 0x35,
       "<befor><![CDATA[]]]]><![CDATA[>]]></befor>"},
      {"withdrawal", [&] { return SendSum(link, -150000); }, 0xE4, 0x34, "<sum>-1500.00</sum>"},
      {"deposit", [&] { return SendSum(link, 1234567); }, 0xE4, 0x34, "<sum>12345.67</sum>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kkm.requests.clear();
    kkm.script = {Status(row.reply, 0)};
    EXPECT_EQ(row.send(), 1);
    EXPECT_EQ(SentCommand(), row.command);
    EXPECT_EQ(SentBody(), row.body);
  }
  EXPECT_EQ(long_text.size(), 250u) << "the caller's text is not cut";
}

// Both the C and the C++ global locale are switched to Russian, and printf confirms it writes
// "25,50". The body must still use a point.
TEST_F(CheckDataTest, AmountsUseAPointUnderACommaDecimalLocale) {
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.utf8")) GTEST_SKIP() << "no Russian locale on this machine";
  const std::locale saved_cpp = std::locale::global(std::locale("ru_RU.utf8"));
  char printf_text[16];
  std::snprintf(printf_text, sizeof printf_text, "%.2f", 25.5);

  Purchase p = Make(1, 2550, 0, 1000, "");
  kkm.script = {Status(0xF1, 0)};
  const int sent = SendPurchase(link, p);

  // Both locales are restored before any ASSERT, which returns early on failure, so a failed check
  // cannot leave the process in the Russian locale.
  std::locale::global(saved_cpp);
  std::setlocale(LC_ALL, saved_c.c_str());
  ASSERT_STREQ(printf_text, "25,50") << "the locale in force writes a comma";
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(SentBody(), "<s>1</s><p>25.50</p><d>0.00</d><q>1.000</q>");
}

}  // namespace
}  // namespace vn::test
