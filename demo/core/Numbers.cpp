// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "Numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace demo::core {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Counts '.' and ',' over the whole untrimmed text. Blanks and any other characters are ignored,
// so "1,5" and "1.5" pass, "1.2,3" fails, and an empty text counts zero and passes. Casting to
// unsigned char keeps UTF-8 bytes above 0x7F from turning into negative values before they are
// compared.
bool PassesSeparatorTest(std::string_view text) {
  int separators = 0;
  for (char c : text) separators += IsSeparator(static_cast<unsigned char>(c));
  return separators <= 1;
}

// Rebuilds the accepted text in c in the form from_chars reads: '.' as the point and 'e' before
// the exponent. For example, " -12,5E2 " becomes "-12.5e2", which gives -1250. *value is written
// only on kOk.
Amount ParseAmount(std::string_view text, double* value) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  if (begin == end) return Amount::kEmpty;
  // The separator test runs before the grammar below, so "1.2,3" reports kTwoSeparators rather
  // than kNotANumber.
  if (!PassesSeparatorTest(text)) return Amount::kTwoSeparators;
  // sign, digits [separator digits], [exponent]; at least one digit in the mantissa
  std::string c;
  std::size_t i = begin;
  // A leading '+' is dropped because std::from_chars does not accept a plus sign before the
  // mantissa. A '-' is copied.
  if (text[i] == '+' || text[i] == '-') {
    if (text[i] == '-') c.push_back('-');
    ++i;
  }
  // Digits on both sides of the separator count here, so "5," and ",5" are accepted but a lone ","
  // is kNotANumber.
  int mantissa_digits = 0;
  for (; i < end && IsDigit(text[i]); ++i, ++mantissa_digits) c.push_back(text[i]);
  if (i < end && IsSeparator(static_cast<unsigned char>(text[i]))) {
    c.push_back('.');
    for (++i; i < end && IsDigit(text[i]); ++i, ++mantissa_digits) c.push_back(text[i]);
  }
  if (mantissa_digits == 0) return Amount::kNotANumber;
  // The exponent needs at least one digit, so "1e" and "1e+" are rejected. Its own '+' or '-' is
  // kept, since from_chars reads a signed exponent.
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    c.push_back('e');
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) c.push_back(text[i++]);
    int exponent_digits = 0;
    for (; i < end && IsDigit(text[i]); ++i, ++exponent_digits) c.push_back(text[i]);
    if (exponent_digits == 0) return Amount::kNotANumber;
  }
  // Any character left over is rejected, such as a letter in "12a" or an inner blank in "1 2".
  if (i != end) return Amount::kNotANumber;
  // from_chars reads '.' whatever the C library's locale.
  double v = 0;
  // An out-of-range result such as "1e400" makes from_chars report an error, so it comes back as
  // kNotANumber.
  const auto [stop, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
  if (ec != std::errc() || stop != c.data() + c.size()) return Amount::kNotANumber;
  *value = v;
  return Amount::kOk;
}

std::string FormatFixed(double value, int decimals, char separator) {
  char buf[400];
  const auto printed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // When to_chars fails, the string is built from buf to buf and is empty. For example, 1234.5
  // with 2 decimals and ',' gives "1234,50".
  std::string s(buf, printed.ec == std::errc() ? printed.ptr : buf);
  for (char& ch : s)
    if (ch == '.') ch = separator;
  return s;
}

// Prints 15 significant digits in scientific form (14 after the point), then rebuilds the number
// from that digit string and its exponent. For example, 1234.5 gives "1.23450000000000e+03", which
// becomes digits "12345" and exponent 3, shown as "1234,5".
std::string FormatGeneral(double value, char separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  char buf[64];
  const auto printed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string s(buf, printed.ptr);
  const auto e = s.find('e');
  const bool negative = s[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (s[i] != '.') digits.push_back(s[i]);
  // atoi reads the signed exponent after 'e': "e-01" gives -1.
  const int exponent = std::atoi(s.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Scientific output uses 'E' and the exponent with no '+' and no leading zeros: 1.5e20 becomes
  // "1,5E20". At the low end, 0.00001 (exponent -5) stays positional as "0,00001", while 0.000001
  // (exponent -6) becomes "1E-6".
  if (exponent >= 15 || exponent < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += separator + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    out += "0" + std::string(1, separator) + std::string(std::size_t(-exponent - 1), '0') + digits;
  } else {
    // An exponent of e leaves e+1 digits before the separator. Missing ones are padded with zeros:
    // 1200 gives digits "12" and exponent 3, shown as "1200".
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole)
      out += digits + std::string(whole - digits.size(), '0');
    else
      out += digits.substr(0, whole) + separator + digits.substr(whole);
  }
  return out;
}

bool ToKopecks(double roubles, int* kopecks) {
  // Halves move toward plus infinity: 0.125 gives 13 and -0.125 gives -12.
  const double k = std::floor(roubles * 100 + 0.5);
  // The negated test also rejects NaN, because every comparison with NaN is false.
  if (!(k >= INT_MIN && k <= INT_MAX)) return false;
  *kopecks = int(k);
  return true;
}

}  // namespace demo::core
