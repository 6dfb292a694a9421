// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Amounts as the dialogs take them: either separator in any locale, at most one of them, the
// empty field told apart from a text that is no number; and the formats the windows show.
#include <gtest/gtest.h>

#include <string>

#include "demo/core/Actions.h"
#include "demo/core/Numbers.h"

namespace demo::core {
namespace {

// Checks the amount helpers the dialogs rely on: ParseAmount over a table of texts, the keystroke
// filter, the separator test, the Russian messages that name the field, the two display formats
// and the conversion to kopecks. Each test calls the functions directly with fixed inputs, so the
// tests share no state and can run in any order.
struct ParseCase {
  const char* text;
  Amount result;
  double value;
};

class ParseAmountTest : public ::testing::TestWithParam<ParseCase> {};

// The output starts at -12345, so a parse that reports kOk without writing the value still fails.
// For any other result the value is not checked.
TEST_P(ParseAmountTest, TakesEitherSeparator) {
  const ParseCase& c = GetParam();
  double value = -12345;
  EXPECT_EQ(ParseAmount(c.text, &value), c.result) << c.text;
  if (c.result == Amount::kOk) {
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

// Outer spaces are trimmed (" 7 " gives 7), but an inner one rejects the text ("1 000"). Signs and
// an exponent are accepted. Two separators of either kind give kTwoSeparators, even in "..", which
// has no digit, so that result comes before kNotANumber.
const ParseCase kParseCases[] = {
    {"12.50", Amount::kOk, 12.5},
    {"12,50", Amount::kOk, 12.5},  // never 1250
    {"0,5", Amount::kOk, 0.5},
    {",5", Amount::kOk, 0.5},
    {"5.", Amount::kOk, 5},
    {" 7 ", Amount::kOk, 7},
    {"-100", Amount::kOk, -100},
    {"+3,25", Amount::kOk, 3.25},
    {"1e3", Amount::kOk, 1000},
    {"2,5E-1", Amount::kOk, 0.25},
    {"", Amount::kEmpty, 0},
    {"   ", Amount::kEmpty, 0},
    {"1.2,3", Amount::kTwoSeparators, 0},
    {"1,,0", Amount::kTwoSeparators, 0},
    {"..", Amount::kTwoSeparators, 0},
    {".", Amount::kNotANumber, 0},
    {",", Amount::kNotANumber, 0},
    {"-", Amount::kNotANumber, 0},
    {"12a", Amount::kNotANumber, 0},
    {"1 000", Amount::kNotANumber, 0},
    {"1e", Amount::kNotANumber, 0},
};

// Names the generated tests by their index in kParseCases, so "12.50" runs as case0.
INSTANTIATE_TEST_SUITE_P(Texts, ParseAmountTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// The filter admits fewer characters than ParseAmount accepts. Signs, spaces and the exponent
// letter are refused while typing, while digits, both separators and backspace (code 8) pass.
TEST(AmountFilter, DigitsBothSeparatorsAndBackspace) {
  for (char32_t c : {U'0', U'9', U'.', U',', char32_t(8)}) EXPECT_TRUE(AmountFilterAccepts(c)) << int(c);
  for (char32_t c : {U'-', U'+', U'a', U' ', U'e', U'б', char32_t(0x2212)})
    EXPECT_FALSE(AmountFilterAccepts(c)) << int(c);
}

// The empty text passes, and a second separator of either kind fails.
TEST(SeparatorTest, AtMostOneOfEitherKind) {
  EXPECT_TRUE(PassesSeparatorTest(""));
  EXPECT_TRUE(PassesSeparatorTest("1,5"));
  EXPECT_TRUE(PassesSeparatorTest("1.5"));
  EXPECT_FALSE(PassesSeparatorTest("1.5,"));
  EXPECT_FALSE(PassesSeparatorTest("1,5,"));
}

// A text that parses gives the empty string and writes the amount to v. Otherwise the message says
// whether the field was empty or malformed and names the field.
TEST(AmountProblem, RussianTextsNamingTheField) {
  double v = 0;
  EXPECT_EQ(AmountProblem(Field::kPrice, "", &v), "Не указано значение стоимости.");
  EXPECT_EQ(AmountProblem(Field::kDiscount, " ", &v), "Не указано значение скидки.");
  EXPECT_EQ(AmountProblem(Field::kPrice, "1.2.3", &v), "Некорректное значение стоимости.");
  EXPECT_EQ(AmountProblem(Field::kQuantity, "1,,0", &v), "Некорректное значение количества.");
  EXPECT_EQ(AmountProblem(Field::kCash, ".", &v), "Некорректное значение оплачиваемых наличных.");
  EXPECT_EQ(AmountProblem(Field::kCashInOut, "", &v), "Не указано значение суммы.");
  EXPECT_EQ(AmountProblem(Field::kPrice, "12.50", &v), "");
  EXPECT_DOUBLE_EQ(v, 12.5);
}

// FormatFixed always prints the given number of decimals. FormatGeneral drops trailing zeros,
// keeps at most 15 significant digits (1/3 gives fifteen threes) and switches to an exponent for
// 1e20.
TEST(Formats, FixedAndGeneralWithTheUsersSeparator) {
  EXPECT_EQ(FormatFixed(25.5, 2, ','), "25,50");
  EXPECT_EQ(FormatFixed(1, 3, '.'), "1.000");
  EXPECT_EQ(FormatFixed(-12.3, 2, ','), "-12,30");
  EXPECT_EQ(FormatGeneral(2.04, ','), "2,04");
  EXPECT_EQ(FormatGeneral(2.5, '.'), "2.5");
  EXPECT_EQ(FormatGeneral(100, ','), "100");
  EXPECT_EQ(FormatGeneral(0, ','), "0");
  EXPECT_EQ(FormatGeneral(-0.001, ','), "-0,001");
  EXPECT_EQ(FormatGeneral(1e20, '.'), "1E20");
  EXPECT_EQ(FormatGeneral(1.0 / 3, '.'), "0.333333333333333");
}

// Amounts are multiplied by 100 and rounded, so 0.005 gives 1. 3e7 gives 3e9 kopecks, above the
// int maximum of 2147483647, and is refused.
TEST(Kopecks, RoundedAndBounded) {
  int k = 0;
  EXPECT_TRUE(ToKopecks(10.5, &k));
  EXPECT_EQ(k, 1050);
  EXPECT_TRUE(ToKopecks(-100, &k));
  EXPECT_EQ(k, -10000);
  EXPECT_TRUE(ToKopecks(0.005, &k));
  EXPECT_EQ(k, 1);
  EXPECT_FALSE(ToKopecks(3e7, &k));  // 3 000 000 000 kopecks do not fit
}

}  // namespace
}  // namespace demo::core
