// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/link/trace.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "cp1251.h"

namespace vn::link {

namespace {

constexpr uint8_t kPasswordCommands[] = {0x31, 0x36, 0x37, 0x44};  // strat_cash_mode, close_wday,
                                                                   // print_report_x, open_money_box
constexpr std::size_t kHeaderSize = 4;                             // start, length, address, command
constexpr uint8_t kGetState = 0x20;
constexpr uint8_t kGetErrors = 0x06;
constexpr uint8_t kRefusal = 0xFF;

// The register's command names, so a trace reads without the protocol table at hand.
struct Name {
  uint8_t code;
  const char* name;
};
constexpr Name kCommandNames[] = {
    {0x03, "reset_check"},       {0x04, "read_clock"},      {0x06, "get_errors"},      {0x07, "show_display"},
    {0x08, "read_device_info"},  {0x09, "set_online_mode"}, {0x10, "get_shift_state"}, {0x11, "get_check_state"},
    {0x20, "get_state"},         {0x21, "send_goods"},      {0x22, "confirm_goods"},   {0x23, "print_check"},
    {0x24, "add_discount_info"}, {0x30, "start_request"},   {0x31, "strat_cash_mode"}, {0x33, "send_info_check"},
    {0x34, "add_sum"},           {0x35, "send_check_text"}, {0x36, "close_wday"},      {0x37, "print_report_x"},
    {0x43, "set_lock"},          {0x44, "open_money_box"},  {0x51, "print_line"},      {0x7F, "reset_state"},
};
// What get_state's reply code says about the register.
constexpr Name kStates[] = {
    {0xAF, "готова"},
    {0xA0, "ждёт подтверждения оператора"},
    {0xA1, "оператор подтвердил"},
    {0xA2, "покупка принята"},
    {0xA3, "чек подготовлен"},
};

class FileTrace : public PacketTrace {
 public:
  FileTrace(std::FILE* file, bool owned) : file_(file), owned_(owned) {
    // A buffer larger than any line and a flush per line: one write per line, in append mode,
    // keeps the lines of several processes whole.
    if (owned_) std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
  }
  ~FileTrace() override {
    if (owned_) std::fclose(file_);
  }
  void Write(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }

 private:
  static constexpr std::size_t kBufferSize = 16384;
  std::FILE* file_;
  bool owned_;
};

struct TraceState {
  bool decided = false;
  PacketTrace* active = nullptr;
  std::unique_ptr<PacketTrace> from_environment;
};

TraceState& State() {
  static TraceState state;
  return state;
}

StatusMeaning& Meaning() {
  static StatusMeaning meaning = nullptr;
  return meaning;
}

void AppendHex(std::string& out, const uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < size; ++i) {
    out += ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
}

const char* Lookup(const Name* table, std::size_t size, uint8_t code) {
  for (std::size_t i = 0; i < size; ++i)
    if (table[i].code == code) return table[i].name;
  return nullptr;
}

std::string HexByte(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// A body of XML or other text (cp1251 on the wire) as UTF-8 in «», without its closing zero
// byte; empty for binary data.
std::string TextOf(const uint8_t* data, std::size_t size) {
  while (size && data[size - 1] == 0) --size;
  if (size == 0 || data[0] != '<') return {};
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = char(data[i]);
    if (uint8_t(c) < 0x20) return {};  // binary after all
    text += c;
  }
  return " «" + cp1251::ToUtf8(text) + "»";
}

// "get_state → 0xAF готова": the command's name and what the reply means.
std::string Reading(const TracedAttempt& a, bool masked) {
  const uint8_t command = a.request_size > 3 ? a.request[3] : 0;
  const char* name = Lookup(kCommandNames, std::size(kCommandNames), command);
  std::string out = "  ";
  out += name ? name : "command " + HexByte(command);
  if (!masked && a.request_size > kHeaderSize + 1)
    out += TextOf(a.request + kHeaderSize, a.request_size - kHeaderSize - 1);
  out += " → ";
  if (!a.accepted) return out + (a.reply_size ? "ответ не принят" : "нет ответа");
  const uint8_t code = a.reply[3];
  const std::size_t length = a.reply[1];
  out += HexByte(code);
  if (command == kGetState) {
    const char* state = Lookup(kStates, std::size(kStates), code);
    return out + " " + (state ? state : "состояние");
  }
  if (code == kRefusal) return out + " отказ";
  if (length == 4 && command == kGetErrors)
    return out + " ошибка оборудования " + std::to_string(a.reply[4]) + (a.reply[4] == 0 ? " (нет)" : "");
  if (length == 4) {
    out += " статус " + std::to_string(a.reply[4]);
    if (const char* text = Meaning() ? Meaning()(command, code, a.reply[4]) : nullptr)
      return out + ": " + cp1251::ToUtf8(text);
    return out + (a.reply[4] == 0 ? " (выполнено)" : "");
  }
  if (length > 4) out += TextOf(a.reply + kHeaderSize, length - 3);
  return out;
}

}  // namespace

PacketTrace* ActiveTrace() {
  TraceState& s = State();
  if (!s.decided) [[unlikely]] {
    s.decided = true;
    s.from_environment = TraceFor(std::getenv("VELLNORDA_TRACE"));
    s.active = s.from_environment.get();
  }
  return s.active;
}

PacketTrace* SetTrace(PacketTrace* trace) {
  PacketTrace* previous = ActiveTrace();
  State().active = trace;
  return previous;
}

std::unique_ptr<PacketTrace> TraceFor(const char* value) {
  if (!value || !*value) return nullptr;
  if (std::string_view(value) == "stderr") return std::make_unique<FileTrace>(stderr, false);
  // A regular file only: a FIFO or a symlink planted at the name is not followed or waited on.
  std::FILE* file = platform::Current().files->OpenAppend(value);
  if (!file) return nullptr;
  return std::make_unique<FileTrace>(file, true);
}

void SetStatusMeaning(StatusMeaning meaning) { Meaning() = meaning; }

bool CarriesPassword(uint8_t command) {
  for (uint8_t c : kPasswordCommands)
    if (c == command) return true;
  return false;
}

std::string TraceLine(const platform::LocalTime& at, const TracedAttempt& a) {
  char head[64];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d %d/%d >", at.year, at.month, at.day, at.hour,
                at.minute, at.second, at.millisecond, a.attempt, a.attempts);
  std::string line = head;
  const bool masked = a.request_size > kHeaderSize + 1 && CarriesPassword(a.request[3]);
  if (masked) {
    // Neither the password nor the checksum over it: only how long the body was.
    AppendHex(line, a.request, kHeaderSize);
    line += " <" + std::to_string(a.request_size - kHeaderSize - 1) + " bytes hidden>";
  } else {
    AppendHex(line, a.request, a.request_size);
  }
  line += " <";
  if (a.reply_size)
    AppendHex(line, a.reply, a.reply_size);
  else
    line += " -";
  line += ' ' + std::to_string(a.round_trip_us) + " us " + (a.accepted ? "ok" : "failed");
  line += Reading(a, masked);
  line += '\n';
  return line;
}

}  // namespace vn::link
