// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Small texts and numbers of the command-line host: Russian plural forms, decimal numbers as an
// operator writes them ("12.50" or "12,50"), JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace vn::cli {

// "1 покупка", "3 покупки", "5 покупок", "21 покупка", "11 покупок".
std::string Plural(long long n, const char* one, const char* few, const char* many);

// A plain decimal number: optional sign, digits, one '.' or ',' and at most `max_fraction`
// digits after it. No exponent, no "inf"/"nan", no spaces: what is not plain is refused.
// `*value` is the number times 10^max_fraction, exact, within ±limit (in the same units).
bool ParseScaled(std::string_view text, int max_fraction, long long limit, long long* value);

// Money as "%lld.%02lld" from kopecks, the sign in front.
std::string Kopecks(long long kopecks);

// A JSON string literal of UTF-8 text.
std::string JsonString(std::string_view utf8);

}  // namespace vn::cli
