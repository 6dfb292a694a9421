// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "text.h"

#include <cstdio>

namespace vn::cli {

// The form follows the last two digits of the absolute value: 11 to 14 take `many`, otherwise a
// last digit of 1 takes `one` and 2 to 4 take `few`. For 21, tens is 21 and units is 1, so "21
// покупка"; for 112, tens is 12, so "112 покупок". The number itself keeps its sign.
std::string Plural(long long n, const char* one, const char* few, const char* many) {
  const long long a = n < 0 ? -n : n, tens = a % 100, units = a % 10;
  const char* word = (tens >= 11 && tens <= 14) ? many : units == 1 ? one : (units >= 2 && units <= 4) ? few : many;
  return std::to_string(n) + " " + word;
}

// Worked example with max_fraction 2: "12,5" gives whole 12, fraction 5 from one digit, padded to
// 50, scale 100, so *value is 1250.
bool ParseScaled(std::string_view text, int max_fraction, long long limit, long long* value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long whole = 0;
  int digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > limit) return false;  // also keeps the arithmetic below far from overflow
  }
  // A bare sign or a text starting with the separator (".5") has no whole digits and is refused.
  if (digits == 0) return false;
  long long fraction = 0;
  int fraction_digits = 0;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (++fraction_digits > max_fraction) return false;
      fraction = fraction * 10 + (text[i] - '0');
    }
    // A separator with nothing after it ("12.") is refused.
    if (fraction_digits == 0) return false;
  }
  if (i != text.size()) return false;
  for (int k = fraction_digits; k < max_fraction; ++k) fraction *= 10;
  long long scale = 1;
  for (int k = 0; k < max_fraction; ++k) scale *= 10;
  // Compares against limit / scale before multiplying, so whole * scale cannot overflow.
  if (whole > limit / scale) return false;
  const long long scaled = whole * scale + fraction;
  if (scaled > limit) return false;
  *value = negative ? -scaled : scaled;
  return true;
}

std::string Kopecks(long long kopecks) {
  char buf[32];
  // Negating in unsigned arithmetic gives the magnitude even for the smallest long long, whose
  // negation as a signed value would overflow. For example, -5 gives "-0.05".
  const unsigned long long a = kopecks < 0 ? 0ULL - (unsigned long long)kopecks : (unsigned long long)kopecks;
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", kopecks < 0 ? "-" : "", a / 100, a % 100);
  return buf;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace vn::cli
