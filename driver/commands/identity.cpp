// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/commands/identity.h"

#include <tinyxml2.h>

#include <cstring>
#include <string>

#include "cp1251.h"

namespace vn {

namespace {
constexpr int kAttempts = link::kDefaultAttempts;
constexpr int kDefaultWait = -1;
constexpr uint8_t kClockReply = 0x84;
constexpr uint8_t kInfoReply = 0x88;
constexpr int kBadData = link_code::kBadReply;
constexpr int kClockFault = link_code::kClockFault;
constexpr std::size_t kVersionScan = 1024;

// Unpacks one packed-BCD byte, high nibble as tens and low nibble as units; 0x59 gives 5 × 10 + 9
// = 59.
int Bcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// The text of a top-level element; sets the link error and returns false when missing or empty.
bool ElementText(LinkState& link, tinyxml2::XMLDocument& doc, const char* element, std::string* out) {
  // The element name goes into the message, so the link error says which tag failed.
  const std::string prefix = "Ошибка при декодировании xml: "_cp.str() + element;
  const tinyxml2::XMLElement* e = doc.FirstChildElement(element);
  // The bool is SetLinkError's result for a failure code, so the same call records the error and
  // gives the false the callers test.
  if (!e) return SetLinkError(link, kBadData, prefix) != 0;
  const char* text = e->GetText();
  // A present but empty element such as <name/> gets its own message, apart from a missing one.
  if (!text) return SetLinkError(link, kBadData, prefix + " empty") != 0;
  out->assign(text);
  return true;
}
}  // namespace

int ReadClock(LinkState& link, ClockReading* clock) {
  uint8_t reply[kReplyBufferSize] = {};
  // A failed exchange has already set the link error, so it is returned as it is.
  if (!Exchange(link, cmd::kReadClock, nullptr, 0, kAttempts, reply, sizeof reply, kDefaultWait)) return 0;
  // Reply layout used here: byte 1 is the length, byte 3 the reply code, data from byte 4.
  if (reply[3] != kClockReply) return SetLinkError(link, kBadData, {});
  if (reply[4] != 0) return SetLinkError(link, kClockFault, {});
  // The link error is cleared before decoding, since nothing after this point can fail.
  SetLinkError(link, 0, {});
  ClockReading c;
  // Bytes 5 to 7 hold seconds, minutes and hours; byte 8 is skipped; bytes 9 to 11 hold day, month
  // and a two-digit year added to 2000.
  c.second = Bcd(reply[5]);
  c.minute = Bcd(reply[6]);
  c.hour = Bcd(reply[7]);
  c.day = Bcd(reply[9]);
  c.month = Bcd(reply[10]);
  c.year = 2000 + Bcd(reply[11]);
  // A null `clock` still runs the command and succeeds, leaving only the link error.
  if (clock) *clock = c;
  return 1;
}

int ReadDeviceInfoText(LinkState& link, char* text, int attempts) {
  uint8_t reply[kReplyBufferSize] = {};
  if (!Exchange(link, cmd::kReadDeviceInfo, nullptr, 0, attempts, reply, sizeof reply, kDefaultWait)) return 0;
  const int length = reply[1];
  // Refusing lengths up to 4 means at least two bytes are copied; a length of 20 copies 20 − 3 =
  // 17 bytes.
  if (reply[3] != kInfoReply || length <= 4) return SetLinkError(link, kBadData, {});
  const std::size_t n = std::size_t(length) - 3;
  std::memcpy(text, reply + 4, n);
  text[n] = '\0';
  return SetLinkError(link, 0, {});
}

int ReadDeviceIdentity(DeviceIdentity* identity, LinkState& link, int attempts) {
  char text[kReplyBufferSize];
  if (!ReadDeviceInfoText(link, text, attempts)) return 0;
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (doc.Parse(text) != tinyxml2::XML_SUCCESS) return SetLinkError(link, kBadData, "Ошибка при декодировании xml"_cp);

  std::string value;
  if (!ElementText(link, doc, "name", &value)) return 0;
  // Fields are written as each one passes, so a later failure leaves the earlier ones already
  // updated.
  identity->name = value;
  if (!ElementText(link, doc, "num", &value)) return 0;
  // Digits accumulate in unsigned arithmetic: a long or odd text wraps instead of overflowing.
  uint32_t num = 0;
  for (char c : value) num = num * 10u + uint32_t(int32_t(static_cast<signed char>(c)) - 48);
  identity->num = static_cast<int32_t>(num);
  if (!ElementText(link, doc, "v", &value)) return 0;
  if (value.size() > kVersionScan) value.resize(kVersionScan);
  // Everything from the second dot on is cut: "1.23.4" becomes "1.23", while "1.23" and "5" stay
  // as they are.
  const auto first = value.find('.');
  if (first != std::string::npos) {
    const auto second = value.find('.', first + 1);
    if (second != std::string::npos) value.resize(second);
  }
  identity->v = value;
  if (!ElementText(link, doc, "d", &value)) return 0;
  identity->d = value;
  return SetLinkError(link, 0, {});
}

}  // namespace vn
