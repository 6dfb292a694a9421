// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Pieces of the XML request bodies, shared by the check-data builders.
#pragma once

#include <string>
#include <string_view>

#include "driver/core/sales_buffer.h"

namespace vn::request {

// printf("%.*f")-style fixed decimals with "." as the point, independent of the locale.
std::string Fixed(double value, int decimals);
// The text in a CDATA section; a "]]>" inside is split across two sections.
std::string Cdata(std::string_view text);
// The purchase request: s, p, d, q, and n when the name is not empty.
std::string PurchaseBody(const Purchase& purchase);

}  // namespace vn::request
