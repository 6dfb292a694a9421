// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/operations/document_record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <tuple>
#include <utility>

#include "driver/commands/check_data.h"
#include "driver/commands/commands.h"
#include "driver/core/codes.h"
#include "driver/core/errors.h"
#include "driver/core/log.h"
#include "driver/operations/settlement.h"
#include "cp1251.h"
#include "driver/platform/platform.h"

namespace vn {

namespace {

using State = RecordEntry::State;
// Written into the header line and compared exactly by ParseRecords, so a file with any other
// version fails to parse and Load sets it aside as ".bad".
constexpr int kFormatVersion = 1;
constexpr std::string_view kMagic = "VellNorda02MK document record";
constexpr int kOneAttempt = 1;

std::string Num(int64_t v) { return std::to_string(v); }

// Two lowercase hex digits per byte, high nibble first: the bytes 0x1F 0xA0 give "1fa0". An empty
// input becomes "-", so every text field is written as one non-empty word that Words can split
// back out, even when the text holds spaces.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return out.empty() ? "-" : out;
}

// Reverses Hex. "-" gives an empty string, an odd length fails, and each pair must be two hex
// digits. The output is cleared first, so on failure it holds only the bytes decoded so far.
bool Unhex(std::string_view text, std::string* out) {
  out->clear();
  if (text == "-") return true;
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    // Checking that both characters were consumed rejects a pair such as "a " whose second
    // character is not a digit.
    const auto r = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return false;
    out->push_back(static_cast<char>(value));
  }
  return true;
}

// A purchase as the register receives it: the name cut as it is sent.
std::string PurchaseKey(const Purchase& p) {
  // The name is cut to the length the register receives, so two names that differ only past
  // kMaxPurchaseName give the same key.
  std::string name = p.Name.substr(0, kMaxPurchaseName);
  // The name is hex-encoded, so spaces in it cannot split the fingerprint into extra words, and
  // '/' cannot occur inside that field.
  return Hex(name) + "/" + Num(p.Price) + "/" + Num(p.Quantity) + "/" + Num(p.Section) + "/" + Num(p.Discount);
}

// Matches only the exact line the driver uses for an empty check: that name, price, quantity and
// discount 0, section 1.
bool IsEmptyCheckLine(const Purchase& p) {
  return p.Name == "Пустой чек"_cp.view() && p.Price == 0 && p.Quantity == 0 && p.Section == 1 && p.Discount == 0;
}

// These words are the on-disk form of a state. The trailing return covers a value outside the
// enum.
const char* StateName(State s) {
  switch (s) {
    case State::kInFlight:
      return "inflight";
    case State::kUnsettled:
      return "unsettled";
    case State::kPrinted:
      return "printed";
    case State::kNotPrinted:
      return "notprinted";
    case State::kUnknownForGood:
      return "unknown";
  }
  return "unknown";
}

// A linear search over the five states; an unknown word fails, and so does the whole record.
bool StateFrom(std::string_view name, State* s) {
  for (const State v :
       {State::kInFlight, State::kUnsettled, State::kPrinted, State::kNotPrinted, State::kUnknownForGood})
    if (name == StateName(v)) {
      *s = v;
      return true;
    }
  return false;
}

// Printed, not printed and unknown-for-good are final. In-flight and unsettled records still wait
// for the counters to decide them.
bool Settled(State s) { return s == State::kPrinted || s == State::kNotPrinted || s == State::kUnknownForGood; }

// Five space-separated numbers, with shift_open written as 1 or 0. Together with the leading key
// word this gives the six words CountersFrom expects.
std::string CountersText(const RegisterCounters& c) {
  return Num(c.shift_number) + " " + (c.shift_open ? "1" : "0") + " " + Num(c.check_count) + " " + Num(c.turnover) +
         " " + Num(c.cash);
}

// Splits on single spaces only; runs of spaces give no empty words. Any other whitespace stays
// inside a word.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The whole text must be one number: "12x" and "" both fail. A '-' is accepted only for a signed
// T.
template <typename T>
bool Number(std::string_view text, T* value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// w[0] is the line's key word. Any open value other than 0 reads as an open shift.
bool CountersFrom(const std::vector<std::string_view>& w, RegisterCounters* c) {
  if (w.size() != 6) return false;
  int open = 0;
  if (!Number(w[1], &c->shift_number) || !Number(w[2], &open) || !Number(w[3], &c->check_count) ||
      !Number(w[4], &c->turnover) || !Number(w[5], &c->cash))
    return false;
  c->shift_open = open != 0;
  return true;
}

// All five counters must match. SettleAtEntry and Settle use this to decide whether a state poll
// is needed; Judge uses it to tell whether anything moved.
bool SameCounters(const RegisterCounters& a, const RegisterCounters& b) {
  return std::tie(a.shift_number, a.shift_open, a.check_count, a.turnover, a.cash) ==
         std::tie(b.shift_number, b.shift_open, b.check_count, b.turnover, b.cash);
}

// Local time of this computer. It is hex-encoded in the file because it contains a space, and it
// is shown in logs and errors to name the document.
std::string Stamp() {
  const platform::LocalTime t = platform::Current().clock->Now();
  char text[64];
  std::snprintf(text, sizeof text, "%d.%02d.%02d %d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string RegisterName(const RecordEntry& e) { return e.model + " № "_cp.str() + Num(e.number); }

// The counters as a log line; turnover and cash are in kopecks.
std::string CountersLine(const RegisterCounters& c) {
  return "смена "_cp.str() + Num(c.shift_number) + (c.shift_open ? " (открыта)"_cp.str() : " (закрыта)"_cp.str()) +
         ", чеков "_cp.str() + Num(c.check_count) + ", оборот "_cp.str() + Num(c.turnover) +
         " коп., в кассе "_cp.str() + Num(c.cash) + " коп."_cp.str();
}

// Used in logs and error texts. The final return covers a kind outside the enum.
const char* KindWord(DocumentKind k) {
  switch (k) {
    case DocumentKind::kCheck:
      return "чек"_cp.c_str();
    case DocumentKind::kCash:
      return "документ внесения/выплаты"_cp.c_str();
    case DocumentKind::kZReport:
      return "Z отчет"_cp.c_str();
    case DocumentKind::kXReport:
      return "X отчет"_cp.c_str();
  }
  return "документ"_cp.c_str();
}

}  // namespace

// The fingerprint is the check type, the discount and the sorted purchase keys. Order does not
// matter: purchases B, A and A, B give "type T discount D keyA keyB" for both. Repeated identical
// purchases keep one key each, so buying one item twice differs from buying it once.
Attempt CheckAttempt(const SalesBuffer& sale, int copies) {
  Attempt a;
  a.kind = DocumentKind::kCheck;
  std::vector<std::string> keys;
  for (const Purchase& p : sale.purchases) keys.push_back(PurchaseKey(p));
  // An empty buffer and one holding only the driver's empty-check line are the same check.
  if (sale.purchases.size() == 1 && IsEmptyCheckLine(sale.purchases.front())) keys.clear();
  // Sorting happens after the empty-check case is cleared, so both forms of an empty check give
  // the same fingerprint.
  std::sort(keys.begin(), keys.end());
  a.fingerprint = "type " + Num(sale.CheckType) + " discount " + Num(sale.DiscountValue);
  for (const std::string& k : keys) a.fingerprint += " " + k;
  const int64_t total = CheckTotal(sale);
  // A return is stored negative because Judge adds total to the turnover. A return of 1500 kopecks
  // from a turnover of 10000 is judged printed only at 8500.
  a.total = sale.CheckType == sales::kReturn ? -total : total;
  // A zero or negative count of copies is kept as 0, so Decide never owes a negative number of
  // duplicates.
  a.copies = copies > 0 ? copies : 0;
  return a;
}

// The signed amount is what Judge adds to the register's cash, and it is part of the fingerprint.
// A deposit and a payout of the same size therefore never match each other.
Attempt CashAttempt(int32_t kopecks) {
  Attempt a;
  a.kind = DocumentKind::kCash;
  a.amount = kopecks;
  a.fingerprint = "cash " + Num(kopecks);
  return a;
}

// Reports carry no content; Decide never compares their fingerprints, only their kind and, for a Z
// report, the shift.
Attempt ReportAttempt(DocumentKind kind) {
  Attempt a;
  a.kind = kind;
  a.fingerprint = kind == DocumentKind::kZReport ? "z" : "x";
  return a;
}

// dir is joined as it is, so it must already end with a path separator. Each register number has
// one file per directory.
std::string RecordFileName(std::string_view dir, int32_t number) {
  return std::string(dir) + "VellNorda02MK_document_" + Num(number) + ".rec";
}

// Each record is a "record" line, eleven field lines and an "end" line; text fields are
// hex-encoded so that each line splits into a fixed number of words.
std::string FormatRecords(const std::vector<RecordEntry>& entries) {
  std::string t = std::string(kMagic) + " " + Num(kFormatVersion) + "\n";
  for (const RecordEntry& e : entries) {
    t += "record\n";
    t += "register " + Hex(e.model) + " " + Num(e.number) + "\n";
    t += "program " + Hex(e.program) + " " + Num(e.pid) + "\n";
    t += "tag " + Hex(e.tag) + "\n";
    t += "kind " + Num(int(e.kind)) + "\n";
    t += "fingerprint " + Hex(e.fingerprint) + "\n";
    t += "amount " + Num(e.amount) + " " + Num(e.total) + "\n";
    t += "copies " + Num(e.copies_asked) + " " + Num(e.copies_printed) + "\n";
    t += "before " + CountersText(e.before) + "\n";
    t += "after " + CountersText(e.after) + "\n";
    // The state word followed by four 0/1 flags: accepted, let_go, window and other_refused.
    t += std::string("state ") + StateName(e.state) + " " + (e.accepted ? "1" : "0") + " " + (e.let_go ? "1" : "0") +
         " " + (e.window ? "1" : "0") + " " + (e.other_refused ? "1" : "0") + "\n";
    t += "time " + Hex(e.time) + "\n";
    t += "end\n";
  }
  return t;
}

// All or nothing: any bad line fails the whole text. Entries parsed before the failure are still
// left in *entries, but Load discards them.
bool ParseRecords(const std::string& text, std::vector<RecordEntry>* entries) {
  entries->clear();
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return false;  // a file cut short
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  // The first line must be the magic text, one space and the version, exactly.
  if (lines.empty() || lines[0] != std::string(kMagic) + " " + Num(kFormatVersion)) return false;
  RecordEntry e;
  bool open = false;
  int fields = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> w = Words(lines[i]);
    if (w.empty()) return false;
    const std::string_view key = w[0];
    bool ok = true;
    if (key == "record") {
      if (open) return false;
      // Each record starts from a default entry, so no field carries over from the record before.
      e = {};
      open = true;
      fields = 0;
      continue;
    }
    if (!open) return false;
    // Every line after "record" counts, "end" included: eleven field lines plus "end" give 12.
    ++fields;
    if (key == "end") {
      if (fields != 12) return false;
      entries->push_back(e);
      open = false;
    } else if (key == "register") {
      ok = w.size() == 3 && Unhex(w[1], &e.model) && Number(w[2], &e.number);
    } else if (key == "program") {
      ok = w.size() == 3 && Unhex(w[1], &e.program) && Number(w[2], &e.pid);
    } else if (key == "tag") {
      ok = w.size() == 2 && Unhex(w[1], &e.tag);
    } else if (key == "kind") {
      int k = 0;
      // Only the values 1 to 4 are accepted; the cast below only matters when this check passed.
      ok = w.size() == 2 && Number(w[1], &k) && k >= 1 && k <= 4;
      e.kind = static_cast<DocumentKind>(k);
    } else if (key == "fingerprint") {
      ok = w.size() == 2 && Unhex(w[1], &e.fingerprint);
    } else if (key == "amount") {
      ok = w.size() == 3 && Number(w[1], &e.amount) && Number(w[2], &e.total);
    } else if (key == "copies") {
      ok = w.size() == 3 && Number(w[1], &e.copies_asked) && Number(w[2], &e.copies_printed);
    } else if (key == "before") {
      ok = CountersFrom(w, &e.before);
    } else if (key == "after") {
      ok = CountersFrom(w, &e.after);
    } else if (key == "state") {
      ok = w.size() == 6 && StateFrom(w[1], &e.state);
      if (ok) {
        // Only the word "1" reads as true; any other word reads as false without failing.
        e.accepted = w[2] == "1";
        e.let_go = w[3] == "1";
        e.window = w[4] == "1";
        e.other_refused = w[5] == "1";
      }
    } else if (key == "time") {
      ok = w.size() == 2 && Unhex(w[1], &e.time);
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  // A record without its "end" line fails the text.
  return !open;
}

// Compares the counters saved before the document with the counters now. When nothing moved, the
// document is not printed only if the register is idle; otherwise it is undecided. When something
// moved, it is printed only if the change is exactly this document's. Example for a check: before
// count 41 and turnover 100000, total 2500, now count 42 and turnover 102500, same shift, still
// open: printed. Any other change means something else used the register: unknown for good.
Judgement Judge(const RecordEntry& e, const RegisterCounters& now, bool idle) {
  const RegisterCounters& b = e.before;
  const bool moved = !SameCounters(b, now);
  switch (e.kind) {
    case DocumentKind::kCheck: {
      if (!moved) return idle ? Judgement::kNotPrinted : Judgement::kUndecided;
      // Counts wrap at 2^32: the count after 4294967295 is 0.
      const bool exact = now.shift_number == b.shift_number && now.shift_open &&
                         now.check_count == static_cast<uint32_t>(b.check_count + 1u) &&
                         now.turnover == b.turnover + e.total;
      // A let-go record cannot be credited even with an exact change, since another program may
      // have printed the same amounts meanwhile.
      return exact && !e.let_go ? Judgement::kPrinted : Judgement::kUnknownForGood;
    }
    case DocumentKind::kCash: {
      if (e.amount == 0) return Judgement::kUnknownForGood;  // a drawer moved by nothing tells nothing
      if (!moved) return idle ? Judgement::kNotPrinted : Judgement::kUndecided;
      // A deposit or payout leaves the shift, the check count and the turnover as they were. An
      // open shift must still be open, while a closed one may have opened. Cash is summed in 64
      // bits, so a large amount cannot overflow.
      const bool exact = now.shift_number == b.shift_number && now.check_count == b.check_count &&
                         now.turnover == b.turnover && (now.shift_open || !b.shift_open) &&
                         int64_t(now.cash) == int64_t(b.cash) + e.amount;
      return exact && !e.let_go ? Judgement::kPrinted : Judgement::kUnknownForGood;
    }
    case DocumentKind::kZReport: {
      // Whoever closed the shift: a shift is closed once.
      if (now.shift_number != b.shift_number || (b.shift_open && !now.shift_open)) return Judgement::kPrinted;
      return idle ? Judgement::kNotPrinted : Judgement::kUndecided;
    }
    case DocumentKind::kXReport:
      return Judgement::kUnknownForGood;  // no counter of X reports
  }
  return Judgement::kUnknownForGood;
}

// Created on first use per driver. The program path and process id are read once and stamped into
// every record this process commits.
DocumentRecord& DocumentRecord::Of(TNordaVell& driver) {
  if (!driver.records) {
    auto record = std::make_unique<DocumentRecord>();
    platform::Files& files = *platform::Current().files;
    record->program_ = files.ProgramPath();
    record->pid_ = files.ProcessId();
    driver.records = std::move(record);
  }
  return static_cast<DocumentRecord&>(*driver.records);
}

// Ownership goes by program path, not process id, so a restarted copy of the same program takes
// over the records its earlier run left.
bool DocumentRecord::Own(const RecordEntry& e) const { return e.program == program_; }

// A record belongs to the connected register when both the model name and the serial number match.
bool DocumentRecord::ThisRegister(const TNordaVell& driver, const RecordEntry& e) const {
  return e.number == driver.identity.num && e.model == driver.identity.name;
}

// Reads the register's record file at most once per protocol directory and register. An
// unidentified register (empty name) is skipped, and records this process already holds for the
// register win over the file, which may be older.
void DocumentRecord::Load(TNordaVell& driver) {
  const std::string key = driver.ProtocolDir + '\n' + driver.identity.name + '\n' + Num(driver.identity.num);
  if (key == loaded_for_ || driver.identity.name.empty()) return;
  loaded_for_ = key;
  for (const RecordEntry& e : entries_)
    if (ThisRegister(driver, e)) return;  // this process holds its records already
  platform::Files& files = *platform::Current().files;
  std::vector<std::string> dirs = {driver.ProtocolDir};
  // The protocol directory is tried first. The state directory is used only when the first has no
  // readable or parseable file.
  if (const std::string state_dir = files.StateDirectory(false); !state_dir.empty()) dirs.push_back(state_dir);
  for (const std::string& dir : dirs) {
    const std::string path = RecordFileName(dir, driver.identity.num);
    std::string text;
    if (!files.ReadWhole(path, &text)) continue;
    std::vector<RecordEntry> read;
    // An unreadable file is renamed aside rather than deleted, so it is not read again and stays
    // available for inspection.
    if (!ParseRecords(text, &read)) {
      const std::string aside = path + ".bad";
      files.Rename(path, aside);
      WriteLog(driver, "Запись о документе "_cp.str() + path +
                           " повреждена или неизвестной версии; отложена как "_cp.str() + aside +
                           " и не учитывается"_cp.str());
      continue;
    }
    for (RecordEntry& e : read) {
      if (!ThisRegister(driver, e)) continue;
      WriteLog(driver, "Запись о документе прочитана из "_cp.str() + path + ": "_cp.str() + KindWord(e.kind) +
                           " от "_cp.str() + e.time + ", " + RegisterName(e) + ", " + StateName(e.state));
      if (e.state == State::kInFlight) e.state = State::kUnsettled;  // its program ended before the answer
      // (Another program's record is never this one's retry: Decide takes its own only.)
      e.window = e.window || e.state == State::kUnsettled;
      entries_.push_back(e);
    }
    // Only the first file that parses is used; Save removes the other copy when it writes.
    break;
  }
  // Any record still pending makes the last document's outcome unknown, reported against the
  // counters from before it.
  for (RecordEntry& e : entries_)
    if (ThisRegister(driver, e) && !Settled(e.state)) {
      LastDocument& last = driver.last_document;
      last.ran = true;
      last.outcome = LastDocument::kUnknown;
      last.shift_number = e.before.shift_number;
      last.check_count = e.before.check_count;
    }
}

// Writes every entry held for this register number; when there is none, both files are removed. It
// tries the protocol directory first, then a state directory it may create, and keeps the record
// in memory when both writes fail. memory_only_ keeps the memory-only message from being logged
// again while saves keep failing, and UnknownDetail reports it.
void DocumentRecord::Save(TNordaVell& driver, int32_t number) {
  std::vector<RecordEntry> mine;
  for (const RecordEntry& e : entries_)
    if (e.number == number) mine.push_back(e);
  platform::Files& files = *platform::Current().files;
  const std::string primary = RecordFileName(driver.ProtocolDir, number);
  if (mine.empty()) {
    files.Remove(primary);
    const std::string state_dir = files.StateDirectory(false);
    if (!state_dir.empty()) files.Remove(RecordFileName(state_dir, number));
    memory_only_ = false;
    return;
  }
  const std::string text = FormatRecords(mine);
  if (files.ReplaceDurably(primary, text)) {
    // A copy an earlier fallback left in the state directory would be read as stale.
    if (const std::string state_dir = files.StateDirectory(false); !state_dir.empty())
      files.Remove(RecordFileName(state_dir, number));
    memory_only_ = false;
    return;
  }
  const std::string state_dir = files.StateDirectory(true);
  if (!state_dir.empty() && files.ReplaceDurably(RecordFileName(state_dir, number), text)) {
    files.Remove(primary);  // an older record there would be read first
    if (!memory_only_)
      WriteLog(driver, "Запись о документе: каталог протокола недоступен для записи, запись в "_cp.str() + state_dir);
    memory_only_ = false;
    return;
  }
  if (!memory_only_)
    WriteLog(driver, "Запись о документе: Error ни каталог протокола, ни "_cp.str() +
                         (state_dir.empty() ? "каталог состояния пользователя"_cp.str() : state_dir) +
                         " недоступны для записи; запись хранится только в памяти"_cp.str());
  memory_only_ = true;
}

// entry must point into entries_. After the erase, current_ is kept on the same entry: with
// current_ 3 and index 1 erased it becomes 2, and an erased current becomes SIZE_MAX. The file is
// rewritten at once.
void DocumentRecord::Drop(TNordaVell& driver, int32_t number, const RecordEntry* entry) {
  const std::size_t i = std::size_t(entry - entries_.data());
  if (i >= entries_.size()) return;
  entries_.erase(entries_.begin() + std::ptrdiff_t(i));
  if (current_ == i)
    current_ = SIZE_MAX;
  else if (current_ != SIZE_MAX && current_ > i)
    --current_;
  Save(driver, number);
}

// Returns null when there is no current entry (SIZE_MAX) or the index has run past the vector.
RecordEntry* DocumentRecord::Current(TNordaVell&) { return current_ < entries_.size() ? &entries_[current_] : nullptr; }

// Adds a note when the record lives only in memory, so the operator knows it will not survive the
// process.
std::string DocumentRecord::UnknownDetail(std::string_view what) const {
  std::string text = MayHavePrinted(what, !unknown_for_good_);
  if (memory_only_)
    text += "; запись о документе не удалось сохранить в файл и она хранится только в памяти драйвера"_cp.str();
  return text;
}

// One attempt to read the counters. A port that is gone or a silent register returns false and
// leaves the record pending for the next entry. The state is polled only when Judge needs to know
// idleness: unmoved counters, or a Z report.
bool DocumentRecord::SettleAtEntry(TNordaVell& driver, RecordEntry& e) {
  LinkState& link = driver.link;
  RegisterCounters now;
  if (link.Port->Gone() || !ReadCounters(link, &now, kOneAttempt)) return false;  // asked again next time
  bool idle = false;
  if (SameCounters(e.before, now) || e.kind == DocumentKind::kZReport) {
    uint8_t state = 0;
    idle = get_state(link, &state, kOneAttempt) != 0;
  }
  RecordEntry judged = e;
  // A record of another program is judged as let go, so exact counters never credit it as printed
  // here. Only an idle register with unchanged counters settles it as not printed.
  judged.let_go = e.let_go || !Own(e);
  const Judgement j = Judge(judged, now, idle);
  // Undecided leaves the record untouched for a later attempt.
  if (j == Judgement::kUndecided) return false;
  // The settled record is saved, not dropped, so its window can still match a retry in Decide.
  e.after = now;
  e.state = j == Judgement::kPrinted      ? State::kPrinted
            : j == Judgement::kNotPrinted ? State::kNotPrinted
                                          : State::kUnknownForGood;
  const char* verdict = j == Judgement::kPrinted ? "напечатан"_cp.c_str()
                        : j == Judgement::kNotPrinted
                            ? "не напечатан"_cp.c_str()
                            : "остается неизвестным: счетчики изменились не так, как от него"_cp.c_str();
  WriteLog(driver, "Документ с неизвестным результатом ("_cp.str() + KindWord(e.kind) + " от "_cp.str() + e.time +
                       ") " + verdict + " (" + CountersLine(now) + ")");
  LastDocument& last = driver.last_document;
  last.ran = true;
  last.outcome = j == Judgement::kPrinted      ? LastDocument::kPrinted
                 : j == Judgement::kNotPrinted ? LastDocument::kNotPrinted
                                               : LastDocument::kUnknown;
  last.shift_number = now.shift_number;
  last.check_count = now.check_count;
  // Another program's record stays for that program (its own retry window), settled as let go.
  Save(driver, e.number);
  return true;
}

// Settles the last pending record of this register before any command goes out. A non-fiscal call
// goes ahead even when that fails. A fiscal call is refused with an interface error and the port
// is marked lost, so the next call asks again.
int DocumentRecord::AtEntry(TNordaVell& driver, bool fiscal) {
  Load(driver);
  RecordEntry* pending = nullptr;
  for (RecordEntry& e : entries_)
    if (ThisRegister(driver, e) && !Settled(e.state)) pending = &e;
  if (!pending) return 0;
  if (SettleAtEntry(driver, *pending) || !fiscal) return 0;
  // The document before may have printed: nothing is sent until the register tells.
  WriteLog(driver, "Документ с неизвестным результатом ("_cp.str() + KindWord(pending->kind) + " от "_cp.str() +
                       pending->time + "): счетчики ККМ не прочитаны, ничего не отправлено"_cp.str());
  MarkLineLost(driver.link);
  unknown_for_good_ = false;  // the counters will tell once they can be read
  const std::string detail =
      UnknownDetail(std::string(KindWord(pending->kind)) + " от "_cp.str() + pending->time + " на ККМ "_cp.str() +
                    RegisterName(*pending) + "; этот вызов ничего не отправил; "_cp.str() + KindWord(pending->kind));
  return ShowError(driver, code::kInterfaceError, detail);
}

// Order matters: the host's new-document flag skips all matching, then a pending twin on another
// register is refused once, then a settled window of this program on this register decides the
// retry. When nothing matches, v is returned as constructed.
Verdict DocumentRecord::Decide(TNordaVell& driver, const Attempt& a, const RegisterCounters* now) {
  Verdict v;
  // GetCheckCount followed by cbClearSales closes a window only before the next check export.
  if (a.kind == DocumentKind::kCheck) count_seen_ = false;
  if (new_document_) {  // the host said so: no retry matching
    new_document_ = false;
    return v;
  }
  // The same document on another register while the first cannot tell (a spare swapped in).
  if (a.kind == DocumentKind::kCheck || a.kind == DocumentKind::kCash) {
    for (RecordEntry& e : entries_) {
      // Only a check or deposit of the same kind and fingerprint that is still unknown on another
      // register counts, and each such record refuses only once.
      if (ThisRegister(driver, e) || e.kind != a.kind || e.fingerprint != a.fingerprint || e.other_refused) continue;
      if (e.state != State::kInFlight && e.state != State::kUnsettled && e.state != State::kUnknownForGood) continue;
      // Saved at once, so the refusal is remembered across processes and the next identical call
      // goes through.
      e.other_refused = true;
      Save(driver, e.number);
      WriteLog(driver, "Тот же документ, что и "_cp.str() + KindWord(e.kind) + " от "_cp.str() + e.time +
                           " с неизвестным результатом на ККМ "_cp.str() + RegisterName(e) +
                           ", отклонен один раз; ничего не отправлено"_cp.str());
      v.kind = Verdict::kRefused;
      v.code = ShowError(driver, code::kStateError,
                         "тот же документ ("_cp.str() + KindWord(e.kind) + " от "_cp.str() + e.time +
                             ") с неизвестным результатом ожидает на ККМ "_cp.str() + RegisterName(e) +
                             ": проверьте ее чековую ленту; этот вызов ничего не отправил; если документа нет на "
                             "ленте, повторите печать"_cp.str());
      return v;
    }
  }
  for (RecordEntry& e : entries_) {
    // Only this program's own settled records with an open window can match, and only of the same
    // kind.
    if (!ThisRegister(driver, e) || !Own(e) || !e.window || !Settled(e.state) || e.kind != a.kind) continue;
    bool same = false;
    if (a.kind == DocumentKind::kZReport)
      same = e.state == State::kPrinted && now && !now->shift_open && now->shift_number == e.after.shift_number;
    else if (a.kind != DocumentKind::kXReport)
      same = e.fingerprint == a.fingerprint;
    if (!same) continue;
    // The earlier try did not print; its record is dropped and the call goes ahead as a fresh
    // print.
    if (e.state == State::kNotPrinted) {  // printed now, once
      Drop(driver, e.number, &e);
      return v;
    }
    if (e.state == State::kPrinted) {
      WriteLog(driver, std::string(KindWord(e.kind)) + " от "_cp.str() + e.time +
                           " уже напечатан при прошлой попытке, повторно не печатается"_cp.str());
      v.kind = Verdict::kDone;
      // Copies still owed, never below 0: asked 2 and printed 1 gives 1. current_ points at this
      // record so that DuplicatePrinted and Finished act on it.
      v.duplicates_owed = std::max(0, e.copies_asked - e.copies_printed);
      v.counters = e.after;
      current_ = std::size_t(&e - entries_.data());
      return v;
    }
    // Unknown for good: refused once, and the window closes; the next identical call prints.
    const std::string detail = "результат прошлой попытки ("_cp.str() + KindWord(e.kind) + " от "_cp.str() + e.time +
                               ", ККМ "_cp.str() + RegisterName(e) +
                               ") неизвестен: этот вызов ничего не отправил; проверьте чековую ленту ККМ; если "
                               "чека нет на ленте, повторите печать"_cp.str();
    WriteLog(driver, "Повтор документа с неизвестным результатом отклонен один раз ("_cp.str() + KindWord(e.kind) +
                         " от "_cp.str() + e.time + ")");
    // Dropping the record closes the window, so the next identical call is no longer refused.
    Drop(driver, e.number, &e);
    v.kind = Verdict::kRefused;
    v.code = ShowError(driver, code::kStateError, detail);
    return v;
  }
  return v;
}

// Called for a document about to be printed. Settled windows of this program are cleared as the
// comment below says, while unsettled records and other programs' records stay. The new entry
// starts in flight and is saved, so if this process ends before Settle, Load finds it and turns it
// into unsettled.
void DocumentRecord::Commit(TNordaVell& driver, const Attempt& a, const RegisterCounters& before,
                            std::string_view who) {
  const int32_t number = driver.identity.num;
  // A check or a Z report of this program closes every window on this register; a deposit its own kind's.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const RecordEntry& e) {
                                  if (!ThisRegister(driver, e) || !Own(e) || !Settled(e.state)) return false;
                                  if (a.kind == DocumentKind::kCheck || a.kind == DocumentKind::kZReport) return true;
                                  return a.kind == DocumentKind::kCash && e.kind == DocumentKind::kCash;
                                }),
                 entries_.end());
  RecordEntry e;
  e.model = driver.identity.name;
  e.number = number;
  e.program = program_;
  e.pid = pid_;
  // The tag is consumed here, so the next document does not inherit it.
  e.tag = std::exchange(tag_, {});
  e.kind = a.kind;
  e.fingerprint = a.fingerprint;
  e.amount = a.amount;
  e.total = a.total;
  e.copies_asked = a.copies;
  e.before = before;
  e.state = State::kInFlight;
  e.time = Stamp();
  entries_.push_back(e);
  current_ = entries_.size() - 1;
  // counted_ starts from the counters before the document and is replaced whenever Settle reads
  // newer ones.
  counted_ = before;
  unknown_for_good_ = false;
  if (a.kind != DocumentKind::kXReport)
    WriteLog(driver, std::string(who) + "счетчики перед документом: "_cp.str() + CountersLine(before));
  Save(driver, number);
  WriteLog(driver, std::string(who) + "команда печати отправлена (запись о документе "_cp.str() +
                       (memory_only_ ? "только в памяти"_cp.str() : "сохранена"_cp.str()) + ")");
}

// Decides the current document from the counters after the print command. Printed or not printed
// drops the record. Unknown keeps it with an open window (X reports are dropped), and undecided
// keeps it pending; both report kUnknown.
Outcome DocumentRecord::Settle(TNordaVell& driver, bool accepted, bool idle, std::string_view who) {
  RecordEntry* e = Current(driver);
  if (!e) return Outcome::kUnknown;
  LinkState& link = driver.link;
  e->accepted = accepted;
  RegisterCounters now;
  // A register that stayed silent after the command is asked once; one that answered, as usual.
  const int attempts = idle ? link::kDefaultAttempts : kOneAttempt;
  Judgement j = Judgement::kUndecided;
  if (e->kind == DocumentKind::kXReport) {
    j = Judgement::kUnknownForGood;  // no counter to ask
  } else if (!link.Port->Gone() && ReadCounters(link, &now, attempts)) {
    counted_ = now;
    // A register that answered is polled for idleness only when nothing moved, the one case where
    // Judge needs it.
    if (!idle && SameCounters(e->before, now)) {
      uint8_t state = 0;
      idle = get_state(link, &state, kOneAttempt) != 0;
    }
    j = Judge(*e, now, idle);
    if (j == Judgement::kNotPrinted && accepted && e->kind != DocumentKind::kZReport) {
      // Taken, back ready, and nothing moved: a register may count a moment late. Once more
      // after one state poll; still nothing is a contradiction no counter settles.
      uint8_t state = 0;
      get_state(link, &state, kOneAttempt);
      RegisterCounters again;
      if (ReadCounters(link, &again, attempts)) {
        now = again;
        counted_ = now;
        j = Judge(*e, now, true);
        // Unless the register says why it could not print (paper out), taken and not counted
        // is a contradiction.
        int hardware = 0;
        if (j == Judgement::kNotPrinted && !(get_errors(link, &hardware) && hardware != 0))
          j = Judgement::kUnknownForGood;
      } else {
        // The second read failed, so nothing is decided and the record stays unsettled.
        j = Judgement::kUndecided;
      }
      if (j == Judgement::kUnknownForGood)
        WriteLog(driver, std::string(who) +
                             "Warning ККМ приняла команду печати, но ее счетчики не изменились ("_cp.str() +
                             CountersLine(now) + ")");
    }
  }
  LastDocument& last = driver.last_document;
  last.ran = true;
  // The number is copied first because Drop erases the entry e points to.
  const int32_t number = e->number;
  switch (j) {
    case Judgement::kPrinted:
    case Judgement::kNotPrinted:
      last.outcome = j == Judgement::kPrinted ? LastDocument::kPrinted : LastDocument::kNotPrinted;
      last.shift_number = now.shift_number;
      last.check_count = now.check_count;
      Drop(driver, number, e);
      return j == Judgement::kPrinted ? Outcome::kPrinted : Outcome::kNotPrinted;
    case Judgement::kUnknownForGood:
    case Judgement::kUndecided:
      break;
  }
  // Only an unknown-for-good record stores the counters now; an undecided one may have no reading.
  e->state = j == Judgement::kUnknownForGood ? State::kUnknownForGood : State::kUnsettled;
  unknown_for_good_ = j == Judgement::kUnknownForGood;
  if (j == Judgement::kUnknownForGood) e->after = now;
  // The window lets Decide answer a retry of the same document. X reports get none since they
  // never match.
  e->window = e->kind != DocumentKind::kXReport;
  last.outcome = LastDocument::kUnknown;
  last.shift_number = e->before.shift_number;
  last.check_count = e->before.check_count;
  if (e->kind == DocumentKind::kXReport) {
    Drop(driver, number, e);  // no counter will ever tell
  } else {
    Save(driver, number);
  }
  return Outcome::kUnknown;
}

// Marks the current document printed without reading counters, reported against the counters from
// before it, and drops its record.
void DocumentRecord::Accepted(TNordaVell& driver) {
  RecordEntry* e = Current(driver);
  if (!e) return;
  LastDocument& last = driver.last_document;
  last.ran = true;
  last.outcome = LastDocument::kPrinted;
  last.shift_number = e->before.shift_number;
  last.check_count = e->before.check_count;
  Drop(driver, e->number, e);
}

// Each duplicate is counted and saved at once, so a retry after a failure owes only the copies
// still missing.
void DocumentRecord::DuplicatePrinted(TNordaVell& driver) {
  if (RecordEntry* e = Current(driver)) {
    ++e->copies_printed;
    Save(driver, e->number);
  }
}

// Drops the current record: the document and its duplicates are done.
void DocumentRecord::Finished(TNordaVell& driver) {
  if (RecordEntry* e = Current(driver)) Drop(driver, e->number, e);
}

// Host queries close this program's settled retry windows: a status query closes all of them, a
// cash query closes deposit ones, and a check-count query closes check ones. With ClearBufMode, a
// check count only marks the look, and a ClearSales that follows it closes the check windows.
void DocumentRecord::Looked(TNordaVell& driver, Look look) {
  if (look == Look::kCheckCount && driver.ClearBufMode) {
    count_seen_ = true;
    return;
  }
  if (look == Look::kClearSales) {
    if (!count_seen_) return;
    count_seen_ = false;
  }
  // Walking backwards keeps the indices still to visit valid while Drop erases entries.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    RecordEntry& e = entries_[i];
    if (!ThisRegister(driver, e) || !Own(e) || !Settled(e.state)) continue;
    const bool check = e.kind == DocumentKind::kCheck;
    const bool closes = look == Look::kStatus || (look == Look::kCashSum && e.kind == DocumentKind::kCash) ||
                        ((look == Look::kCheckCount || look == Look::kClearSales) && check);
    if (closes) Drop(driver, e.number, &e);
  }
}

// Makes one more try to settle this register's first pending record. If that fails, the record is
// marked let go and saved, so later only unchanged counters can settle it. A record already let go
// is left as it is.
void DocumentRecord::LetGo(TNordaVell& driver) {
  Load(driver);
  for (RecordEntry& e : entries_) {
    if (!ThisRegister(driver, e) || Settled(e.state)) continue;
    if (SettleAtEntry(driver, e) || e.let_go) return;
    e.let_go = true;
    WriteLog(driver, "Disconnect: документ с неизвестным результатом ("_cp.str() + KindWord(e.kind) + " от "_cp.str() +
                         e.time + ") не проверен; ККМ отпущена, решают только неизменившиеся счетчики"_cp.str());
    Save(driver, e.number);
    return;
  }
}

// A one-shot flag: the next Decide skips retry matching and clears it. The tag goes into the next
// committed record.
void DocumentRecord::NewDocument(std::string tag) {
  new_document_ = true;
  tag_ = std::move(tag);
}

// Reports the last record held for this register, or none.
RecordReport DocumentRecord::Report(TNordaVell& driver) {
  RecordReport r;
  r.in_memory_only = memory_only_;
  for (const RecordEntry& e : entries_)
    if (ThisRegister(driver, e)) {
      r.present = true;
      r.entry = e;
    }
  return r;
}

}  // namespace vn
