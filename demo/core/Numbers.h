// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Amounts as the demonstration program's fields hold them: UTF-8 texts with a decimal point or a
// decimal comma, whichever the user typed, and numbers shown with the user's separator. No
// window toolkit here: the Qt and the Win32 front ends both use it.
#pragma once

#include <string>
#include <string_view>

namespace demo::core {

// Both separators are taken in every amount field, whatever the user's locale: a price typed
// "12.50" in a Russian locale is 12.50, not 1250.
constexpr bool IsSeparator(char32_t c) { return c == U'.' || c == U','; }

// The amount filter: a typed character is kept when it is a digit, a separator or backspace.
constexpr bool AmountFilterAccepts(char32_t typed) {
  return (typed >= U'0' && typed <= U'9') || IsSeparator(typed) || typed == 8;
}

// The dialogs' first test: at most one separator of either kind (an empty text passes).
bool PassesSeparatorTest(std::string_view text);

enum class Amount {
  kOk,
  kEmpty,          // nothing but blanks
  kTwoSeparators,  // "1.2,3"
  kNotANumber,     // a lone separator, a stray character
};

// Whole-text conversion: optional blanks, sign, digits with one separator, exponent.
Amount ParseAmount(std::string_view text, double* value);

// Fixed number of decimals, with `separator`.
std::string FormatFixed(double value, int decimals, char separator);

// The general number format: shortest form with at most 15 significant digits, no trailing
// zeros; scientific form for large or tiny values.
std::string FormatGeneral(double value, char separator);

// Roubles to whole kopecks, rounded as the driver rounds (floor(x * 100 + 0.5)); false when it
// does not fit 32 bits.
bool ToKopecks(double roubles, int* kopecks);

}  // namespace demo::core
