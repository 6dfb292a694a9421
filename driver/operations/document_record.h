// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The document record: one per fiscal attempt and register, kept in a file before the attempt's
// committing command goes out (print_check, add_sum, close_wday, print_report_x), and the rules
// that settle it from the register's counters and tell a retry from a new document.
//
// A sequence asks the record at three points only: at the entry of the export (DocumentRecord::
// AtEntry, then Decide for a fiscal export), just before the committing command (Commit), and
// after its answer (Settle). The host's looks at the deciding counters close a retry window
// (Looked); DisconnectKKM lets the register go (LetGo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/driver.h"

namespace vn {

enum class DocumentKind { kCheck = 1, kCash = 2, kZReport = 3, kXReport = 4 };

// What a fiscal export is about to print, as the retry rule compares it.
struct Attempt {
  DocumentKind kind = DocumentKind::kCheck;
  std::string fingerprint;  // checks: the purchases as sent (a multiset), the check type and discount
  int32_t amount = 0;       // deposits (positive) and withdrawals (negative): kopecks
  int64_t total = 0;        // checks: what the check adds to the shift's turnover, signed
  int copies = 0;           // checks: duplicates asked
};
Attempt CheckAttempt(const SalesBuffer& sale, int copies);
Attempt CashAttempt(int32_t kopecks);
Attempt ReportAttempt(DocumentKind kind);

// One record as its file keeps it.
struct RecordEntry {
  enum class State { kInFlight, kUnsettled, kPrinted, kNotPrinted, kUnknownForGood };
  std::string model;  // the register's identity, cp1251
  int32_t number = 0;
  std::string program;  // the path of the program that wrote it
  long long pid = 0;
  std::string tag;
  DocumentKind kind = DocumentKind::kCheck;
  std::string fingerprint;
  int32_t amount = 0;
  int64_t total = 0;
  int copies_asked = 0, copies_printed = 0;
  RegisterCounters before, after;
  bool let_go = false;
  bool accepted = false;  // the register took the committing command
  State state = State::kInFlight;
  bool window = false;         // the host was told the outcome is unknown: its retry is open
  bool other_refused = false;  // the same document on another register was refused once
  std::string time;            // local time of the committing command, "2026.12.18 1:02:03"
};

// The text of a file and back; false for a file that is corrupt or of an unknown version.
std::string FormatRecords(const std::vector<RecordEntry>& entries);
bool ParseRecords(const std::string& text, std::vector<RecordEntry>* entries);

// What the counters say about a record's document (pure: the rules, without the register).
// `idle`: the register answered in a state where it is not printing.
enum class Judgement { kPrinted, kNotPrinted, kUnknownForGood, kUndecided };
Judgement Judge(const RecordEntry& entry, const RegisterCounters& now, bool idle);

enum class Outcome { kPrinted, kNotPrinted, kUnknown };  // unknown: not settled yet, or for good

// The retry rule's answer at the start of a fiscal export.
struct Verdict {
  enum Kind { kNew, kDone, kRefused } kind = kNew;
  int duplicates_owed = 0;    // kDone for a check: the duplicates of the first attempt still owed
  int code = 0;               // kRefused: the driver code, already stored with its shown detail
  RegisterCounters counters;  // kDone: the counters that showed the document printed
};

// What the host's extension reads.
struct RecordReport {
  bool present = false;
  bool in_memory_only = false;
  RecordEntry entry;
};

class DocumentRecord : public RecordBook {
 public:
  static DocumentRecord& Of(TNordaVell& driver);

  // The entry of every export that talks to the register: the records of this protocol
  // directory and register are read once; a record whose outcome is not settled is settled with
  // one read of the counters. A fiscal export (`fiscal`) is refused while one cannot be settled:
  // the driver code (2, with the detail shown), nothing sent. 0 when the export may go on.
  int AtEntry(TNordaVell& driver, bool fiscal);
  // The retry rule, before anything of the document is sent; `now`: a Z report's counters.
  Verdict Decide(TNordaVell& driver, const Attempt& attempt, const RegisterCounters* now = nullptr);
  // Just before the committing command: the record is made with the counters before and kept
  // durably; the log says the counters and that the command goes out.
  void Commit(TNordaVell& driver, const Attempt& attempt, const RegisterCounters& before, std::string_view who);
  // After the committing command's answer (`accepted`: it was taken as asked; `idle`: the
  // register answered since in a state where it is not printing): the counters decide. An
  // outcome known now drops the record; an unknown one keeps it and opens its retry window.
  Outcome Settle(TNordaVell& driver, bool accepted, bool idle, std::string_view who);
  // The committing command was answered as asked where no counter can confirm it (a deposit of
  // nothing, an X report): printed, the record dropped.
  void Accepted(TNordaVell& driver);
  // The counters read after the document of the last Commit (after Settle), or before it.
  const RegisterCounters& Counted() const { return counted_; }
  // A duplicate of the retried check printed (kDone).
  void DuplicatePrinted(TNordaVell& driver);
  // The retried document's export is over: its window closes.
  void Finished(TNordaVell& driver);

  // The host looked at a deciding counter (its query answered).
  enum class Look { kCheckCount, kClearSales, kCashSum, kStatus };
  void Looked(TNordaVell& driver, Look look);
  // DisconnectKKM: a record still unsettled when the port closes is "let go".
  void LetGo(TNordaVell& driver);
  // VellNordaNewDocument: the next fiscal export is a new document, with this tag.
  void NewDocument(std::string tag);
  // The record of the connected register the host reads (the newest).
  RecordReport Report(TNordaVell& driver);

  // The detail of an outcome not known, as the host reads it (after Settle: whether a later
  // read can still tell).
  std::string UnknownDetail(std::string_view what) const;
  bool UnknownForGood() const { return unknown_for_good_; }

 private:
  RecordEntry* Current(TNordaVell& driver);
  void Load(TNordaVell& driver);
  void Save(TNordaVell& driver, int32_t number);
  bool SettleAtEntry(TNordaVell& driver, RecordEntry& entry);  // true: settled (maybe dropped)
  void Drop(TNordaVell& driver, int32_t number, const RecordEntry* entry);
  bool Own(const RecordEntry& entry) const;
  bool ThisRegister(const TNordaVell& driver, const RecordEntry& entry) const;

  std::vector<RecordEntry> entries_;
  std::string loaded_for_;  // protocol directory and register whose files were read
  std::string program_;
  long long pid_ = 0;
  bool memory_only_ = false;
  bool unknown_for_good_ = false;  // the last Settle's unknown: no later read will tell
  bool count_seen_ = false;        // an answered GetCheckCount since the last check export
  bool new_document_ = false;
  std::string tag_;
  std::size_t current_ = SIZE_MAX;  // the entry of the attempt in progress
  RegisterCounters counted_;
};

// The record's file for a register: the day log's prefix rule, in `dir`.
std::string RecordFileName(std::string_view dir, int32_t number);

}  // namespace vn
