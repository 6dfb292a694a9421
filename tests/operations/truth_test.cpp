// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// A fiscal export says "printed" exactly when its document is on the register's tape, on the
// simulated clock: restarts, unplugging at every step, lost answers, paper out, and the retry
// of a sale whose outcome was unknown.
#include <algorithm>
#include <functional>
#include <optional>

#include "driver/interface/decorated.h"
#include "tests/support/model_register.h"

extern "C" int VellNordaLastDocument(int* outcome, int* shiftNumber, int* checkCount);
extern "C" int VellNordaStatus(VellNordaRegisterStatus* status);
extern "C" int VellNordaSetDocumentHook(VellNordaDocumentHook hook, void* context);

namespace vn::test {
namespace {

constexpr uint8_t kGetState = 0x20, kPrintCheck = 0x23, kAddSum = 0x34, kCloseWday = 0x36, kReportX = 0x37,
                  kGetShiftState = 0x10, kGetErrors = 0x06;

// The line between the driver and the register: request number `cut_at` (counted over every
// command from Arm) is the last before the cable goes; the register may run it or not.
class Cable : public sim::Peer {
 public:
  explicit Cable(ScriptedLine& line) : line_(line) {}
  std::vector<sim::Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) override {
    const bool request = size >= 4 && data[0] == 0x02;
    if (request) ++count;
    if (request && cut_at && count == *cut_at) {
      cut_us = now_us;
      std::vector<sim::Chunk> out;
      if (run_last) out = line_.OnHostBytes(data, size, now_us);
      out.clear();  // whatever it answered does not arrive
      out.push_back({now_us, {}, true});
      return out;
    }
    return line_.OnHostBytes(data, size, now_us);
  }
  std::optional<int> cut_at;
  uint64_t cut_us = 0;
  bool run_last = true;
  int count = 0;

 private:
  ScriptedLine& line_;
};

class Truth : public ModelRegisterTest {
 protected:
  void FillSale() {
    Driver().sales = {};
    Add("Хлеб"_cp, 4590, 2000);
    Add("Молоко"_cp, 8900, 1000, 2);
    Driver().sales.Cash = 50000;
  }
  int Checks() const { return model_.tape().Count(emu::DocKind::Check); }
  void Unplug() { sim_.ports.Detach("COM1"); }
  void Replug(sim::Peer* peer) { sim_.ports.Attach("COM1", peer); }
};

TEST_F(Truth, ARegisterRestartingAtThePrintCommandPrintsNothingAndKeepsTheSale) {
  FillSale();
  emu::Fault restart;
  restart.kind = emu::FaultKind::Restart;
  restart.command = kPrintCheck;
  restart.ms = 3000;
  model_.Inject(restart);

  EXPECT_EQ(CheckPrint(), 0);
  EXPECT_EQ(Checks(), 0);
  EXPECT_EQ(events_.close_check, 0);
  EXPECT_EQ(Driver().sales.SalesCount(), 2u) << "the sale stays for the retry";
  EXPECT_EQ(Last().outcome, LastDocument::kNotPrinted);

  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(model_.tape().documents().back().purchases, 2);
  EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
  EXPECT_EQ(Last().checks, int(model_.shift().checks));
}

// The cable goes after each request of a check in turn. Wherever the register can still be
// asked the result agrees with the tape; an unknown outcome stays unknown while the register is
// away and is settled by the first export after it is back; the retry of the same sale leaves
// exactly one check on the tape.
TEST_F(Truth, UnplugAtEveryStepOfACheck) {
  Cable cable(line_);
  sim_.ports.Attach("COM1", &cable);
  ASSERT_EQ(ConnectKKM(1), 1);
  FillSale();
  Arm({});
  cable.count = 0;
  ASSERT_EQ(CheckPrint(), 1);
  const int steps = cable.count;
  int unknown = 0;
  for (int k = 1; k <= steps; ++k) {
    SCOPED_TRACE("cut after request " + std::to_string(k));
    FillSale();
    const int before = Checks();
    Arm({});
    cable.count = 0;
    cable.cut_at = k;
    const int result = CheckPrint();
    cable.cut_at.reset();
    // The check ends within one reply budget of the cut, clean-up included.
    EXPECT_LE(sim_.clock.NowUs() - cable.cut_us, uint64_t(link::kDefaultWaitMs) * 1000);
    const int printed = Checks() - before;
    const Outcome o = Last();
    ASSERT_EQ(o.known, 1);
    if (result == 1) {
      EXPECT_EQ(printed, 1) << "a check reported printed is on the tape";
      EXPECT_EQ(o.outcome, LastDocument::kPrinted);
    } else if (o.outcome != LastDocument::kUnknown) {
      EXPECT_EQ(GetErrorCode(), 2);
      EXPECT_EQ(printed, 0) << "a check reported failed is not on the tape";
      EXPECT_EQ(o.outcome, LastDocument::kNotPrinted);
      EXPECT_EQ(Driver().sales.SalesCount(), 2u);
    } else {
      ++unknown;
      EXPECT_NE(Utf8(Driver().ErrorText).find("мог быть напечатан"), std::string::npos) << ErrorText();
      int count = 0;
      Unplug();
      EXPECT_EQ(GetCheckCount(&count), 0);
      EXPECT_EQ(Last().outcome, LastDocument::kUnknown) << "not back: still unknown";
      Replug(&cable);
      EXPECT_EQ(GetCheckCount(&count), 1);
      EXPECT_EQ(Last().outcome, printed == 1 ? LastDocument::kPrinted : LastDocument::kNotPrinted);
    }
    // The operator prints a failed sale again, as it stands: one sale, one document.
    if (result == 0) {
      EXPECT_EQ(CheckPrint(), 1) << ErrorText();
    }
    EXPECT_EQ(Checks() - before, 1);
    EXPECT_EQ(Driver().sales.SalesCount(), 0u);
  }
  EXPECT_GT(unknown, 0) << "the cut after the print command leaves the outcome unknown";
}

// The cable goes with the print command: the register runs it or never hears it.
class CutAtPrint : public sim::Peer {
 public:
  explicit CutAtPrint(ScriptedLine& line) : line_(line) {}
  std::vector<sim::Chunk> OnHostBytes(const uint8_t* d, std::size_t n, uint64_t t) override {
    if (armed && n >= 4 && d[0] == 0x02 && d[3] == kPrintCheck) {
      armed = false;
      if (run) line_.OnHostBytes(d, n, t);
      return {{t, {}, true}};
    }
    return line_.OnHostBytes(d, n, t);
  }
  bool armed = true;
  bool run = true;

 private:
  ScriptedLine& line_;
};

TEST_F(Truth, AnUnknownOutcomeIsSettledAndTheSameSaleIsNotPrintedTwice) {
  CutAtPrint cut(line_);
  sim_.ports.Attach("COM1", &cut);
  ASSERT_EQ(ConnectKKM(1), 1);
  for (const bool printed : {true, false}) {
    SCOPED_TRACE(printed ? "the check printed" : "the check did not print");
    FillSale();
    const int before = Checks();
    cut.armed = true;
    cut.run = printed;
    Arm({});
    EXPECT_EQ(CheckPrint(), 0);
    EXPECT_EQ(Last().outcome, LastDocument::kUnknown);
    EXPECT_NE(Utf8(Driver().ErrorText).find("мог быть напечатан"), std::string::npos) << ErrorText();
    EXPECT_EQ(Checks() - before, printed ? 1 : 0);
    EXPECT_EQ(Driver().sales.SalesCount(), 2u);

    Arm({});  // the register is back; the host retries with the sale unchanged
    EXPECT_EQ(CheckPrint(), 1) << ErrorText();
    EXPECT_EQ(Checks() - before, 1) << "one sale, one document";
    EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
    EXPECT_EQ(Sent(kPrintCheck), printed ? 0 : 1);
    EXPECT_EQ(Driver().sales.SalesCount(), 0u);
  }
}

TEST_F(Truth, ASaleChangedAfterAnUnknownOutcomeIsPrintedAsANewSale) {
  CutAtPrint cut(line_);
  sim_.ports.Attach("COM1", &cut);
  ASSERT_EQ(ConnectKKM(1), 1);
  FillSale();
  Arm({});
  EXPECT_EQ(CheckPrint(), 0);
  EXPECT_EQ(Last().outcome, LastDocument::kUnknown);
  EXPECT_EQ(Checks(), 1);

  Add("Сыр"_cp, 45000, 350);  // the operator added a purchase: a new sale
  Arm({});
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 2);
  EXPECT_EQ(model_.tape().documents().back().purchases, 3);
}

// Lost answers to the print commands and to the state queries after them, wherever the register
// can still be asked: the result is 1 exactly when the document is on the tape, once.
struct LostRow {
  const char* name;
  std::vector<Rule> rules;
  int check_result;
};

TEST_F(Truth, LostAnswersAfterThePrintCommand) {
  const std::vector<LostRow> rows = {
      {"print answer lost", {Answer(kPrintCheck, 1, 1, emu::FaultKind::NoReply)}, 1},
      {"print answer and every state answer lost",
       {Answer(kPrintCheck, 1, 1, emu::FaultKind::NoReply), Lost(kGetState, 7, 1000)},
       1},
      {"print request lost twice, then taken", {Lost(kPrintCheck, 1, 2)}, 1},
      {"print refused with 0xFF", {Answer(kPrintCheck, 1, 10, emu::FaultKind::Refuse)}, 0},
      {"hardware query lost after printing", {Lost(kGetErrors, 1, 10)}, 1},
  };
  for (const LostRow& r : rows) {
    SCOPED_TRACE(r.name);
    FillSale();
    const int before = Checks();
    Arm(r.rules);
    EXPECT_EQ(CheckPrint(), r.check_result) << ErrorText();
    EXPECT_EQ(Checks() - before, r.check_result);
    EXPECT_EQ(Last().outcome, r.check_result);
  }
}

TEST_F(Truth, LostAnswersToDepositsAndReports) {
  FillSale();
  ASSERT_EQ(CheckPrint(), 1);

  Arm({Answer(kAddSum, 1, 1, emu::FaultKind::NoReply), Lost(kGetState, 2, 1000)});
  EXPECT_EQ(CashInOut(15000), 1) << ErrorText();
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Deposit), 1);
  EXPECT_EQ(Last().outcome, LastDocument::kPrinted);

  Arm({Lost(kAddSum, 1, 1)});  // the register never heard it
  EXPECT_EQ(CashInOut(15000), 0);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::Deposit), 1);
  EXPECT_EQ(Last().outcome, LastDocument::kNotPrinted);

  Arm({Answer(kReportX, 1, 1, emu::FaultKind::NoReply)});
  EXPECT_EQ(PrintXReport("30", 1), 0);
  EXPECT_EQ(model_.tape().Count(emu::DocKind::XReport), 1);
  EXPECT_EQ(Last().outcome, LastDocument::kUnknown) << "the register keeps no count of X reports";
  EXPECT_TRUE(
      Logged("Ошибка(2): Ошибка интерфейса с ККМ(Вывод X отчета: нет ответа на команду печати, ККМ не хранит "
             "счетчика X отчетов; X отчет мог быть напечатан: ККМ не может подтвердить его своими счетчиками; "
             "проверьте чековую ленту ККМ перед повторной печатью)"));

  Arm({Answer(kCloseWday, 1, 1, emu::FaultKind::NoReply), Lost(kGetShiftState, 2, 1)});
  EXPECT_EQ(PrintZReport("30"), 1) << ErrorText();
  EXPECT_EQ(model_.tape().Count(emu::DocKind::ZReport), 1);
  EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
  EXPECT_EQ(Last().shift, int(model_.shift().number));
}

TEST_F(Truth, PaperOutKeepsTheSaleForTheRetry) {
  FillSale();
  model_.SetPaperOut(true);
  EXPECT_EQ(CheckPrint(), 0);
  EXPECT_EQ(GetErrorCode(), 5) << "paper, not a state error";
  EXPECT_EQ(Driver().sales.SalesCount(), 2u);
  EXPECT_EQ(Checks(), 0);

  model_.SetPaperOut(false);
  Arm({});
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(model_.tape().documents().back().purchases, 2);

  // Printed, then the paper runs out: the sale is done, the operator still sees the error.
  FillSale();
  Arm({Answer(kGetErrors, 1, 1, emu::FaultKind::HardwareError, 23)});
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
  EXPECT_EQ(Driver().sales.SalesCount(), 0u);
  EXPECT_EQ(events_.errors, std::vector<int>{5});
  EXPECT_EQ(Checks(), 2);
}

// A check that printed returns 1 whatever its duplicates do. A duplicate whose answer was lost
// counts as printed (never sent twice); one the register refused is tried once more after
// reset_check, and a second refusal is told in the detail the host reads.
TEST_F(Truth, ACheckThatPrintedIsOneWhateverItsDuplicatesDo) {
  struct Row {
    const char* name;
    std::vector<Rule> rules;
    int print_commands, duplicates, close_events;
    const char* shown;  // what GetErrorMsg gives, empty: the success text
  };
  const std::vector<Row> rows = {
      {"lost answer: counted", {Answer(kPrintCheck, 2, 1, emu::FaultKind::NoReply)}, 2, 1, 2, ""},
      {"refused once: printed at the second try", {Answer(kPrintCheck, 2, 1, emu::FaultKind::Refuse)}, 3, 1, 2, ""},
      {"refused twice: told",
       {Answer(kPrintCheck, 2, 2, emu::FaultKind::Refuse)},
       3,
       0,
       1,
       "На ККМ должен быть установлен режим *Есть информационная сеть*: Печать чека: чек напечатан, дубликатов 0 "
       "из 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FillSale();
    const int duplicates = model_.tape().Count(emu::DocKind::Duplicate);
    const int checks = Checks();
    Arm(r.rules);
    EXPECT_EQ(CheckPrintEx(1), 1) << ErrorText();
    EXPECT_EQ(Checks() - checks, 1);
    EXPECT_EQ(events_.close_check, r.close_events);
    EXPECT_EQ(Driver().sales.SalesCount(), 0u) << "the sale is on the tape";
    EXPECT_EQ(Sent(kPrintCheck), r.print_commands);
    EXPECT_EQ(model_.tape().Count(emu::DocKind::Duplicate) - duplicates, r.duplicates);
    EXPECT_EQ(Last().outcome, LastDocument::kPrinted);
    if (r.shown[0]) {
      EXPECT_EQ(Utf8(GetErrorMsg()), r.shown);
    } else {
      EXPECT_EQ(GetErrorCode(), 0);
    }
  }
}

TEST_F(Truth, ChecksThatCannotBeSentWholeAreRefusedBeforeTheFirstPacket) {
  Driver().sales = {};
  ASSERT_EQ(cbAddSale("Хлеб", 10.0, 1.0, 1), 1);
  ASSERT_EQ(cbAddSale(std::string(190, 'x').c_str(), 10.0, 1.0, 1), 1);
  Arm({});
  EXPECT_EQ(CheckPrint(), 0);
  EXPECT_EQ(GetErrorCode(), 2);
  EXPECT_EQ(line_.sent, (std::vector<uint8_t>{0x08, 0x03, 0x7F})) << "the identity query and the clean-up only";
  EXPECT_TRUE(
      Logged("Ошибка(2): Ошибка интерфейса с ККМ(Печать чека: Error покупка 2: запрос 252 байт длиннее 240 "
             "(название слишком длинное); чек не передан в ККМ)"));

  // A header of 210 characters with "]]>" in it is cut to fit, not refused after the purchases.
  Driver().sales = {};
  Add("Хлеб"_cp, 100, 1000);
  Driver().sales.Title = std::string(100, 'a') + "]]>" + std::string(107, 'b');
  Arm({});
  EXPECT_EQ(CheckPrint(), 1) << ErrorText();
}

TEST_F(Truth, FiguresThatDoNotFitThirtyTwoBits) {
  model_.set_cash_in_drawer(-150);
  double cash = 0;
  ASSERT_EQ(VN_DECORATED(GetCashSum)(0, &cash), 1);
  EXPECT_DOUBLE_EQ(cash, -1.50);

  model_.mutable_shift().open = true;
  model_.mutable_shift().sales = 3'000'000'000;  // 30 000 000.00 roubles
  int number = 0;
  EXPECT_EQ(GetSmenaNum(&number), 1);
  EXPECT_EQ(GetCheckCount(&number), 1);
  VellNordaRegisterStatus status{};
  status.size = sizeof status;
  ASSERT_EQ(VellNordaStatus(&status), 1);
  EXPECT_EQ(status.shiftTurnover, 3'000'000'000LL);
  EXPECT_EQ(status.drawerCash, -150);
  EXPECT_EQ(status.factoryNumber, 123);
  EXPECT_STREQ(status.version, "2.05");
}

// What a host's document hook saw: each call's stage and counters, and how many requests the
// driver had written by then.
struct HookCall {
  int stage = 0;
  VellNordaCounters counters{};
  std::size_t requests = 0;
};
struct HookRecord {
  const ScriptedLine* line = nullptr;
  std::vector<HookCall> calls;
  int refuse_at = -1;  // the stage the host answers 0 at
};
int RecordHook(int stage, const VellNordaCounters* c, void* context) {
  auto* r = static_cast<HookRecord*>(context);
  r->calls.push_back({stage, *c, r->line->sent.size()});
  return stage == r->refuse_at ? 0 : 1;
}

// The hook sees the counters the driver read before each fiscal document, before any byte of
// it, and again just before its print command; a host that refuses at either (it could not
// record the document) gets nothing printed and no check left prepared in the register.
TEST_F(Truth, TheDocumentHookComesBeforeTheFirstByteOfEachDocument) {
  struct Case {
    const char* name;
    int document;
    emu::DocKind kind;
    std::function<int()> run;
    uint8_t print_command;
  };
  const std::vector<Case> cases = {
      {"check", VELLNORDA_DOCUMENT_CHECK, emu::DocKind::Check, [] { return CheckPrint(); }, kPrintCheck},
      {"deposit", VELLNORDA_DOCUMENT_CASH, emu::DocKind::Deposit, [] { return CashInOut(15000); }, kAddSum},
      {"z report", VELLNORDA_DOCUMENT_ZREPORT, emu::DocKind::ZReport, [] { return PrintZReport("30"); }, kCloseWday},
  };
  HookRecord record;
  record.line = &line_;
  ASSERT_EQ(VellNordaSetDocumentHook(RecordHook, &record), 1);
  for (const Case& c : cases) {
    for (const int refuse_at : {VELLNORDA_DOCUMENT_BEFORE, VELLNORDA_DOCUMENT_PRINT, -1}) {
      SCOPED_TRACE(std::string(c.name) + ", refused at stage " + std::to_string(refuse_at));
      FillSale();
      const int documents = model_.tape().Count(c.kind);
      const uint32_t shift = model_.shift().number, checks = model_.shift().checks;
      const int64_t cash = model_.cash_in_drawer();
      const int64_t turnover = model_.shift().Sum();
      record = {&line_, {}, refuse_at};
      Arm({});
      const int result = c.run();
      ASSERT_FALSE(record.calls.empty());
      const HookCall& before = record.calls.front();
      EXPECT_EQ(before.stage, VELLNORDA_DOCUMENT_BEFORE);
      EXPECT_EQ(before.counters.document, c.document);
      EXPECT_EQ(before.counters.shiftNumber, int(shift));
      EXPECT_EQ(before.counters.checkCount, int(checks));
      EXPECT_EQ(before.counters.drawerCash, cash);
      EXPECT_EQ(before.counters.shiftTurnover, turnover);
      EXPECT_EQ(before.counters.size, int(sizeof(VellNordaCounters)));
      ASSERT_GE(before.requests, 1u);
      EXPECT_EQ(line_.sent[before.requests - 1], kGetShiftState) << "the counters are the last thing asked";
      if (record.calls.size() > 1) {
        const HookCall& print = record.calls[1];
        EXPECT_EQ(print.stage, VELLNORDA_DOCUMENT_PRINT);
        EXPECT_EQ(print.counters.checkCount, before.counters.checkCount);
        EXPECT_EQ(std::count(line_.sent.begin(), line_.sent.begin() + print.requests, c.print_command), 0)
            << "the print command comes after the hook";
      }
      if (refuse_at >= 0) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GetErrorCode(), 34);
        EXPECT_EQ(record.calls.size(), refuse_at == VELLNORDA_DOCUMENT_BEFORE ? 1u : 2u);
        EXPECT_EQ(model_.tape().Count(c.kind), documents);
        EXPECT_EQ(Sent(c.print_command), 0);
        EXPECT_EQ(Last().outcome, LastDocument::kNotPrinted);
        EXPECT_EQ(model_.state(), 0xAF) << "no check is left prepared in the register";
        if (c.document == VELLNORDA_DOCUMENT_CHECK) {
          EXPECT_EQ(Driver().sales.SalesCount(), 2u);
        }
      } else {
        EXPECT_EQ(result, 1) << ErrorText();
        EXPECT_EQ(model_.tape().Count(c.kind), documents + 1);
        ASSERT_GE(record.calls.size(), 2u);
        for (std::size_t i = 2; i < record.calls.size(); ++i) {
          EXPECT_EQ(record.calls[i].stage, VELLNORDA_DOCUMENT_AFTER);
          EXPECT_EQ(record.calls[i].counters.checkCount, int(model_.shift().checks));
        }
        // A check's outcome is read from the counters after it; other documents report them
        // only when their answer was lost.
        if (c.document == VELLNORDA_DOCUMENT_CHECK) {
          EXPECT_EQ(record.calls.size(), 3u);
        }
      }
    }
  }
  // Duplicates and X reports leave no counter: the hook is not called for them.
  FillSale();
  record = {&line_, {}, -1};
  ASSERT_EQ(CheckPrintEx(1), 1) << ErrorText();
  EXPECT_EQ(record.calls.size(), 3u) << "the check only";
  record.calls.clear();
  ASSERT_EQ(PrintXReport("30", 1), 1) << ErrorText();
  EXPECT_TRUE(record.calls.empty());
  VellNordaSetDocumentHook(nullptr, nullptr);
}

}  // namespace
}  // namespace vn::test
