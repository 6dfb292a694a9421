// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Reading the XML replies of get_shift_state and get_check_state, and their decoding.
#include "driver/commands/replies.h"

#include <tinyxml2.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "driver/commands/commands.h"
#include "driver/commands/reply_numbers.h"
#include "driver/core/host_double.h"
#include "cp1251.h"

namespace vn {

namespace {
constexpr int kDefaultWait = -1;
constexpr std::size_t kReplySize = 512;
constexpr int kMinXmlReplyLength = 5;  // at least two data bytes
constexpr int kBadData = link_code::kBadReply;
constexpr char kShiftOpen = '3';
constexpr char kShiftClosed = '0';
}  // namespace

namespace reply {

bool ParseUnsigned(std::string_view text, uint32_t* value) {
  // The whole text: an optional sign, then decimal digits only. A minus wraps the value in
  // unsigned arithmetic, as a lexical cast to an unsigned type does; more than 32 bits fails.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
    if (v > std::numeric_limits<uint32_t>::max()) return false;
  }
  *value = negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
  return true;
}

bool ParseReal(std::string_view text, double* value) {
  // The whole text in the C locale, whatever locale the host runs with.
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *value = v;
  return true;
}

bool KopecksFit(double roubles, int32_t* kopecks) {
  if (!Scalable(roubles)) return false;
  const double scaled = std::floor(roubles * 100.0 + 0.5);
  if (!WithinQuietly(scaled, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())))
    return false;
  *kopecks = int32_t(scaled);
  return true;
}

bool KopecksFit64(double roubles, int64_t* kopecks) {
  if (!Scalable(roubles)) return false;
  const double scaled = std::floor(roubles * 100.0 + 0.5);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (!std::isgreaterequal(scaled, -9223372036854775808.0) || !std::isless(scaled, 9223372036854775808.0)) return false;
  *kopecks = int64_t(scaled);
  return true;
}

bool GetElementText(const tinyxml2::XMLDocument& doc, const char* name, std::string* text) {
  const tinyxml2::XMLElement* e = doc.FirstChildElement(name);
  if (!e) return false;
  const char* t = e->GetText();
  text->assign(t ? t : "");
  return true;
}

bool GetElementUnsigned(const tinyxml2::XMLDocument& doc, const char* name, uint32_t* value) {
  std::string text;
  return GetElementText(doc, name, &text) && ParseUnsigned(text, value);
}

bool GetElementReal(const tinyxml2::XMLDocument& doc, const char* name, double* value) {
  std::string text;
  return GetElementText(doc, name, &text) && ParseReal(text, value);
}

}  // namespace reply

int32_t ToKopecks(double x) {
  // Values outside the field are refused by the decoders before they get here; saturate so
  // that a direct caller never meets an undefined conversion.
  int32_t k = 0;
  if (reply::KopecksFit(x, &k)) return k;
  if (std::isnan(x)) return 0;
  return std::isgreater(x, 0.0) ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

int ReadXmlReply(LinkState& link, uint8_t command, uint8_t expected_reply, char* text, int attempts) {
  uint8_t packet[kReplySize] = {};
  if (!Exchange(link, command, nullptr, 0, attempts, packet, sizeof packet, kDefaultWait)) return 0;
  const int length = packet[1];
  if (packet[3] != expected_reply || length < kMinXmlReplyLength) return SetLinkError(link, kBadData, {});
  const std::size_t n = std::size_t(length) - 3;
  std::memcpy(text, packet + 4, n);
  text[n] = '\0';
  return SetLinkError(link, 0, {});
}

int ReadShiftState(LinkState& link, ShiftState* shift, int attempts) {
  char text[kReplySize];
  if (!get_shift_state(link, text, attempts)) return 0;
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(text) != tinyxml2::XML_SUCCESS) return SetLinkError(link, kBadData, "Ошибка при декодировании xml"_cp);

  if (!reply::GetElementUnsigned(doc, "nw", &shift->ShiftNumber)) return SetLinkError(link, kBadData, {});
  std::string st;
  if (!reply::GetElementText(doc, "st", &st)) return SetLinkError(link, kBadData, {});
  if (st.size() != 1) return SetLinkError(link, kBadData, "Ошибка при декодировании xml: st size"_cp);
  if (st[0] != kShiftOpen && st[0] != kShiftClosed)
    return SetLinkError(link, kBadData, "Ошибка при декодировании xml: st value"_cp);
  shift->ShiftOpen = st[0] == kShiftOpen;
  if (!reply::GetElementUnsigned(doc, "ch", &shift->CheckCount)) return SetLinkError(link, kBadData, {});
  double roubles = 0;
  if (!reply::GetElementReal(doc, "sum", &roubles) || !reply::KopecksFit64(roubles, &shift->ShiftSum))
    return SetLinkError(link, kBadData, {});
  if (!reply::GetElementReal(doc, "cash", &roubles) || !reply::KopecksFit(roubles, &shift->CashSum))
    return SetLinkError(link, kBadData, {});
  return SetLinkError(link, 0, {});
}

int ReadCheckState(CheckState* check, LinkState& link) {
  check->PurchaseCount = 0;
  char text[kReplySize];
  if (!get_check_state(link, text)) return 0;
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  const std::string prefix = "Ошибка при декодировании данных, полученных от ККМ в качестве ответа"_cp.str();
  if (doc.Parse(text) != tinyxml2::XML_SUCCESS) return SetLinkError(link, kBadData, prefix);
  const tinyxml2::XMLElement* nr = doc.FirstChildElement("nr");
  if (!nr) return SetLinkError(link, kBadData, prefix + ": нет тега nr"_cp.str());
  const char* digits = nr->GetText();
  if (!digits) return SetLinkError(link, kBadData, prefix + ": нет данных nr"_cp.str());
  // No character is validated; unsigned arithmetic keeps the low bits without overflow.
  uint32_t value = 0;
  for (const char* p = digits; *p; ++p) value = value * 10u + uint32_t(int32_t(static_cast<signed char>(*p)) - 48);
  check->PurchaseCount = static_cast<uint8_t>(value);
  return SetLinkError(link, 0, {});
}

}  // namespace vn
