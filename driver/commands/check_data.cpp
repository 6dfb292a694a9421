// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The XML request bodies of the check-data commands.
#include "driver/commands/check_data.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "driver/commands/commands.h"
#include "driver/commands/request_text.h"
#include "driver/link/link_codes.h"

namespace vn {

namespace {
constexpr std::size_t kMaxName = kMaxPurchaseName;
constexpr std::size_t kMaxCheckText = 210;
constexpr uint8_t kMinSection = 1;
constexpr uint8_t kMaxSection = 99;
using link_code::kBadCheckType;
using link_code::kNoSection;
constexpr int32_t kSaleCheck = 0;
constexpr double kMoneyScale = 100.0;
constexpr double kQuantityScale = 1000.0;
constexpr int kMoneyDecimals = 2;
constexpr int kQuantityDecimals = 3;

void Element(std::string& body, std::string_view tag, std::string_view value) {
  body.append("<").append(tag).append(">").append(value).append("</").append(tag).append(">");
}

// The text cut to 210 characters, and further where a "]]>" split would take the body past
// the bound: a header or footer never makes the check fail after its purchases went out.
std::string CheckText(std::string_view tag, std::string_view text) {
  std::size_t keep = std::min(text.size(), kMaxCheckText);
  for (;;) {
    std::string body;
    Element(body, tag, request::Cdata(text.substr(0, keep)));
    if (body.size() <= kMaxRequestBody || keep == 0) return body;
    --keep;
  }
}
}  // namespace

namespace request {

std::string Fixed(double value, int decimals) {
  // std::to_chars never looks at the locale: "25.50" under a comma-decimal locale too.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

std::string Cdata(std::string_view text) {
  // A "]]>" in the text would end the section early and let the text add elements; it is
  // split across two sections instead, so the receiver reads the text unchanged.
  std::string out = "<![CDATA[";
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("]]>", from)) != std::string_view::npos; from = at + 2) {
    out.append(text.substr(from, at + 2 - from));
    out.append("]]><![CDATA[");
  }
  out.append(text.substr(from));
  out.append("]]>");
  return out;
}

std::string PurchaseBody(const Purchase& p) {
  std::string body;
  Element(body, "s", std::to_string(p.Section));
  Element(body, "p", Fixed(p.Price / kMoneyScale, kMoneyDecimals));
  Element(body, "d", Fixed(p.Discount / kMoneyScale, kMoneyDecimals));
  Element(body, "q", Fixed(p.Quantity / kQuantityScale, kQuantityDecimals));
  if (!p.Name.empty()) Element(body, "n", Cdata(p.Name));
  return body;
}

}  // namespace request

int SendPurchase(LinkState& link, Purchase& purchase) {
  if (purchase.Section < kMinSection || purchase.Section > kMaxSection)
    return SetLinkError(link, kNoSection, "send_goods");
  if (purchase.Name.size() > kMaxName) purchase.Name.resize(kMaxName);
  return send_goods(link, request::PurchaseBody(purchase));
}

std::size_t PurchaseBodySize(const Purchase& purchase) {
  if (purchase.Name.size() <= kMaxName) return request::PurchaseBody(purchase).size();
  Purchase cut = purchase;
  cut.Name.resize(kMaxName);
  return request::PurchaseBody(cut).size();
}

int SendDiscount(LinkState& link, int32_t discount_value) {
  std::string body;
  Element(body, "d", request::Fixed(discount_value / kMoneyScale, kMoneyDecimals));
  Element(body, "txt", {});
  return add_discount_info(link, body);
}

int SendPayment(uint32_t cash, int32_t check_type, LinkState& link, uint32_t non_cash) {
  std::string body;
  Element(body, "ty", std::to_string(check_type));
  if (cash != 0) Element(body, "cash", request::Fixed(cash / kMoneyScale, kMoneyDecimals));
  if (non_cash != 0) {
    if (check_type != kSaleCheck) return SetLinkError(link, kBadCheckType, {});
    Element(body, "noncash", request::Fixed(non_cash / kMoneyScale, kMoneyDecimals));
  }
  return send_info_check(link, body);
}

int SendHeader(std::string_view title, LinkState& link) { return send_check_text(link, CheckText("befor", title)); }

int SendFooter(std::string_view bottom, LinkState& link) { return send_check_text(link, CheckText("after", bottom)); }

int SendSum(LinkState& link, int32_t kopecks) {
  std::string body;
  Element(body, "sum", request::Fixed(kopecks / kMoneyScale, kMoneyDecimals));
  return add_sum(link, body);
}

}  // namespace vn
