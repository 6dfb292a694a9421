// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "emulator/control.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>

#include "cp1251.h"

namespace vn::emu {
namespace {

// Keeps only the letters and digits of the name, lowercased, so "no-reply", "No_Reply" and
// "NOREPLY" all match "noreply"; an empty or unknown name gives nullopt.
std::optional<FaultKind> KindByName(std::string name) {
  std::string k;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) k.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  static const std::pair<const char*, FaultKind> kinds[] = {
      {"noreply", FaultKind::NoReply},
      {"badchecksum", FaultKind::BadChecksum},
      {"wrongstart", FaultKind::WrongStart},
      {"badlength", FaultKind::BadLength},
      {"foreignaddress", FaultKind::ForeignAddress},
      {"trickle", FaultKind::Trickle},
      {"noisebefore", FaultKind::NoiseBefore},
      {"noiseafter", FaultKind::NoiseAfter},
      {"delay", FaultKind::Delay},
      {"silence", FaultKind::Silence},
      {"status", FaultKind::Status},
      {"refuse", FaultKind::Refuse},
      {"replycode", FaultKind::ReplyCode},
      {"xmltext", FaultKind::XmlText},
      {"hardwareerror", FaultKind::HardwareError},
      {"hangup", FaultKind::Hangup},
      {"restart", FaultKind::Restart},
      {"datalength", FaultKind::DataLength},
  };
  for (const auto& [n, kind] : kinds)
    if (k == n) return kind;
  return std::nullopt;
}

// "fault KIND key=value ..." -> a fault; numbers may be decimal or 0x-hex.
std::optional<Fault> ParseFault(std::istringstream& words, std::string* error) {
  std::string kind_name;
  // With no word after "fault", kind_name stays empty, finds no kind and gives the error "unknown
  // fault kind ''".
  words >> kind_name;
  const auto kind = KindByName(kind_name);
  if (!kind) {
    *error = "unknown fault kind '" + kind_name + "'";
    return std::nullopt;
  }
  Fault f;
  f.kind = *kind;
  std::string item;
  // Keys may come in any order; a repeated key overwrites the earlier value, and keys not given
  // keep the Fault defaults.
  while (words >> item) {
    const auto eq = item.find('=');
    if (eq == std::string::npos) {
      *error = "expected key=value, got '" + item + "'";
      return std::nullopt;
    }
    const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    // text= takes the rest of the line, spaces included, so it must be the last key: "fault
    // xmltext text=<a> b" gives "<a> b" (the value plus the remaining " b"), converted from UTF-8
    // to cp1251.
    if (key == "text") {
      std::string rest;
      std::getline(words, rest);
      f.text = vn::cp1251::FromUtf8(value + rest);
      break;
    }
    char* end = nullptr;
    // Base 0 reads "0x20" as hex, "32" as decimal and a leading 0 as octal; strtol leaves end at
    // the start of an empty string, so the explicit empty check is what rejects "ms=".
    const long v = std::strtol(value.c_str(), &end, 0);
    if (value.empty() || *end) {
      *error = "bad number in '" + item + "'";
      return std::nullopt;
    }
    if (key == "command")
      f.command = int(v);
    else if (key == "count")
      f.count = int(v);
    else if (key == "ms")
      f.ms = uint32_t(v);
    else if (key == "value")
      f.value = int(v);
    else {
      *error = "unknown key '" + key + "'";
      return std::nullopt;
    }
  }
  return f;
}

// "set KEY VALUE": changes a setting of the running register.
bool ApplySetting(Model& model, std::istringstream& words, std::string* error) {
  // The key is the first word; the value is the rest of the line without its leading blanks, so
  // names and passwords may contain spaces.
  std::string key, value;
  words >> key;
  std::getline(words >> std::ws, value);
  Settings& s = model.settings();
  char* end = nullptr;
  // The number is parsed for every key but counts only when the whole value is one (decimal,
  // 0x-hex or octal).
  const long long number = std::strtoll(value.c_str(), &end, 0);
  const bool numeric = !value.empty() && *end == '\0';
  // The text settings and "pace bytes" are matched before the numeric check, so they take any
  // value; an empty password means no password is set.
  if (key == "model-name")
    s.name = vn::cp1251::FromUtf8(value);
  else if (key == "cashier-password")
    s.cashier_password = vn::cp1251::FromUtf8(value);
  else if (key == "admin-password")
    s.admin_password = vn::cp1251::FromUtf8(value);
  else if (key == "pace" && value == "bytes")
    s.pace_wire = s.pace_bytes = true;
  else if (!numeric) {
    *error = "set " + key + ": unknown setting or not a number";
    return false;
  } else if (key == "clock-offset")
    s.clock_offset_s = number;
  else if (key == "print-time")
    s.print_time_ms = uint32_t(number);
  else if (key == "line-time")
    s.line_time_ms = uint32_t(number);
  else if (key == "pace") {
    // "pace 0" turns pacing off; any other number paces whole replies and turns off byte-by-byte
    // pacing.
    s.pace_wire = number != 0;  // a reply in one piece after its wire time
    s.pace_bytes = false;
  } else if (key == "hardware-error")
    model.SetHardwareError(int(number));
  else if (key == "num")
    s.num = int(number);
  else {
    *error = "set " + key + ": unknown setting";
    return false;
  }
  return true;
}

}  // namespace

// The first word picks the action and the remaining words go to the fault or set parser; a blank
// line does nothing and reports no error.
ControlResult RunControlLine(Model& model, const std::string& line) {
  std::istringstream words(line);
  std::string cmd;
  words >> cmd;
  ControlResult r;
  if (cmd.empty()) return r;
  if (cmd == "itog")
    model.PressKey(Key::Itog);
  else if (cmd == "fc")
    model.PressKey(Key::Fc);
  else if (cmd == "1")
    model.PressKey(Key::One);
  else if (cmd == "bb")
    model.PressKey(Key::Bb);
  else if (cmd == "clear")
    model.ClearFaults();
  else if (cmd == "paper-out")
    model.SetPaperOut(true);
  else if (cmd == "paper-in")
    model.SetPaperOut(false);
  else if (cmd == "quit")
    r.quit = true;
  else if (cmd == "set")
    ApplySetting(model, words, &r.error);
  else if (cmd == "fault") {
    // On a parse error r.error is already filled and nothing is injected.
    if (auto f = ParseFault(words, &r.error)) model.Inject(*f);
  } else {
    r.error = "unknown control command '" + cmd + "'";
  }
  return r;
}

}  // namespace vn::emu
