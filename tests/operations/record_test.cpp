// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// One sale, one document: the document record decides, from the register's counters, whether an
// attempt printed and whether a later call is its retry. Each case is numbered by the fault it
// guards against and asserts the result, VellNordaLastDocument, the text the host reads and the
// register's tape.
#include <functional>

#include "driver/interface/decorated.h"
#include "driver/operations/document_record.h"
#include "tests/support/model_register.h"

extern "C" int VellNordaLastDocument(int* outcome, int* shiftNumber, int* checkCount);
extern "C" int VellNordaStatus(VellNordaRegisterStatus* status);
extern "C" int VellNordaNewDocument(const char* tag);
extern "C" int VellNordaReadRecord(VellNordaRecord* record);

namespace vn::test {
namespace {

constexpr uint8_t kGetState = 0x20, kPrintCheck = 0x23, kAddSum = 0x34, kCloseWday = 0x36, kGetShiftState = 0x10;

const std::string kMayHavePrinted = "мог быть напечатан";

class Record : public ModelRegisterTest {
 protected:
  void FillSale(uint32_t bread = 4590) {
    Driver().sales = {};
    Add("Хлеб"_cp, bread, 2000);
    Add("Молоко"_cp, 8900, 1000, 2);
    Driver().sales.Cash = 50000;
  }
  int Checks() const { return model_.tape().Count(emu::DocKind::Check); }
  int Count(emu::DocKind kind) const { return model_.tape().Count(kind); }
  std::string Shown() const { return Utf8(GetErrorMsg()); }
  bool Has(const std::string& text, const std::string& part) const { return text.find(part) != std::string::npos; }

  // After the print command the register answers nothing more (the line died, or it is silent):
  // it ran the command (`printed`) or never heard it. Answers return with the next Arm.
  static std::vector<Rule> DeadAfterPrint(bool printed) {
    std::vector<Rule> rules = {Lost(kGetState, 7, 100000), Lost(kGetShiftState, 2, 100000)};
    rules.push_back(printed ? Answer(kPrintCheck, 1, 1, emu::FaultKind::NoReply) : Lost(kPrintCheck, 1, 1));
    return rules;
  }
  void UnknownCheck(bool printed, int copies = 0) {
    Arm(DeadAfterPrint(printed));
    ASSERT_EQ(CheckPrintEx(copies), 0);
    ASSERT_EQ(Last().outcome, LastDocument::kUnknown);
    ASSERT_TRUE(Has(Shown(), kMayHavePrinted)) << Shown();
    Arm({});
  }
  // A new process of the same program on the same protocol directory: nothing in memory.
  void RestartHost() {
    Driver().records.reset();
    Driver().last_document = {};
    Driver().link.Port->Close();
    ASSERT_EQ(ConnectKKM(1), 1) << ErrorText();
  }
};

// 1. A settled record must not swallow a later identical sale once the host has looked.
TEST_F(Record, Fault1_TheNextIdenticalSaleAfterTheHostLookedIsPrinted) {
  struct Row {
    const char* name;
    bool clear_mode;
    std::function<void()> between;  // what the host does after the unknown outcome
    int result, new_checks;         // of the identical CheckPrint then
  };
  const std::vector<Row> rows = {
      {"pressed again: the retry, nothing printed", true, [] {}, 1, 0},
      {"count read for a receipt number, same buffer: still the retry", true,
       [] {
         int n = 0;
         ASSERT_EQ(GetCheckCount(&n), 1);
       },
       1, 0},
      {"count read, buffer cleared, next customer: a new sale", true,
       [this] {
         int n = 0;
         ASSERT_EQ(GetCheckCount(&n), 1);
         cbClearSales();
         FillSale();
       },
       1, 1},
      {"Z report between: a new sale in the next shift", true,
       [this] {
         ASSERT_EQ(PrintZReport("30"), 1) << ErrorText();
         FillSale();
       },
       1, 1},
      {"clear-buffer mode off, count read: the same ticket again is new", false,
       [] {
         int n = 0;
         ASSERT_EQ(GetCheckCount(&n), 1);
       },
       1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Driver().ClearBufMode = r.clear_mode;
    FillSale();
    const int before = Checks();
    UnknownCheck(true);
    EXPECT_EQ(Checks() - before, 1) << "the first attempt printed";
    r.between();
    Arm({});
    EXPECT_EQ(CheckPrint(), r.result) << ErrorText();
    EXPECT_EQ(Checks() - before, 1 + r.new_checks);
    EXPECT_EQ(Sent(kPrintCheck), r.new_checks);
    EXPECT_EQ(events_.close_check, 1);
    EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
    EXPECT_EQ(Last().checks, int(model_.shift().checks));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_EQ(Shown(), "Операция успешно завершена");
    Driver().ClearBufMode = true;
    int n = 0;
    ASSERT_EQ(GetCheckCount(&n), 1);  // every window closed for the next row
    cbClearSales();
  }
}

// 2. Counters that cannot be read at the retry: nothing is sent until they can.
TEST_F(Record, Fault2_UnreadableCountersAtTheRetrySendNothing) {
  emu::Fault garbled;
  garbled.kind = emu::FaultKind::XmlText;
  garbled.text = "<nw>1</nw><st>3";
  struct Row {
    const char* name;
    std::vector<Rule> rules;
  };
  const std::vector<Row> rows = {
      {"garbled counters reply", {Rule{kGetShiftState, 1, 1, garbled}}},
      {"register silent while rebooting", {Lost(kGetShiftState, 1, 1), Lost(kGetState, 1, 1)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FillSale();
    const int before = Checks();
    UnknownCheck(true);
    Arm(r.rules);
    const uint64_t start = sim_.clock.TickMs();
    EXPECT_EQ(CheckPrint(), 0);
    EXPECT_EQ(Sent(kPrintCheck), 0);
    EXPECT_EQ(Sent(0x21), 0) << "no check data either";
    EXPECT_EQ(GetErrorCode(), 2);
    EXPECT_TRUE(Has(Shown(), "Ошибка интерфейса с ККМ: ")) << Shown();
    EXPECT_TRUE(Has(Shown(), "этот вызов ничего не отправил")) << Shown();
    EXPECT_EQ(Last().outcome, LastDocument::kUnknown);
    // One reply budget: the settlement asks the counters once.
    EXPECT_LE(sim_.clock.TickMs() - start, uint64_t(link::kDefaultWaitMs) + 2000);
    Arm({});
    EXPECT_EQ(CheckPrint(), 1) << ErrorText();
    EXPECT_EQ(Checks() - before, 1);
    EXPECT_EQ(Sent(kPrintCheck), 0);
    EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
  }
}

// 3. A record is settled only against the register it was made on.
TEST_F(Record, Fault3_AnotherRegisterNeitherSettlesNorSwallowsTheRecord) {
  emu::InProcessRegister spare;
  spare.UseClock(sim_.clock);
  spare.model().settings().num = 777;
  ScriptedLine spare_line(spare.model());
  FillSale();
  // The line dies for good; the host disconnects and connects the spare at the same port.
  Arm(DeadAfterPrint(true));
  ASSERT_EQ(CheckPrint(), 0);
  DisconnectKKM();
  sim_.ports.Attach("COM1", &spare_line);
  ASSERT_EQ(ConnectKKM(1), 1) << ErrorText();
  Arm({});
  spare_line.Arm({});
  EXPECT_EQ(CheckPrint(), 0) << "refused once: the first register's tape must be checked";
  EXPECT_EQ(GetErrorCode(), 94);
  EXPECT_TRUE(Has(Shown(), "№ 123")) << Shown();
  EXPECT_TRUE(Has(Shown(), "проверьте ее чековую ленту")) << Shown();
  EXPECT_EQ(spare.model().tape().Count(emu::DocKind::Check), 0);
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(spare.model().tape().Count(emu::DocKind::Check), 1);
  EXPECT_EQ(Checks(), 1) << "one on the first register";
  EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
  EXPECT_EQ(Last().checks, 1);

  // Back on №123 the record is still there and settles there; the register was let go, so a
  // check on its counters may be another program's: unknown for good, never taken as ours.
  DisconnectKKM();
  sim_.ports.Attach("COM1", &line_);
  Arm({});
  ASSERT_EQ(ConnectKKM(1), 1) << ErrorText();
  EXPECT_EQ(Last().outcome, LastDocument::kUnknown);
  EXPECT_TRUE(
      Logged("Документ с неизвестным результатом (чек от 2013.06.14 19:23:00) остается неизвестным: счетчики "
             "изменились не так, как от него (смена 1 (открыта), чеков 1, оборот 18080 коп., в кассе 18080 "
             "коп.)"));
}

// 4. After the register was let go, only counters that did not move decide.
TEST_F(Record, Fault4_AnotherProgramsDocumentsWhileTheRegisterWasLetGo) {
  struct Row {
    const char* name;
    bool printed;                  // our attempt reached the tape
    std::function<void()> others;  // what another program did meanwhile (on the counters)
    int retry, retry_code, new_checks;
  };
  auto other_check = [this] {
    emu::Shift& s = model_.mutable_shift();
    s.open = true;
    ++s.checks;
    s.sales += 18080;
  };
  auto other_z = [this] {
    emu::Shift& s = model_.mutable_shift();
    s = emu::Shift{false, s.number + 1};
  };
  const std::vector<Row> rows = {
      {"nothing between, not printed: printed now", false, [] {}, 1, 0, 1},
      {"an identical check of another program, ours not printed: refused once", false, other_check, 0, 94, 0},
      {"ours printed, a Z report of another program: refused once", true, other_z, 0, 94, 0},
      {"ours printed, nothing between: let go, so unknown: refused once", true, [] {}, 0, 94, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FillSale();
    const int before = Checks();
    Arm(DeadAfterPrint(r.printed));
    ASSERT_EQ(CheckPrint(), 0);
    DisconnectKKM();
    Arm({});
    r.others();
    ASSERT_EQ(ConnectKKM(1), 1) << ErrorText();
    EXPECT_EQ(CheckPrint(), r.retry) << ErrorText();
    EXPECT_EQ(GetErrorCode(), r.retry_code);
    EXPECT_EQ(Checks() - before, (r.printed ? 1 : 0) + r.new_checks);
    if (r.retry == 0) {
      EXPECT_TRUE(Has(Shown(), "если чека нет на ленте, повторите печать")) << Shown();
      EXPECT_TRUE(Has(Shown(), "этот вызов ничего не отправил")) << Shown();
      EXPECT_EQ(Sent(kPrintCheck), 0);
      // The refusal closed the window: the operator saw the tape and prints the sale again.
      EXPECT_EQ(CheckPrint(), 1) << ErrorText();
      EXPECT_EQ(Checks() - before, (r.printed ? 1 : 0) + 1);
    }
    EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
  }
}

// 10. Taken, back ready, counters not moved in their first reply: asked once more; a
// contradiction that stays is unknown, never "not printed".
TEST_F(Record, Fault10_AnAcceptedPrintWithUnmovedCountersIsAskedAgain) {
  const std::string stale = "<nw>1</nw><st>0</st><ch>0</ch><sum>0.00</sum><cash>0.00</cash>";
  auto stale_reply = [&](int from, int count) {
    emu::Fault f;
    f.kind = emu::FaultKind::XmlText;
    f.text = stale;
    return Rule{kGetShiftState, from, from + count - 1, f};
  };
  FillSale();
  Arm({stale_reply(2, 1)});
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
  EXPECT_EQ(Last().checks, 1);

  // Every reply stale after it: unknown for good. The retry is refused once, the next prints.
  FillSale();
  Arm({stale_reply(1, 1), stale_reply(2, 2)});
  model_.mutable_shift() = emu::Shift{false, 1};  // the first read shows the stale state as true
  EXPECT_EQ(CheckPrint(), 0);
  EXPECT_EQ(GetErrorCode(), 2);
  EXPECT_TRUE(Has(Shown(), kMayHavePrinted)) << Shown();
  EXPECT_EQ(Last().outcome, LastDocument::kUnknown);
  EXPECT_EQ(Checks(), 2);
  Arm({});
  EXPECT_EQ(CheckPrint(), 0);
  EXPECT_EQ(GetErrorCode(), 94);
  EXPECT_EQ(Sent(kPrintCheck), 0);
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 3) << "the operator's choice after looking at the tape";
}

// 11. Counters wrap around: the check after 4294967295 is number 0.
TEST_F(Record, Fault11_ACheckCountWrapsAroundToZero) {
  emu::Shift& s = model_.mutable_shift();
  s.open = true;
  s.checks = 4294967295u;
  FillSale();
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
  EXPECT_EQ(Last().checks, 0);

  // And settled later across the wrap.
  model_.mutable_shift().checks = 4294967295u;
  FillSale();
  UnknownCheck(true);
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 2);
  EXPECT_EQ(Sent(kPrintCheck), 0);
  EXPECT_EQ(Last().checks, 0);
}

// 12. What the host reads for an unknown outcome: the table text and the detail, in
// GetErrorMsg and in the error event; the code stays 2.
TEST_F(Record, Fault12_TheHostReadsThatTheCheckMayHavePrinted) {
  FillSale();
  Arm(DeadAfterPrint(true));
  ASSERT_EQ(CheckPrint(), 0);
  EXPECT_EQ(GetErrorCode(), 2);
  const std::string shown = Shown();
  EXPECT_EQ(shown.rfind("Ошибка интерфейса с ККМ: Печать чека: Error нет связи с ККМ после печати чека; чек мог быть "
                        "напечатан",
                        0),
            0u)
      << shown;
  ASSERT_FALSE(events_.messages.empty());
  EXPECT_EQ(Utf8(events_.messages.back()), shown);
  // Any other failure keeps the table text alone.
  Arm({});
  EXPECT_EQ(CheckPrint(), 1);
  Driver().sales = {};
  ASSERT_EQ(cbDeleteSale(99), 0);
  EXPECT_EQ(Shown(), "Покупки с таким номером в КЛ нет");
}

// 5, 6, 15. Deposits: a retry after an unknown outcome is the same document; an unexpected
// answer is settled from the drawer; a lost answer to a deposit of nothing is unknown.
TEST_F(Record, Fault5_6_15_DepositsAreSettledFromTheDrawer) {
  struct Row {
    const char* name;
    int32_t amount;
    std::vector<Rule> rules;
    int result, deposits;   // of the attempt, and on the tape
    int retry, retry_docs;  // the same CashInOut again: result, deposits on the tape then
  };
  const std::vector<Row> rows = {
      {"5: lost answer, the line dead after it, retried",
       15000,
       {Answer(kAddSum, 1, 1, emu::FaultKind::NoReply), Lost(kGetState, 2, 100000), Lost(kGetShiftState, 2, 100000)},
       0,
       1,
       1,
       1},
      {"6: answer with no data, the deposit ran",
       15000,
       {Answer(kAddSum, 1, 1, emu::FaultKind::DataLength, 0)},
       1,
       1,
       1,
       2},
      {"15: a lost answer to a deposit of nothing", 0, {Answer(kAddSum, 1, 1, emu::FaultKind::NoReply)}, 0, 1, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int before = Count(emu::DocKind::Deposit);
    Arm(r.rules);
    EXPECT_EQ(CashInOut(r.amount), r.result) << ErrorText();
    EXPECT_EQ(Count(emu::DocKind::Deposit) - before, r.deposits);
    EXPECT_EQ(Last().outcome, r.result == 1 ? LastDocument::kPrinted : LastDocument::kUnknown);
    if (r.result == 0) {
      EXPECT_TRUE(Has(Shown(), kMayHavePrinted)) << Shown();
    }
    Arm({});
    EXPECT_EQ(CashInOut(r.amount), r.retry) << ErrorText();
    EXPECT_EQ(Count(emu::DocKind::Deposit) - before, r.retry_docs);
    if (r.retry == 0) {
      EXPECT_EQ(GetErrorCode(), 94);  // unknown for good: refused once
      EXPECT_EQ(Sent(kAddSum), 0);
      EXPECT_EQ(CashInOut(r.amount), 1);
    }
    double cash = 0;
    ASSERT_EQ(VN_DECORATED(GetCashSum)(0, &cash), 1);  // the host looked: windows closed
  }
}

// 6, 7. A Z report is judged by the shift, whatever its answer said; printed with a hardware
// error after it is 1 with the error raised.
TEST_F(Record, Fault6_7_AZReportIsJudgedByTheShift) {
  struct Row {
    const char* name;
    std::vector<Rule> rules;
    int result, code, error_event;
  };
  const std::vector<Row> rows = {
      {"6: status 1, the shift closed", {Answer(kCloseWday, 1, 1, emu::FaultKind::Status, 1)}, 1, 0, 0},
      {"7: paper break read after it", {Answer(0x06, 1, 1, emu::FaultKind::HardwareError, 23)}, 1, 0, 5},
      {"7: hardware query failed after it", {Lost(0x06, 1, 10)}, 1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FillSale();
    ASSERT_EQ(CheckPrint(), 1);
    const int z = Count(emu::DocKind::ZReport);
    Arm(r.rules);
    EXPECT_EQ(PrintZReport("30"), r.result) << ErrorText();
    EXPECT_EQ(GetErrorCode(), r.code);
    EXPECT_EQ(Count(emu::DocKind::ZReport) - z, 1);
    EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
    if (r.error_event) {
      EXPECT_EQ(events_.errors, std::vector<int>{r.error_event});
    }
  }
  // A Z whose answer was lost and the line dead: its retry while the shift is still closed with
  // the number it left sends nothing.
  FillSale();
  ASSERT_EQ(CheckPrint(), 1);
  const int z = Count(emu::DocKind::ZReport);
  Arm({Answer(kCloseWday, 1, 1, emu::FaultKind::NoReply), Lost(0x7F, 1, 100000), Lost(kGetShiftState, 2, 100000)});
  EXPECT_EQ(PrintZReport("30"), 0);
  EXPECT_EQ(Last().outcome, LastDocument::kUnknown);
  Arm({});
  EXPECT_EQ(PrintZReport("30"), 1) << ErrorText();
  EXPECT_EQ(Sent(kCloseWday), 0);
  EXPECT_EQ(Count(emu::DocKind::ZReport) - z, 1);
}

// 8, 9. Duplicates owed and empty checks: a retry prints no second fiscal document.
TEST_F(Record, Fault8_9_TheRetryPrintsOnlyWhatIsOwed) {
  FillSale();
  UnknownCheck(true, 2);
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(Count(emu::DocKind::Duplicate), 0);
  EXPECT_EQ(CheckPrintEx(2), 1) << ErrorText();
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(Count(emu::DocKind::Duplicate), 2) << "the duplicates the first attempt owed";
  EXPECT_EQ(events_.close_check, 3);

  // An empty check: the retry of the buffer that held nothing is the same check.
  Driver().sales = {};
  UnknownCheck(true);
  EXPECT_EQ(Checks(), 2);
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 2) << "no second empty check";
  Driver().sales = {};
  UnknownCheck(false);
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 3) << "not printed: printed now, once";
}

// 14. A host that died after the print command: the next process settles from the file at its
// ConnectKKM, and its retry of the same sale is 1 with one check on the tape.
TEST_F(Record, Fault14_TheNextProcessSettlesFromTheFile) {
  FillSale();
  Arm(DeadAfterPrint(true));
  ASSERT_EQ(CheckPrint(), 0);
  // What a person needs to settle it by hand is in the log.
  EXPECT_TRUE(
      Logged("Печать чека: счетчики перед документом: смена 1 (закрыта), чеков 0, оборот 0 коп., в кассе 0 "
             "коп."));
  EXPECT_TRUE(Logged("Печать чека: команда печати отправлена (запись о документе сохранена)"));
  Arm({});
  const std::string path = RecordFileName(Driver().ProtocolDir, 123);
  ASSERT_EQ(log_.files.count(path), 1u) << "the record is on disk";
  EXPECT_EQ(log_.files[path].rfind("VellNorda02MK document record 1\n", 0), 0u);
  const SalesBuffer sale = Driver().sales;
  RestartHost();
  EXPECT_EQ(Last().outcome, LastDocument::kPrinted) << "settled at connect";
  EXPECT_TRUE(
      Logged("Документ с неизвестным результатом (чек от 2013.06.14 19:23:00) напечатан (смена 1 (открыта), "
             "чеков 1, оборот 18080 коп., в кассе 18080 коп.)"));
  Driver().sales = sale;
  Arm({});
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(Sent(kPrintCheck), 0);
  EXPECT_EQ(log_.files.count(path), 0u) << "its window closed with the retry";

  // A corrupt file is put aside and treated as none.
  log_.files[path] = "VellNorda02MK document record 9\n";
  RestartHost();
  EXPECT_EQ(log_.files.count(path), 0u);
  EXPECT_EQ(log_.files.count(path + ".bad"), 1u);
}

// The record goes to the state directory when the protocol directory cannot be written, and
// only to memory when neither can, which the detail then says.
TEST_F(Record, WhereTheRecordIsKept) {
  FillSale();
  log_.protocol_dir_writable = false;
  UnknownCheck(true);
  EXPECT_EQ(log_.files.count(RecordFileName("/state/vellnorda/", 123)), 1u);
  EXPECT_EQ(CheckPrint(), 1);
  log_.writable = false;
  FillSale(100);
  UnknownCheck(true);
  EXPECT_TRUE(Has(Shown(), "хранится только в памяти")) << Shown();
  VellNordaRecord record{};
  record.size = sizeof record;
  ASSERT_EQ(VellNordaReadRecord(&record), 1);
  EXPECT_EQ(record.inMemoryOnly, 1);
  EXPECT_EQ(record.state, VELLNORDA_RECORD_UNSETTLED);
  log_.writable = true;
}

// The service's extensions: a tag on a new document, the record with the turnover, and no
// retry matching for a document the host said is new.
TEST_F(Record, ANewDocumentIsNeverARetry) {
  FillSale();
  UnknownCheck(true);
  ASSERT_EQ(VellNordaNewDocument("job-42"), 1);
  Arm({Lost(kGetState, 7, 100000), Lost(kGetShiftState, 3, 100000), Lost(kPrintCheck, 1, 1)});
  EXPECT_EQ(CheckPrint(), 0) << "a new document: printed again, and this attempt's outcome is unknown";
  EXPECT_EQ(Checks(), 1);
  VellNordaRecord record{};
  record.size = sizeof record;
  ASSERT_EQ(VellNordaReadRecord(&record), 1);
  EXPECT_STREQ(record.tag, "job-42");
  EXPECT_EQ(record.document, VELLNORDA_DOCUMENT_CHECK);
  EXPECT_EQ(record.state, VELLNORDA_RECORD_UNSETTLED);
  EXPECT_EQ(record.before.checkCount, 1);
  EXPECT_EQ(record.before.shiftTurnover, 18080);
}

}  // namespace
}  // namespace vn::test

namespace vn::test {
namespace {

// 13. Time: a register that takes the print command and goes silent ends the check within its
// completion wait and a few single attempts; a pending record costs a silent call one reply
// budget more, not ten.
TEST_F(Record, Fault13_ASilentRegisterBoundsTheCheckAndEveryLaterCall) {
  FillSale();
  uint64_t print_at = 0;
  line_.on_command = [&](uint8_t command) {
    if (command == kPrintCheck) print_at = sim_.clock.TickMs();
  };
  constexpr uint8_t kResetCheck = 0x03, kResetState = 0x7F;
  Arm({Lost(kGetState, 7, 100000), Lost(kGetShiftState, 2, 100000), Lost(kResetCheck, 2, 100000),
       Lost(kResetState, 2, 100000), Lost(0x06, 1, 100000)});
  EXPECT_EQ(CheckPrint(), 0);
  line_.on_command = nullptr;
  ASSERT_NE(print_at, 0u);
  EXPECT_LE(sim_.clock.TickMs() - print_at, 35000u);
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(Last().outcome, LastDocument::kUnknown);

  // The same query on the silent register, with the record pending and without one.
  auto silent_query_ms = [&] {
    Arm({Lost(kGetShiftState, 1, 100000), Lost(kGetState, 1, 100000)});
    const uint64_t start = sim_.clock.TickMs();
    int n = 0;
    EXPECT_EQ(GetCheckCount(&n), 0);
    return sim_.clock.TickMs() - start;
  };
  const uint64_t pending = silent_query_ms();
  Arm({});
  int n = 0;
  ASSERT_EQ(GetCheckCount(&n), 1);  // settled (printed), and the window is kept for the retry
  Driver().records.reset();
  const uint64_t none = silent_query_ms();
  EXPECT_LE(pending, none + uint64_t(link::kDefaultWaitMs) + 100) << pending << " ms against " << none << " ms";
}

}  // namespace
}  // namespace vn::test

namespace vn::test {
namespace {

// 15. The smaller faults: the status gives the driver code of a hardware error with its text;
// reports while the paper is out say so; an X report updates VellNordaLastDocument.
TEST_F(Record, Fault15_PaperOutAndXReportsTellTheTruth) {
  FillSale();
  ASSERT_EQ(CheckPrint(), 1) << ErrorText();
  model_.SetPaperOut(true);
  VellNordaRegisterStatus status{};
  status.size = sizeof status;
  EXPECT_EQ(VellNordaStatus(&status), 1) << ErrorText();
  EXPECT_EQ(status.hardwareError, 5);
  EXPECT_EQ(Utf8(status.hardwareErrorText), "Отсутствует бумага в ТПУ");
  struct Row {
    const char* name;
    std::function<int()> report;
    emu::DocKind kind;
  };
  const std::vector<Row> rows = {
      {"X report", [] { return PrintXReport("30", 1); }, emu::DocKind::XReport},
      {"Z report", [] { return PrintZReport("30"); }, emu::DocKind::ZReport},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Arm({});
    EXPECT_EQ(r.report(), 0);
    EXPECT_EQ(GetErrorCode(), 5) << Shown();
    EXPECT_EQ(Count(r.kind), 0);
    EXPECT_EQ(Last().outcome, LastDocument::kNotPrinted);
  }
  model_.SetPaperOut(false);
  Arm({});
  EXPECT_EQ(PrintXReport("30", 1), 1) << ErrorText();
  EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
  EXPECT_EQ(PrintXReport("31", 1), 0) << "a wrong password";
  EXPECT_EQ(Last().outcome, LastDocument::kNotPrinted) << "not the earlier report's outcome";
}

}  // namespace
}  // namespace vn::test

namespace vn::test {
namespace {

// A record of another program (by its path) is settled as let go and left for that program:
// this one prints its own identical sale as new, and the other's restart still finds its window.
TEST_F(Record, AnotherProgramsRecordIsLeftForIt) {
  log_.program = "/usr/bin/other-pos";
  RestartHost();
  FillSale();
  UnknownCheck(true);
  EXPECT_EQ(Checks(), 1);

  log_.program = "/usr/bin/pos";
  RestartHost();
  EXPECT_EQ(Last().outcome, LastDocument::kUnknown) << "let go: a check on the counters may be anyone's";
  FillSale();
  Arm({});
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 2) << "this program's own sale";

  log_.program = "/usr/bin/other-pos";
  RestartHost();
  FillSale();
  Arm({});
  EXPECT_EQ(CheckPrint(), 0) << "its retry is refused once: only the tape can tell";
  EXPECT_EQ(GetErrorCode(), 94);
  EXPECT_EQ(Sent(kPrintCheck), 0);
  EXPECT_EQ(Checks(), 2);
}

}  // namespace
}  // namespace vn::test
