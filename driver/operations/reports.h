// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The shift reports: Z (closes the working day) and X (by type, the shift stays open).
#pragma once

#include <string_view>

namespace vn {

class TNordaVell;

namespace reports {
constexpr uint64_t kSettleBudgetMs = 30000;  // reset_state polling after the report command
}

// Return the driver code; the error state holds it with the last detail text.
int PrintZReportBody(TNordaVell& driver, std::string_view password);
int PrintXReportBody(TNordaVell& driver, std::string_view password, int type);

}  // namespace vn
