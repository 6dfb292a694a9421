// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The XML request bodies that carry check data, each sent with its command.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/core/sales_buffer.h"
#include "driver/link/link.h"

namespace vn {

constexpr std::size_t kMaxPurchaseName = 190;
// The purchase's name is cut to 190 characters in the buffer itself before it is sent.
int SendPurchase(LinkState& link, Purchase& purchase);
// The size of the body SendPurchase sends for this purchase (its name cut as it would be).
std::size_t PurchaseBodySize(const Purchase& purchase);
int SendDiscount(LinkState& link, int32_t discount_value);
int SendPayment(uint32_t cash, int32_t check_type, LinkState& link, uint32_t non_cash);
int SendHeader(std::string_view title, LinkState& link);
int SendFooter(std::string_view bottom, LinkState& link);
int SendSum(LinkState& link, int32_t kopecks);

}  // namespace vn
