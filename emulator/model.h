// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The software НОРДА-02МК: bytes from the host in, reply bytes out, each with the moment
// it reaches the host. It knows nothing about ports or clocks of its own: a transport feeds
// it bytes with the current time in microseconds and delivers the chunks it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vn::emu {

// Bytes the register sends; `at_us` is the moment the last of them reaches the host.
struct Chunk {
  uint64_t at_us = 0;
  std::vector<uint8_t> bytes;
  bool hangup = false;  // the line drops at `at_us` (after these bytes)
};

// Local date and time of the host the register is compared with.
struct LocalTime {
  int year = 2013, month = 6, day = 14, hour = 19, minute = 23, second = 0;
};

struct Settings {
  // Identity answered by read_device_info; texts are cp1251 bytes.
  std::string name = "\xCD\xCE\xD0\xC4\xC0-02\xCC\xCA";  // НОРДА-02МК
  int num = 123;
  std::string version = "2.05.1";
  std::string d = "1";
  int64_t clock_offset_s = 0;          // register clock = host local time + offset
  std::string cashier_password = "1";  // empty: not set (password commands answer 2)
  std::string admin_password = "30";   // empty: not set
  uint32_t processing_us = 0;          // time from the request to the first reply byte
  uint32_t print_time_ms = 0;          // the printer is busy this long after a document
  uint32_t line_time_ms = 0;           // ... and this long after a free line (Feed sends one per 50 ms)
  bool silent_while_printing = true;   // requests get no reply while the printer is busy
  bool pace_wire = false;              // add the wire time of the request and reply at 115200 bit/s
  bool pace_bytes = false;             // paced, each reply byte leaves on its own, as a UART sends it
  uint8_t address = 0;                 // address byte of every reply
  bool z_needs_purchases = true;       // close_wday on a shift without checks answers 4
  uint32_t partial_packet_ms = 100;    // a partial request older than this is dropped
};

enum class Key { Itog, Fc, One, Bb };

enum class FaultKind {
  NoReply,         // the command runs, its reply is lost
  BadChecksum,     // checksum byte inverted
  WrongStart,      // start byte 0x03 instead of 0x02
  BadLength,       // length byte = value
  ForeignAddress,  // address byte = value (1 when value is 0)
  Trickle,         // reply split, one byte every `ms`
  NoiseBefore,     // `text` bytes (or 00 FF 13) before the reply
  NoiseAfter,      // `text` bytes (or 00 FF 13) after the reply
  Delay,           // reply `ms` later
  Silence,         // no replies at all for `ms` from the first affected request
  Status,          // status byte = value
  Refuse,          // 0xFF with length 3, the command does not run
  ReplyCode,       // reply code = value
  XmlText,         // XML reply text = text
  HardwareError,   // get_errors index = value
  Hangup,          // the line drops after the reply
  DataLength,      // the reply carries `value` data bytes (cut or padded with zeros)
  Restart,         // the register restarts on this request (which it never runs): the online
                   // state, an open or prepared check and the confirmation wait are lost, and it
                   // answers nothing for `ms`; shift totals, counters, drawer and tape stay
};

struct Fault {
  FaultKind kind = FaultKind::NoReply;
  int command = -1;  // the command code it applies to; -1 any command
  int count = 1;     // how many replies it affects
  uint32_t ms = 0;
  int value = 0;
  std::string text{};
};

// One request the register took (a complete packet with a good checksum).
struct Received {
  uint8_t command = 0;
  std::vector<uint8_t> data;
  uint64_t at_us = 0;
  bool answered = true;  // false when the register stayed silent (printing, fault)
};

struct Purchase {
  int section = 0;
  int64_t price = 0;     // kopecks
  int64_t quantity = 0;  // thousandths
  int64_t discount = 0;  // hundredths of a percent; positive = discount, negative = markup
  std::string name;      // cp1251
  int64_t Cost() const;  // price × quantity, rounded to the kopeck
  int64_t Sum() const;   // the cost after the purchase's own discount or markup
};

enum class CheckType { Sale = 0, Return = 1, Credit = 2 };

struct Check {
  std::vector<Purchase> purchases;
  bool pending = false;  // a purchase waits for confirm_goods
  Purchase pending_purchase;
  int64_t discount = 0;  // hundredths of a percent on the whole check
  bool paid = false;     // the payment arrived: the check is prepared
  CheckType type = CheckType::Sale;
  int64_t cash = 0, noncash = 0;  // kopecks paid
  std::string header, footer;     // cp1251
  int64_t Subtotal() const;
  int64_t Total() const;
  int64_t Change() const;
};

struct Shift {
  bool open = false;
  uint32_t number = 1;
  uint32_t checks = 0;                                                         // checks closed in this shift
  int64_t sales = 0, returns = 0, credits = 0, deposits = 0, withdrawals = 0;  // kopecks
  int64_t Sum() const { return sales + credits - returns; }
};

enum class DocKind { Check, Duplicate, Deposit, Withdrawal, XReport, ZReport, Line };

// A printed document, for assertions; the tape text is what a person reads.
struct Document {
  DocKind kind = DocKind::Line;
  uint32_t number = 0;  // document number on the register
  CheckType check_type = CheckType::Sale;
  int purchases = 0;
  int64_t total = 0, cash = 0, noncash = 0, change = 0;  // kopecks; deposits: amount in total
  int report_type = 0;
  uint32_t shift = 0;
  std::string text;  // UTF-8
};

class Tape {
 public:
  std::string Text() const;  // UTF-8
  const std::vector<Document>& documents() const { return documents_; }
  int Count(DocKind kind) const;
  // Tape printed before this run (restored from a saved state).
  void SetEarlierText(std::string utf8) { earlier_ = std::move(utf8); }
  void Add(Document d) { documents_.push_back(std::move(d)); }

 private:
  std::string earlier_;
  std::vector<Document> documents_;
};

class Model {
 public:
  explicit Model(Settings s = {});

  // The host wrote these bytes at `now_us`; returns what the register sends back.
  std::vector<Chunk> Receive(const uint8_t* data, std::size_t size, uint64_t now_us);

  void SetClock(std::function<LocalTime(uint64_t now_us)> clock) { clock_ = std::move(clock); }
  void PressKey(Key key);
  void Inject(Fault f) { faults_.push_back(std::move(f)); }
  void ClearFaults() { faults_.clear(); }
  void SetHardwareError(int index) { hardware_error_ = index; }
  // Out of paper: documents are refused (status 1, nothing printed, a check stays prepared)
  // and get_errors reports the paper index of the model (9 for НОРДА-02М, 23 for НОРДА-02МК).
  void SetPaperOut(bool out) { paper_out_ = out; }
  // A restart now: what the fault Restart does, silent for `ms`.
  void Restart(uint64_t now_us, uint32_t ms);
  bool paper_out() const { return paper_out_; }
  // Called after each printed document (the pty program writes the tape file from it).
  std::function<void(const Document&)> on_print;
  // Called when the register enters the operator's confirmation wait.
  std::function<void(uint64_t now_us)> on_waiting;

  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }

  // Observation.
  const std::vector<Received>& received() const { return received_; }
  void ClearReceived() { received_.clear(); }  // a long-running register forgets what it has reported
  int state() const;                           // what get_state would answer
  bool online() const { return online_; }
  bool waiting() const { return waiting_; }
  bool locked() const { return locked_; }
  const std::string& display() const { return display_; }  // cp1251, 16 bytes
  const Check& check() const { return check_; }
  const Shift& shift() const { return shift_; }
  Shift& mutable_shift() { return shift_; }
  int64_t cash_in_drawer() const { return drawer_; }
  void set_cash_in_drawer(int64_t kopecks) { drawer_ = kopecks; }
  uint32_t document_number() const { return doc_number_; }
  void set_document_number(uint32_t n) { doc_number_ = n; }
  const Tape& tape() const { return tape_; }
  Tape& mutable_tape() { return tape_; }
  uint64_t busy_until_us() const { return busy_until_us_; }

  // Register states (reply codes of get_state).
  static constexpr int kReady = 0xAF, kPurchasePending = 0xA2, kPrepared = 0xA3, kWaiting = 0xA0, kConfirmed = 0xA1;

 private:
  struct Reply {
    bool none = false;  // no reply at all
    uint8_t code = 0;
    std::vector<uint8_t> data;
  };

  std::vector<Chunk> Handle(uint8_t command, const std::vector<uint8_t>& data, uint64_t now_us);
  Reply Execute(uint8_t command, const std::vector<uint8_t>& data, uint64_t now_us);
  Reply Status(uint8_t command, uint8_t status) const;
  void Print(Document doc, uint64_t now_us, uint32_t busy_ms);
  std::string Heading(const char* title_utf8, uint64_t now_us) const;
  LocalTime RegisterTime(uint64_t now_us) const;

  Reply SendGoods(const std::string& body);
  Reply AddDiscount(const std::string& body);
  Reply SendInfoCheck(const std::string& body);
  Reply SendCheckText(const std::string& body);
  Reply AddSum(const std::string& body, uint64_t now_us);
  Reply CloseDay(const std::string& body, uint64_t now_us);
  Reply ReportX(const std::string& body, uint64_t now_us);
  Reply PrintCheck(uint64_t now_us);
  Reply PrintLine(const std::vector<uint8_t>& data, uint64_t now_us);
  int CheckCashier(const std::string& body) const;
  int CheckAdmin(const std::string& body) const;

  Settings settings_;
  std::function<LocalTime(uint64_t)> clock_;
  std::vector<uint8_t> pending_bytes_;
  uint64_t last_byte_us_ = 0;
  std::vector<Fault> faults_;
  std::vector<Received> received_;
  uint64_t busy_until_us_ = 0;
  uint64_t silent_until_us_ = 0;
  bool online_ = false;
  bool waiting_ = false;
  bool confirmed_ = false;
  std::vector<Key> keys_;  // keys pressed so far in the waiting state
  bool locked_ = false;
  std::string display_ = std::string(16, ' ');
  int hardware_error_ = 0;
  bool paper_out_ = false;
  Check check_;
  bool have_last_check_ = false;
  Document last_check_;
  Shift shift_;
  int64_t drawer_ = 0;
  uint32_t doc_number_ = 0;
  Tape tape_;
};

// Frames one packet: 02, length, address, command, data, complemented sum.
std::vector<uint8_t> Frame(uint8_t address, uint8_t command, const std::vector<uint8_t>& data);

}  // namespace vn::emu
