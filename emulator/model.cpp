// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "emulator/model.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "cp1251.h"

namespace vn::emu {
namespace {

// Every packet, request or reply, starts with this byte.
constexpr uint8_t kStart = 0x02;
// Sent as a reply code with no data when a command is unknown, needs the online state it lacks, or
// meets a Refuse fault.
constexpr uint8_t kRefusal = 0xFF;
// 999 999 999 kopecks is 9 999 999.99 in money.
constexpr int64_t kMaxAmount = 999'999'999;  // kopecks: the largest sum one line may carry
constexpr std::size_t kFrameBytes = 5;       // start, length, address, command, checksum
constexpr uint64_t kWireBitsPerSecond = 115200;
constexpr uint64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

// The wire time of `bytes` bytes at 115200 bit/s (86.8 µs a byte), to the microsecond.
uint64_t WireUs(uint64_t bytes) {
  // Adds half the divisor to round to the nearest microsecond: one byte is 10 000 000 / 115200 =
  // 86.8, giving 87; a 5-byte frame gives 434.
  return (bytes * kBitsPerByte * 1'000'000 + kWireBitsPerSecond / 2) / kWireBitsPerSecond;
}
// Sent before or after a reply by the noise faults when the fault has no text of its own.
const std::vector<uint8_t> kDefaultNoise = {0x00, 0xFF, 0x13};

// Command codes.
enum : uint8_t {
  kResetCheck = 0x03,
  kReadClock = 0x04,
  kGetErrors = 0x06,
  kShowDisplay = 0x07,
  kReadDeviceInfo = 0x08,
  kSetOnlineMode = 0x09,
  kGetShiftState = 0x10,
  kGetCheckState = 0x11,
  kGetState = 0x20,
  kSendGoods = 0x21,
  kConfirmGoods = 0x22,
  kPrintCheck = 0x23,
  kAddDiscountInfo = 0x24,
  kStartRequest = 0x30,
  kStratCashMode = 0x31,
  kSendInfoCheck = 0x33,
  kAddSum = 0x34,
  kSendCheckText = 0x35,
  kCloseWday = 0x36,
  kPrintReportX = 0x37,
  kSetLock = 0x43,
  kOpenMoneyBox = 0x44,
  kPrintLine = 0x51,
  kResetState = 0x7F,
};

// The reply code of a command: 0x0n -> 0x8n, 0x1n -> 0x9n, 0x2n -> 0xFn, 0x3n -> 0xEn,
// 0x4n -> 0xDn, 0x5n -> 0xCn, 0x7n -> 0xAn (so reset_state answers 0xAF).
uint8_t ReplyCodeOf(uint8_t command) {
  // Worked through: 0x20 has high 0x20, 0x110 - 0x20 = 0xF0, so the reply is 0xF0; 0x04 gives 0x80
  // + 0x04 = 0x84; 0x7F gives 0xA0 | 0x0F = 0xAF.
  const unsigned high = command & 0xF0;
  const unsigned mapped = high < 0x20 ? high + 0x80 : 0x110 - high;
  return uint8_t((mapped & 0xF0) | (command & 0x0F));
}

// Commands that need the online state start_request establishes.
bool NeedsOnline(uint8_t command) {
  // Execute answers these with kRefusal until start_request has set online_, and again after
  // set_lock or reset_state clears it.
  switch (command) {
    case kSendGoods:
    case kConfirmGoods:
    case kAddDiscountInfo:
    case kSendInfoCheck:
    case kAddSum:
    case kSendCheckText:
    case kCloseWday:
    case kPrintReportX:
      return true;
    default:
      return false;
  }
}

// Commands that put a document on the tape.
bool Prints(uint8_t command) {
  // With the paper out these answer status 1 and change nothing; print_check is refused this way
  // even for a duplicate.
  switch (command) {
    case kPrintCheck:
    case kAddSum:
    case kCloseWday:
    case kPrintReportX:
    case kPrintLine:
      return true;
    default:
      return false;
  }
}

// Trailing NUL bytes are dropped, so a zero-terminated body parses as XML; NULs inside the body
// stay.
std::string BodyText(const std::vector<uint8_t>& data) {
  std::string s(data.begin(), data.end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// A request body: sibling elements with no root.
class Body {
 public:
  explicit Body(const std::string& text) { ok_ = doc_.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS; }
  bool ok() const { return ok_; }
  // nullopt only when no element of that name exists; a present but empty element gives "". Only
  // the first such element counts, and only its direct text and CDATA children, so text inside
  // nested elements is skipped.
  std::optional<std::string> Text(const char* name) const {
    const tinyxml2::XMLElement* e = doc_.FirstChildElement(name);
    if (!e) return std::nullopt;
    // The element's text is all of its text and CDATA sections in order: a host splits a
    // "]]>" of its own text across two sections.
    std::string text;
    for (const tinyxml2::XMLNode* n = e->FirstChild(); n; n = n->NextSibling())
      if (const tinyxml2::XMLText* t = n->ToText()) text += t->Value();
    return text;
  }

 private:
  tinyxml2::XMLDocument doc_;
  bool ok_ = false;
};

// The whole string must be a decimal integer: "", " 5", "+5" and "5x" are all rejected.
std::optional<int64_t> ParseInt(const std::string& s) {
  int64_t v = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e || s.empty()) return std::nullopt;
  return v;
}

// A decimal amount scaled to an integer (kopecks, hundredths, thousandths).
std::optional<int64_t> ParseScaled(const std::string& s, int scale) {
  double v = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  // Fixed format only, so "1e3" is rejected; "19.99" at scale 100 gives 1999 and "1.5" at scale
  // 1000 gives 1500. The 9e15 limit keeps the result inside int64 and within the range where a
  // double holds every integer exactly.
  auto [p, ec] = std::from_chars(b, e, v, std::chars_format::fixed);
  if (ec != std::errc() || p != e || s.empty() || !std::isfinite(v)) return std::nullopt;
  const double scaled = std::round(v * scale);
  if (std::fabs(scaled) > 9.0e15) return std::nullopt;
  return int64_t(scaled);
}

// a / b rounded to the nearest integer, halves up (toward +infinity), as the register rounds
// discounts and markups alike.
int64_t RoundDiv(__int128 a, int64_t b) {
  // b must be positive; callers pass 1000 or 10000. With b = 10: 15 gives 2, -15 gives -1 (halves
  // go up) and -16 gives -2, since truncation is turned into floor for negative remainders.
  // __int128 keeps price times quantity from overflowing.
  const __int128 n = a + b / 2;
  __int128 q = n / b;
  if (n % b != 0 && n < 0) --q;  // floor division
  return int64_t(q);
}

std::string Scaled(int64_t v, int scale, int decimals) {
  const bool neg = v < 0;
  // The magnitude is printed through an unsigned value with the sign added in front: Scaled(-1250,
  // 100, 2) gives "-12.50" and Scaled(1500, 1000, 3) gives "1.500".
  const uint64_t a = neg ? uint64_t(-v) : uint64_t(v);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%0*llu", neg ? "-" : "", (unsigned long long)(a / scale), decimals,
                (unsigned long long)(a % scale));
  return buf;
}
std::string Money(int64_t kopecks) { return Scaled(kopecks, 100, 2); }

// Text between `open` and the last `close` after it; nullopt when either is missing.
std::optional<std::string> Between(const std::string& s, const std::string& open, const std::string& close) {
  // The first open tag and the last close tag are used, so "<psw>a</psw>b</psw>" gives "a</psw>b";
  // the text is taken raw, without XML parsing.
  const auto b = s.find(open);
  if (b == std::string::npos) return std::nullopt;
  const auto e = s.rfind(close);
  if (e == std::string::npos || e < b + open.size()) return std::nullopt;
  return s.substr(b + open.size(), e - b - open.size());
}

// Password text as XML text: the five named entities and character references are read,
// anything else (a bare "&" or "<", as some hosts send) stays as it is.
std::string XmlUnescape(const std::string& s) {
  static const std::pair<const char*, char> named[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  // A single pass: "&amp;lt;" becomes "&lt;" and is not read again. "&#65;" and "&#x41;" both
  // become 'A'; a reference longer than "&#xFFF;", with bad digits or a value of 256 or more stays
  // as written, so every result is one byte like the cp1251 passwords it is compared with.
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    if (s[i] == '&') {
      for (const auto& [entity, c] : named) {
        if (s.compare(i, std::strlen(entity), entity) == 0) {
          out.push_back(c);
          i += std::strlen(entity);
          done = true;
          break;
        }
      }
      const auto semi = s.find(';', i);
      if (!done && s.compare(i, 2, "&#") == 0 && semi != std::string::npos && semi - i <= 6) {
        const bool hex = i + 2 < s.size() && (s[i + 2] == 'x' || s[i + 2] == 'X');
        const std::string digits = s.substr(i + (hex ? 3 : 2), semi - i - (hex ? 3 : 2));
        unsigned value = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        if (ec == std::errc() && p == digits.data() + digits.size() && !digits.empty() && value < 256) {
          out.push_back(char(value));
          i = semi + 1;
          done = true;
        }
      }
    }
    if (!done) out.push_back(s[i++]);
  }
  return out;
}

// Two decimal digits packed into nibbles: 59 gives 0x59; a value of 100 or more loses its
// hundreds.
uint8_t Bcd(int v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

std::string Utf8(const std::string& cp) { return cp1251::ToUtf8(cp); }

const char* TypeName(CheckType t) {
  switch (t) {
    case CheckType::Return:
      return "ВОЗВРАТ";
    case CheckType::Credit:
      return "КРЕДИТ";
    default:
      return "ПРОДАЖА";
  }
}

// Heading starts every titled document with this rule; PrintCheck builds a duplicate by replacing
// it with the rule plus "ДУБЛИКАТ".
constexpr const char* kRule = "--------------------------------\n";

}  // namespace

std::vector<uint8_t> Frame(uint8_t address, uint8_t command, const std::vector<uint8_t>& data) {
  // The length byte counts the length, address, command and data bytes; the checksum is the ones'
  // complement of the byte sum from the start byte through the last data byte. Frame(0, 0x20, {})
  // is 02 03 00 20 DA.
  std::vector<uint8_t> p = {kStart, uint8_t(data.size() + 3), address, command};
  p.insert(p.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : p) sum = uint8_t(sum + b);
  p.push_back(uint8_t(~sum));
  return p;
}

// Price in kopecks times quantity in thousandths: 1999 × 1500 / 1000 = 2998.5, rounded up to 2999.
int64_t Purchase::Cost() const { return RoundDiv(__int128(price) * quantity, 1000); }
int64_t Purchase::Sum() const {
  const int64_t cost = Cost();
  // The discount is in hundredths of a percent and a negative one is a markup: a cost of 2999 at
  // 1000 (10 %) loses 299.9, rounded to 300, leaving 2699.
  return cost - RoundDiv(__int128(cost) * discount, 10000);
}

int64_t Check::Subtotal() const {
  int64_t s = 0;
  for (const Purchase& p : purchases) s += p.Sum();
  return s;
}
int64_t Check::Total() const {
  const int64_t s = Subtotal();
  return s - RoundDiv(__int128(s) * discount, 10000);
}
int64_t Check::Change() const {
  // Only a sale gives change, and never below zero: a total of 2699 paid with 3000 cash gives 301.
  if (type != CheckType::Sale) return 0;
  return std::max<int64_t>(0, cash + noncash - Total());
}

std::string Tape::Text() const {
  std::string out = earlier_;
  for (const Document& d : documents_) out += d.text;
  return out;
}

int Tape::Count(DocKind kind) const {
  return int(std::count_if(documents_.begin(), documents_.end(), [&](const Document& d) { return d.kind == kind; }));
}

Model::Model(Settings s) : settings_(std::move(s)) {}

// The host's local fields are treated as UTC through timegm, so the offset is added without
// daylight-saving shifts, and gmtime_r normalizes the result: 23:59:30 plus an offset of 600 gives
// 00:09:30 the next day, and an overflowing second count rolls into the minutes. Without a clock,
// the default LocalTime advances by the elapsed seconds.
LocalTime Model::RegisterTime(uint64_t now_us) const {
  LocalTime host = clock_ ? clock_(now_us) : LocalTime{};
  if (!clock_) host.second += int(now_us / 1'000'000);  // no host clock: a fixed start that runs
  tm t{};
  t.tm_year = host.year - 1900;
  t.tm_mon = host.month - 1;
  t.tm_mday = host.day;
  t.tm_hour = host.hour;
  t.tm_min = host.minute;
  t.tm_sec = host.second;
  const time_t secs = timegm(&t) + time_t(settings_.clock_offset_s);
  tm r{};
  gmtime_r(&secs, &r);
  return {r.tm_year + 1900, r.tm_mon + 1, r.tm_mday, r.tm_hour, r.tm_min, r.tm_sec};
}

int Model::state() const {
  // The wait for the operator takes precedence over a pending purchase, which takes precedence
  // over a paid check; the result is sent as the reply code of get_state.
  if (waiting_) return confirmed_ ? kConfirmed : kWaiting;
  if (check_.pending) return kPurchasePending;
  if (check_.paid) return kPrepared;
  return kReady;
}

void Model::PressKey(Key key) {
  // Keys count only while the register waits and is not yet confirmed. ИТОГ confirms alone;
  // otherwise ФЦ, 1, ВВ in sequence confirms, any wrong key clears the sequence and ФЦ starts it
  // again.
  if (!waiting_ || confirmed_) return;
  switch (key) {
    case Key::Itog:
      confirmed_ = true;
      break;
    case Key::Fc:
      keys_ = {Key::Fc};
      break;
    case Key::One:
      if (keys_ == std::vector<Key>{Key::Fc})
        keys_.push_back(Key::One);
      else
        keys_.clear();
      break;
    case Key::Bb:
      if (keys_ == std::vector<Key>{Key::Fc, Key::One}) confirmed_ = true;
      keys_.clear();
      break;
  }
}

// Collects bytes across calls and answers each complete, well-checksummed packet for this address
// in arrival order; replies of several packets in one call are returned together.
std::vector<Chunk> Model::Receive(const uint8_t* data, std::size_t size, uint64_t now_us) {
  // The rest of an earlier packet that never came is forgotten, like a real receiver does.
  if (!pending_bytes_.empty() && now_us > last_byte_us_ &&
      now_us - last_byte_us_ > uint64_t(settings_.partial_packet_ms) * 1000)
    pending_bytes_.clear();
  pending_bytes_.insert(pending_bytes_.end(), data, data + size);
  last_byte_us_ = now_us;

  std::vector<Chunk> out;
  auto& buf = pending_bytes_;
  // A complete packet with a good checksum at `at`; its total size, or 0.
  auto packet_at = [&](std::size_t at) -> std::size_t {
    if (buf.size() < at + 2 || buf[at] != kStart || buf[at + 1] < 3) return 0;
    const std::size_t len = buf[at + 1];
    if (buf.size() < at + len + 2) return 0;
    uint8_t sum = 0;
    for (std::size_t i = 0; i <= len; ++i) sum = uint8_t(sum + buf[at + i]);
    return uint8_t(~sum) == buf[at + len + 1] ? len + 2 : 0;
  };
  for (;;) {
    // Bytes before the first start byte are discarded; at least the start and length bytes are
    // needed to go on.
    auto start = std::find(buf.begin(), buf.end(), kStart);
    buf.erase(buf.begin(), start);
    if (buf.size() < 2) break;
    const std::size_t len = buf[1];
    // A length under 3 cannot hold the address and command, so this start byte is dropped.
    if (len < 3) {
      buf.erase(buf.begin());
      continue;
    }
    std::size_t size = packet_at(0);
    if (size == 0) {
      // Not a packet here, or not complete yet: a whole good packet further on wins
      // (a noise byte that looks like a start must not swallow the request behind it).
      std::size_t later = 1;
      while (later < buf.size() && packet_at(later) == 0) ++later;
      if (later < buf.size()) {
        buf.erase(buf.begin(), buf.begin() + std::ptrdiff_t(later));
        continue;
      }
      if (buf.size() < len + 2) break;  // wait for the rest
      buf.erase(buf.begin());           // complete but bad: look for the next start byte
      continue;
    }
    const uint8_t address = buf[2];
    const uint8_t command = buf[3];
    // The body is everything between the command byte and the checksum.
    std::vector<uint8_t> body(buf.begin() + 4, buf.begin() + std::ptrdiff_t(size) - 1);
    buf.erase(buf.begin(), buf.begin() + std::ptrdiff_t(size));
    // The packet is consumed even when it is for another address.
    if (address != settings_.address) continue;  // another device's packet
    for (Chunk& c : Handle(command, body, now_us)) out.push_back(std::move(c));
  }
  return out;
}

std::vector<Chunk> Model::Handle(uint8_t command, const std::vector<uint8_t>& data, uint64_t now_us) {
  // Every request that reaches this point is logged, even one left unanswered; answered is set
  // only once reply bytes are produced.
  received_.push_back({command, data, now_us, false});
  const std::size_t record = received_.size() - 1;

  // Silence comes from a Silence fault or a Restart; the busy span comes from Print.
  if (now_us < silent_until_us_) return {};
  if (settings_.silent_while_printing && now_us < busy_until_us_) return {};

  // The faults that affect this reply, in the order they were injected; each is used up by
  // one reply. Copies, so a callback that injects more cannot disturb them.
  std::vector<Fault> affecting;
  for (Fault& f : faults_) {
    if (f.count <= 0) continue;
    // A negative command matches every command; a HardwareError fault waits for get_errors.
    if (f.command >= 0 && f.command != command) continue;
    if (f.kind == FaultKind::HardwareError && command != kGetErrors) continue;
    affecting.push_back(f);
    // Silence is one span of time, not a number of replies.
    f.count = f.kind == FaultKind::Silence ? 0 : f.count - 1;
  }
  faults_.erase(std::remove_if(faults_.begin(), faults_.end(), [](const Fault& f) { return f.count <= 0; }),
                faults_.end());
  auto has = [&](FaultKind k) -> const Fault* {
    for (const Fault& f : affecting)
      if (f.kind == k) return &f;
    return nullptr;
  };

  // Silence goes first: it opens the silent span and this request gets no reply, while the other
  // affecting faults have already used up one count.
  if (const Fault* f = has(FaultKind::Silence)) {
    silent_until_us_ = now_us + uint64_t(f->ms) * 1000;
    return {};
  }
  // The register forgets the session and stays silent for the fault's milliseconds.
  if (const Fault* f = has(FaultKind::Restart)) {
    Restart(now_us, f->ms);
    return {};
  }

  // A refusal skips Execute, so the command changes no state.
  Reply reply = has(FaultKind::Refuse) ? Reply{false, kRefusal, {}} : Execute(command, data, now_us);
  if (reply.none || has(FaultKind::NoReply)) return {};

  // Applied in injection order, so a later fault overrides an earlier one: XmlText after Status
  // replaces the status byte as well. DataLength pads with zeros or cuts, and a negative value
  // empties the data.
  for (const Fault& f : affecting) {
    switch (f.kind) {
      case FaultKind::Status:
        if (reply.data.empty())
          reply.data.push_back(uint8_t(f.value));
        else
          reply.data[0] = uint8_t(f.value);
        break;
      case FaultKind::HardwareError:
        reply.data = {uint8_t(f.value)};
        break;
      case FaultKind::ReplyCode:
        reply.code = uint8_t(f.value);
        break;
      case FaultKind::XmlText:
        reply.data.assign(f.text.begin(), f.text.end());
        break;
      case FaultKind::DataLength:
        reply.data.resize(std::size_t(std::max(0, f.value)), 0);
        break;
      default:
        break;
    }
  }

  // These faults change the framed bytes without recomputing the checksum; a ForeignAddress value
  // of 0 becomes 1.
  std::vector<uint8_t> bytes = Frame(settings_.address, reply.code, reply.data);
  if (has(FaultKind::BadChecksum)) bytes.back() = uint8_t(~bytes.back());
  if (has(FaultKind::WrongStart)) bytes[0] = 0x03;
  if (const Fault* f = has(FaultKind::BadLength)) bytes[1] = uint8_t(f->value);
  if (const Fault* f = has(FaultKind::ForeignAddress)) bytes[2] = uint8_t(f->value ? f->value : 1);
  if (const Fault* f = has(FaultKind::NoiseBefore)) {
    const std::vector<uint8_t> noise =
        f->text.empty() ? kDefaultNoise : std::vector<uint8_t>(f->text.begin(), f->text.end());
    bytes.insert(bytes.begin(), noise.begin(), noise.end());
  }
  if (const Fault* f = has(FaultKind::NoiseAfter)) {
    const std::vector<uint8_t> noise =
        f->text.empty() ? kDefaultNoise : std::vector<uint8_t>(f->text.begin(), f->text.end());
    bytes.insert(bytes.end(), noise.begin(), noise.end());
  }

  // Paced, a request with no data adds WireUs(5) = 434 µs to the processing time before the reply
  // starts.
  const bool paced = settings_.pace_wire;
  // Paced, the request itself took its wire time to arrive: the register answers after its last byte.
  uint64_t first = now_us + (paced ? WireUs(data.size() + kFrameBytes) : 0) + settings_.processing_us;
  if (const Fault* f = has(FaultKind::Delay)) first += uint64_t(f->ms) * 1000;

  std::vector<Chunk> out;
  if (const Fault* f = has(FaultKind::Trickle)) {
    // Byte i arrives i times the fault's milliseconds after the first, plus one byte's wire time
    // when paced: with ms=10, at 0, 10 000 and 20 000 µs.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      out.push_back({first + i * uint64_t(f->ms) * 1000 + (paced ? WireUs(1) : 0), {bytes[i]}, false});
  } else if (paced && settings_.pace_bytes) {
    // Byte by byte: each one reaches the host when its own ten bits are over.
    for (std::size_t i = 0; i < bytes.size(); ++i) out.push_back({first + WireUs(i + 1), {bytes[i]}, false});
  } else {
    // Paced as a whole, the reply comes in one piece once all its bytes would have crossed the
    // wire.
    out.push_back({first + (paced ? WireUs(bytes.size()) : 0), bytes, false});
  }
  // The hang-up goes with the last chunk, after every reply byte.
  if (has(FaultKind::Hangup)) out.back().hangup = true;
  received_[record].answered = true;
  return out;
}

void Model::Restart(uint64_t now_us, uint32_t ms) {
  // The shift totals, the drawer, the document number, the lock, the paper state, the tape and the
  // remaining faults survive a restart.
  online_ = false;
  waiting_ = false;
  confirmed_ = false;
  keys_.clear();
  check_ = {};
  have_last_check_ = false;
  busy_until_us_ = 0;
  silent_until_us_ = now_us + uint64_t(ms) * 1000;
}

Model::Reply Model::Status(uint8_t command, uint8_t status) const {
  return Reply{false, ReplyCodeOf(command), {status}};
}

Model::Reply Model::Execute(uint8_t command, const std::vector<uint8_t>& data, uint64_t now_us) {
  // The online check comes before the paper check, so an offline print command is refused rather
  // than given status 1.
  if (NeedsOnline(command) && !online_) return Reply{false, kRefusal, {}};
  if (paper_out_ && Prints(command)) return Status(command, 1);
  const std::string body = BodyText(data);

  switch (command) {
    case kResetCheck:
      check_ = {};
      return Status(command, 0);
    case kReadClock: {
      const LocalTime t = RegisterTime(now_us);
      tm w{};
      w.tm_year = t.year - 1900, w.tm_mon = t.month - 1, w.tm_mday = t.day;
      // timegm is called only to fill tm_wday (0 = Sunday) from the date. The reply holds a zero
      // byte, then seconds, minutes, hours, weekday, day, month and two-digit year, all in BCD.
      timegm(&w);
      return Reply{
          false,
          0x84,
          {0, Bcd(t.second), Bcd(t.minute), Bcd(t.hour), Bcd(w.tm_wday), Bcd(t.day), Bcd(t.month), Bcd(t.year % 100)}};
    }
    case kGetErrors: {
      const bool old_model = settings_.name == "НОРДА-02М"_cp.str();
      // A set hardware error wins; otherwise 0 while paper is in, and with the paper out 9 for the
      // model named НОРДА-02М and 23 for any other name.
      const int index = hardware_error_ != 0 || !paper_out_ ? hardware_error_ : old_model ? 9 : 23;
      return Reply{false, 0x86, {uint8_t(index)}};
    }
    case kShowDisplay:
      // At most 16 bytes are kept and padded with spaces; any other length still shows but answers
      // status 1.
      display_.assign(data.begin(), data.begin() + std::ptrdiff_t(std::min<std::size_t>(data.size(), 16)));
      display_.resize(16, ' ');
      return Status(command, data.size() == 16 ? 0 : 1);
    case kReadDeviceInfo: {
      // The settings text goes into the XML unescaped.
      const std::string xml = "<name>" + settings_.name + "</name><num>" + std::to_string(settings_.num) + "</num><v>" +
                              settings_.version + "</v><d>" + settings_.d + "</d>";
      return Reply{false, 0x88, std::vector<uint8_t>(xml.begin(), xml.end())};
    }
    case kSetOnlineMode:
      if (data.size() != 1 || data[0] > 1) return Status(command, 1);
      // 1 starts the wait and 0 ends it; both clear the confirmation and the key sequence, and
      // on_waiting runs only when the wait starts.
      waiting_ = data[0] == 1;
      confirmed_ = false;
      keys_.clear();
      if (waiting_ && on_waiting) on_waiting(now_us);
      return Status(command, 0);
    case kGetShiftState: {
      // st is 3 while the shift is open and 0 otherwise.
      const std::string xml = "<nw>" + std::to_string(shift_.number) + "</nw><st>" + (shift_.open ? "3" : "0") +
                              "</st><ch>" + std::to_string(shift_.checks) + "</ch><sum>" + Money(shift_.Sum()) +
                              "</sum><cash>" + Money(drawer_) + "</cash>";
      return Reply{false, 0x90, std::vector<uint8_t>(xml.begin(), xml.end())};
    }
    case kGetCheckState: {
      const std::string xml = "<nr>" + std::to_string(check_.purchases.size()) + "</nr>";
      return Reply{false, 0x91, std::vector<uint8_t>(xml.begin(), xml.end())};
    }
    case kGetState:
      return Reply{false, uint8_t(state()), {}};
    case kSendGoods:
      return SendGoods(body);
    case kConfirmGoods:
      if (!check_.pending) return Status(command, 1);
      check_.purchases.push_back(check_.pending_purchase);
      check_.pending = false;
      return Status(command, 0);
    case kPrintCheck:
      return PrintCheck(now_us);
    case kAddDiscountInfo:
      return AddDiscount(body);
    case kStartRequest:
      // Refused while locked, so no check command works until the lock is lifted and start_request
      // is sent again.
      if (locked_) return Status(command, 1);
      online_ = true;
      return Status(command, 0);
    case kStratCashMode:
      // Only the password is checked; this command and open_money_box change nothing.
      return Status(command, uint8_t(CheckCashier(body)));
    case kSendInfoCheck:
      return SendInfoCheck(body);
    case kAddSum:
      return AddSum(body, now_us);
    case kSendCheckText:
      return SendCheckText(body);
    case kCloseWday:
      return CloseDay(body, now_us);
    case kPrintReportX:
      return ReportX(body, now_us);
    case kSetLock:
      if (data.size() != 1 || data[0] > 1) return Status(command, 1);
      locked_ = data[0] == 1;
      // Locking also drops the online state.
      if (locked_) online_ = false;
      return Status(command, 0);
    case kOpenMoneyBox:
      return Status(command, uint8_t(CheckCashier(body)));
    case kPrintLine:
      return PrintLine(data, now_us);
    case kResetState:
      // Unlike Restart, this leaves the operator wait and its confirmation as they are.
      online_ = false;
      check_ = {};
      return Status(command, 0);
    default:
      return Reply{false, kRefusal, {}};
  }
}

Model::Reply Model::SendGoods(const std::string& text) {
  const uint8_t cmd = kSendGoods;
  // Statuses: 5 while a purchase is pending or the check is paid, 1 for bad XML or numbers, 3 for
  // a missing section or one outside 1..99, 2 over the amount limit.
  // "<s>1</s><p>19.99</p><q>1.5</q><d>10</d>" gives price 1999, quantity 1500 and discount 1000;
  // the name n is optional.
  if (check_.pending || check_.paid) return Status(cmd, 5);
  Body body(text);
  if (!body.ok()) return Status(cmd, 1);
  const auto s = body.Text("s");
  if (!s) return Status(cmd, 3);
  const auto section = ParseInt(*s);
  if (!section) return Status(cmd, 1);
  if (*section < 1 || *section > 99) return Status(cmd, 3);
  const auto p = body.Text("p"), d = body.Text("d"), q = body.Text("q");
  if (!p || !d || !q) return Status(cmd, 1);
  const auto price = ParseScaled(*p, 100), discount = ParseScaled(*d, 100), quantity = ParseScaled(*q, 1000);
  if (!price || !discount || !quantity || *price < 0 || *quantity < 0) return Status(cmd, 1);
  Purchase purchase{int(*section), *price, *quantity, *discount, body.Text("n").value_or("")};
  if (std::llabs(purchase.Sum()) > kMaxAmount || purchase.Cost() > kMaxAmount) return Status(cmd, 2);
  check_.pending_purchase = std::move(purchase);
  check_.pending = true;
  return Status(cmd, 0);
}

Model::Reply Model::AddDiscount(const std::string& text) {
  const uint8_t cmd = kAddDiscountInfo;
  // A check discount is taken only between purchases, never while one is pending or after payment,
  // and at most ±100.00 % (10000).
  if (check_.pending || check_.paid) return Status(cmd, 4);
  Body body(text);
  const auto d = body.ok() ? body.Text("d") : std::nullopt;
  const auto value = d ? ParseScaled(*d, 100) : std::nullopt;
  if (!value) return Status(cmd, 1);
  if (std::llabs(*value) > 10000) return Status(cmd, 2);
  check_.discount = *value;
  return Status(cmd, 0);
}

Model::Reply Model::SendInfoCheck(const std::string& text) {
  const uint8_t cmd = kSendInfoCheck;
  if (check_.pending) return Status(cmd, 6);
  Body body(text);
  if (!body.ok()) return Status(cmd, 2);
  const auto ty = body.Text("ty");
  const auto type = ty ? ParseInt(*ty) : std::nullopt;
  if (!type) return Status(cmd, 2);
  // ty 0..2 is cast straight to CheckType; non-cash payment is allowed only on a sale.
  if (*type < 0 || *type > 2) return Status(cmd, 3);
  int64_t cash = 0, noncash = 0;
  if (auto c = body.Text("cash")) {
    auto v = ParseScaled(*c, 100);
    if (!v || *v < 0) return Status(cmd, 2);
    cash = *v;
  }
  if (auto c = body.Text("noncash")) {
    auto v = ParseScaled(*c, 100);
    if (!v || *v < 0) return Status(cmd, 2);
    noncash = *v;
  }
  // An empty check is refused only after the body has been validated, so malformed XML on an empty
  // check still answers 2.
  if (check_.purchases.empty()) return Status(cmd, 1);
  const CheckType kind = CheckType(*type);
  if (noncash != 0 && kind != CheckType::Sale) return Status(cmd, 3);
  const int64_t total = check_.Total();
  if (kind == CheckType::Sale) {
    // A sale with non-cash above the total answers 2 and a short payment 4; a return needs the
    // drawer to cover the total and is always paid in cash; a credit keeps the cash given.
    if (cash == 0 && noncash == 0) cash = total;  // no payment given: the exact amount in cash
    if (noncash > total) return Status(cmd, 2);
    if (cash + noncash < total) return Status(cmd, 4);
  } else if (kind == CheckType::Return) {
    if (drawer_ < total) return Status(cmd, 5);
    cash = total;
  }
  check_.type = kind;
  check_.cash = cash;
  check_.noncash = noncash;
  check_.paid = true;
  return Status(cmd, 0);
}

Model::Reply Model::SendCheckText(const std::string& text) {
  const uint8_t cmd = kSendCheckText;
  Body body(text);
  if (!body.ok()) return Status(cmd, 1);
  // Either tag alone is enough; the text is stored as received and converted to UTF-8 when
  // printed.
  const auto before = body.Text("befor"), after = body.Text("after");
  if (!before && !after) return Status(cmd, 1);
  if (before) check_.header = *before;
  if (after) check_.footer = *after;
  return Status(cmd, 0);
}

Model::Reply Model::AddSum(const std::string& text, uint64_t now_us) {
  const uint8_t cmd = kAddSum;
  // Only on an empty check: a positive sum is a deposit, a negative one a withdrawal, which may
  // not exceed the drawer (status 3).
  if (check_.pending || check_.paid || !check_.purchases.empty()) return Status(cmd, 4);
  Body body(text);
  const auto s = body.ok() ? body.Text("sum") : std::nullopt;
  const auto amount = s ? ParseScaled(*s, 100) : std::nullopt;
  if (!amount) return Status(cmd, 1);
  if (std::llabs(*amount) > kMaxAmount) return Status(cmd, 2);
  if (*amount < 0 && -*amount > drawer_) return Status(cmd, 3);

  Document doc;
  doc.kind = *amount < 0 ? DocKind::Withdrawal : DocKind::Deposit;
  doc.total = std::llabs(*amount);
  doc.number = ++doc_number_;
  doc.shift = shift_.number;
  doc.text = Heading(*amount < 0 ? "ВЫПЛАТА" : "ВНЕСЕНИЕ", now_us) + "СУММА =" + Money(doc.total) + "\n" +
             "В КАССЕ =" + Money(drawer_ + *amount) + "\n";
  drawer_ += *amount;
  (*amount < 0 ? shift_.withdrawals : shift_.deposits) += doc.total;
  shift_.open = true;
  Print(std::move(doc), now_us, settings_.print_time_ms);
  return Status(cmd, 0);
}

// Raw text between the tags rather than parsed XML, so a bare "&" or "<" in a password survives.
static std::optional<std::string> Password(const std::string& body) {
  const auto psw = Between(body, "<psw>", "</psw>");
  if (!psw) return std::nullopt;
  return XmlUnescape(*psw);
}

// 1 when no password is given, 2 when no cashier password is set, even if an administrator
// password exists, 3 on a mismatch.
int Model::CheckCashier(const std::string& body) const {
  const auto psw = Password(body);
  if (!psw) return 1;
  if (settings_.cashier_password.empty()) return 2;
  // The administrator may work as a cashier: an X report sends its password here first.
  if (*psw == settings_.cashier_password) return 0;
  if (!settings_.admin_password.empty() && *psw == settings_.admin_password) return 0;
  return 3;
}

int Model::CheckAdmin(const std::string& body) const {
  const auto psw = Password(body);
  if (!psw) return 1;
  if (settings_.admin_password.empty()) return 2;
  return *psw == settings_.admin_password ? 0 : 3;
}

// Shows doc_number_ as it stands; callers increment it first, so the heading carries the
// document's own number.
std::string Model::Heading(const char* title_utf8, uint64_t now_us) const {
  const LocalTime t = RegisterTime(now_us);
  char when[64];
  std::snprintf(when, sizeof when, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
  return std::string(kRule) + Utf8(settings_.name) + "  ККМ № " + std::to_string(settings_.num) + "\n" + when +
         "  СМЕНА " + std::to_string(shift_.number) + "  ДОК " + std::to_string(doc_number_) + "\n" + title_utf8 + "\n";
}

std::string ShiftTotals(const Shift& s, int64_t drawer) {
  return "ЧЕКОВ " + std::to_string(s.checks) + "\n" + "ПРОДАЖИ =" + Money(s.sales) + "\n" +
         "ВОЗВРАТЫ =" + Money(s.returns) + "\n" + "КРЕДИТ =" + Money(s.credits) + "\n" +
         "ВНЕСЕНИЯ =" + Money(s.deposits) + "\n" + "ВЫПЛАТЫ =" + Money(s.withdrawals) + "\n" +
         "ИТОГ СМЕНЫ =" + Money(s.Sum()) + "\n" + "В КАССЕ =" + Money(drawer) + "\n";
}

Model::Reply Model::CloseDay(const std::string& body, uint64_t now_us) {
  const int status = CheckAdmin(body);
  if (status != 0) return Status(kCloseWday, uint8_t(status));
  // With z_needs_purchases, a shift without checks cannot be closed (status 4).
  if (settings_.z_needs_purchases && shift_.checks == 0) return Status(kCloseWday, 4);
  Document doc;
  doc.kind = DocKind::ZReport;
  doc.number = ++doc_number_;
  doc.shift = shift_.number;
  doc.total = shift_.Sum();
  doc.cash = drawer_;
  doc.text = Heading("Z-ОТЧЕТ (ЗАКРЫТИЕ СМЕНЫ)", now_us) + ShiftTotals(shift_, drawer_) + "СМЕНА ЗАКРЫТА\n";
  // The shift totals restart from zero under the next number; the drawer carries over.
  const uint32_t next = shift_.number + 1;
  shift_ = {};
  shift_.number = next;
  Print(std::move(doc), now_us, settings_.print_time_ms);
  return Status(kCloseWday, 0);
}

Model::Reply Model::ReportX(const std::string& body, uint64_t now_us) {
  const int status = CheckAdmin(body);
  if (status != 0) return Status(kPrintReportX, uint8_t(status));
  // The report type is read from the raw body, 0..255, or the status is 1.
  const auto num = Between(body, "<num>", "</num>");
  const auto type = num ? ParseInt(*num) : std::nullopt;
  if (!type || *type < 0 || *type > 255) return Status(kPrintReportX, 1);
  Document doc;
  doc.kind = DocKind::XReport;
  doc.number = ++doc_number_;
  doc.shift = shift_.number;
  doc.report_type = int(*type);
  doc.total = shift_.Sum();
  doc.cash = drawer_;
  const std::string title = "X-ОТЧЕТ ТИП " + std::to_string(*type);
  doc.text = Heading(title.c_str(), now_us) + ShiftTotals(shift_, drawer_);
  Print(std::move(doc), now_us, settings_.print_time_ms);
  return Status(kPrintReportX, 0);
}

Model::Reply Model::PrintCheck(uint64_t now_us) {
  if (!check_.paid) {
    // Without a paid check, an empty check reprints the last check: the copy keeps its number and
    // changes neither the document counter nor the shift totals.
    if (!have_last_check_ || check_.pending || !check_.purchases.empty()) return Status(kPrintCheck, 1);
    Document dup = last_check_;
    dup.kind = DocKind::Duplicate;
    dup.text = std::string(kRule) + "ДУБЛИКАТ\n" + last_check_.text.substr(std::string(kRule).size());
    Print(std::move(dup), now_us, settings_.print_time_ms);
    return Status(kPrintCheck, 0);
  }
  const Check& c = check_;
  const int64_t total = c.Total();
  Document doc;
  doc.kind = DocKind::Check;
  doc.number = ++doc_number_;
  doc.shift = shift_.number;
  doc.check_type = c.type;
  doc.purchases = int(c.purchases.size());
  doc.total = total;
  doc.cash = c.cash;
  doc.noncash = c.noncash;
  doc.change = c.Change();

  std::string t = Heading((std::string("ЧЕК ") + TypeName(c.type)).c_str(), now_us);
  if (!c.header.empty()) t += Utf8(c.header) + "\n";
  for (const Purchase& p : c.purchases) {
    t += (p.name.empty() ? std::string("ТОВАР") : Utf8(p.name)) + "\n";
    t += "  " + Money(p.price) + " x " + Scaled(p.quantity, 1000, 3) + " = " + Money(p.Cost()) + "  ОТД " +
         std::to_string(p.section) + "\n";
    if (p.discount != 0)
      t += std::string("  ") + (p.discount > 0 ? "СКИДКА " : "НАДБАВКА ") + Scaled(std::llabs(p.discount), 100, 2) +
           "% = " + Money(p.Sum() - p.Cost()) + "\n";
  }
  if (c.discount != 0)
    t += std::string(c.discount > 0 ? "СКИДКА НА ЧЕК " : "НАДБАВКА НА ЧЕК ") + Scaled(std::llabs(c.discount), 100, 2) +
         "% = " + Money(total - c.Subtotal()) + "\n";
  t += "ИТОГ =" + Money(total) + "\n";
  if (c.cash) t += "НАЛИЧНЫМИ =" + Money(c.cash) + "\n";
  if (c.noncash) t += "БЕЗНАЛИЧНЫМИ =" + Money(c.noncash) + "\n";
  if (doc.change) t += "СДАЧА =" + Money(doc.change) + "\n";
  if (!c.footer.empty()) t += Utf8(c.footer) + "\n";
  doc.text = t;

  shift_.open = true;
  ++shift_.checks;
  // A sale adds only its cash part to the drawer, a return takes the total out, and a credit
  // leaves the drawer as it is.
  switch (c.type) {
    case CheckType::Sale:
      shift_.sales += total;
      drawer_ += total - c.noncash;
      break;
    case CheckType::Return:
      shift_.returns += total;
      drawer_ -= total;
      break;
    case CheckType::Credit:
      shift_.credits += total;
      break;
  }
  last_check_ = doc;
  have_last_check_ = true;
  check_ = {};
  // A check printed during the operator's wait ends that confirmation: the wait goes on (0xA0).
  confirmed_ = false;
  keys_.clear();
  Print(std::move(doc), now_us, settings_.print_time_ms);
  return Status(kPrintCheck, 0);
}

Model::Reply Model::PrintLine(const std::vector<uint8_t>& data, uint64_t now_us) {
  std::string line;
  // The text runs from the third byte to the first NUL: {1, 1, 'A', 'B', 0} prints "AB" with
  // status 0. The line prints even when the first two bytes are not 1, 1, which only changes the
  // status to 1.
  for (std::size_t i = 2; i < data.size() && data[i] != 0; ++i) line.push_back(char(data[i]));
  Document doc;
  doc.kind = DocKind::Line;
  doc.text = Utf8(line) + "\n";
  Print(std::move(doc), now_us, settings_.line_time_ms);
  return Status(kPrintLine, data.size() >= 4 && data[0] == 1 && data[1] == 1 ? 0 : 1);
}

void Model::Print(Document doc, uint64_t now_us, uint32_t busy_ms) {
  // The printer stays busy for busy_ms from now; on_print gets the copy stored on the tape.
  busy_until_us_ = now_us + uint64_t(busy_ms) * 1000;
  tape_.Add(std::move(doc));
  if (on_print) on_print(tape_.documents().back());
}

}  // namespace vn::emu
