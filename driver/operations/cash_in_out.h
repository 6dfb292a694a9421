// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Deposit into and withdrawal from the cash drawer as one fiscal document.
#pragma once

#include <cstdint>

namespace vn {

class TNordaVell;

// Amount in kopecks: zero or positive deposits, negative withdraws. Returns the driver code.
int CashInOutBody(TNordaVell& driver, int32_t kopecks);

}  // namespace vn
