// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Element lookup and number conversion for the register's XML replies. Numbers are read
// locale-independently and only as whole texts: " 12" or "12 " is not a number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLDocument;
}

namespace vn::reply {

// Optional sign, then decimal digits; a minus wraps in unsigned arithmetic; above 32 bits fails.
bool ParseUnsigned(std::string_view text, uint32_t* value);
// A decimal floating-point number in the usual notation, "." as the decimal point.
bool ParseReal(std::string_view text, double* value);
// floor(roubles × 100 + 0.5) when it fits a signed 32-bit field; false for NaN, infinity, overflow.
bool KopecksFit(double roubles, int32_t* kopecks);
// The same for a 64-bit field (a shift's turnover): false only for NaN, infinity or beyond 64 bits.
bool KopecksFit64(double roubles, int64_t* kopecks);

// False when no top-level element of that name exists; an element without text gives "".
bool GetElementText(const tinyxml2::XMLDocument& doc, const char* name, std::string* text);
bool GetElementUnsigned(const tinyxml2::XMLDocument& doc, const char* name, uint32_t* value);
bool GetElementReal(const tinyxml2::XMLDocument& doc, const char* name, double* value);

}  // namespace vn::reply
