// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The soak: 1000 checks of 1 to 20 purchases, 100 deposits and withdrawals and 20 Z reports
// against the register model on the simulated clock, with 5 % of the replies faulted at random
// (seeded, so a failure reproduces), register restarts and the cable pulled and plugged back
// among the faults.
// Invariants: a document reported printed is on the tape exactly once (a check with all its
// purchases and its amount); one reported failed is not on it; an unknown outcome is settled by
// the next export and agrees with the tape; a failure leaves a non-zero code and a log entry;
// no duplicate is printed unasked; the buffer still holds every purchase of a check that did
// not print (and of every check with ClearBufMode off); no call waits longer than the budgets
// of the packets it sent.
#include <algorithm>
#include <cstdio>
#include <random>

#include "driver/interface/decorated.h"
#include "tests/support/model_register.h"

extern "C" int VellNordaLastDocument(int* outcome, int* shiftNumber, int* checkCount);

namespace vn::test {
namespace {

constexpr int kChecks = 1000;
constexpr double kFaultRate = 0.05;
constexpr uint64_t kSeed = 20130614;
// Every packet costs at most the pause before it, its reply budget and the pause after a
// purchase the register took.
constexpr uint64_t kBudgetPerPacketMs = 5 + 1000 + 50;

constexpr int kDeposits = 100;
constexpr double kCountersFaultRate = 0.04;
constexpr uint8_t kGetShiftState = 0x10;
constexpr int kZReports = 20;

enum class Kind {
  LostRequest,
  NoReply,
  BadChecksum,
  Trickle,
  NoiseBefore,
  ForeignAddress,
  Silence,
  Refuse,
  Restart,
  Unplug,
  kCount
};
const char* const kKindNames[] = {"lost request",
                                  "dropped reply",
                                  "bad checksum",
                                  "trickled",
                                  "noise before start",
                                  "foreign address",
                                  "silence",
                                  "0xFF refusal",
                                  "register restart",
                                  "cable pulled (plugged back for the next call)"};

// The line between the driver and the register; it faults a share of the replies.
class FaultyLine : public sim::Peer {
 public:
  FaultyLine(emu::Model& model, uint64_t seed) : model_(model), rng_(seed) {}

  std::vector<sim::Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) override {
    if (counters_faults && enabled && size >= 4 && data[0] == 0x02 && data[3] == kGetShiftState) {
      // The counters' reply garbled (a valid frame, XML that does not decode), or stale (what
      // the register said the time before).
      const std::string now = ShiftXml();
      if (Chance(kCountersFaultRate)) {
        emu::Fault f;
        f.command = kGetShiftState;
        f.kind = emu::FaultKind::XmlText;
        const bool garbled = Chance(0.5);
        f.text = garbled ? "<nw>1</nw><st>3" : last_shift_xml_;
        ++(garbled ? garbled_counters : stale_counters);
        if (!f.text.empty()) model_.Inject(f);
      }
      last_shift_xml_ = now;
    }
    if (enabled && size >= 4 && data[0] == 0x02 && Chance(kFaultRate)) {
      const Kind kind = Kind(Pick(0, int(Kind::kCount) - 1));
      ++injected[int(kind)];
      ++total;
      if (kind == Kind::LostRequest) return {};
      if (kind == Kind::Unplug) {  // the register runs the request; the line drops before its answer
        model_.Receive(data, size, now_us);
        return {{now_us, {}, true}};
      }
      emu::Fault f;
      f.command = data[3];
      switch (kind) {
        case Kind::NoReply:
          f.kind = emu::FaultKind::NoReply;
          break;
        case Kind::BadChecksum:
          f.kind = emu::FaultKind::BadChecksum;
          break;
        case Kind::Trickle:
          f.kind = emu::FaultKind::Trickle;
          f.ms = uint32_t(Pick(1, 40));
          break;
        case Kind::NoiseBefore:
          f.kind = emu::FaultKind::NoiseBefore;
          for (int i = Pick(1, 4); i > 0; --i) f.text.push_back(char(Pick(0, 255)));
          break;
        case Kind::ForeignAddress:
          f.kind = emu::FaultKind::ForeignAddress;
          do f.value = Pick(1, 255);
          while (f.value == model_.settings().address);
          break;
        case Kind::Silence:
          f.kind = emu::FaultKind::Silence;
          f.ms = uint32_t(Pick(1, 2000));
          break;
        case Kind::Refuse:
          f.kind = emu::FaultKind::Refuse;
          break;
        case Kind::Restart:
          f.kind = emu::FaultKind::Restart;
          f.ms = uint32_t(Pick(1, 2000));
          break;
        default:
          break;
      }
      model_.Inject(f);
    }
    return emu::OnWire(model_.Receive(data, size, now_us));
  }

  // The counters as the register reports them now.
  std::string ShiftXml() const {
    const emu::Shift& s = model_.shift();
    auto money = [](int64_t k) {
      char t[40];
      std::snprintf(t, sizeof t, "%s%lld.%02lld", k < 0 ? "-" : "", (long long)(std::llabs(k) / 100),
                    (long long)(std::llabs(k) % 100));
      return std::string(t);
    };
    return "<nw>" + std::to_string(s.number) + "</nw><st>" + (s.open ? "3" : "0") + "</st><ch>" +
           std::to_string(s.checks) + "</ch><sum>" + money(s.Sum()) + "</sum><cash>" + money(model_.cash_in_drawer()) +
           "</cash>";
  }

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  bool enabled = false;
  bool counters_faults = false;
  int injected[int(Kind::kCount)] = {};
  int total = 0;
  int garbled_counters = 0, stale_counters = 0;

 private:
  emu::Model& model_;
  std::mt19937_64 rng_;
  std::string last_shift_xml_;
};

struct Planned {
  std::string name;
  int64_t price, quantity, discount;  // kopecks, thousandths, hundredths of a percent
  int section;
};

class Soak : public ModelRegisterTest {
 protected:
  Soak() { sim_.ports.Attach("COM1", &faulty_); }

  // The result of one fiscal export against the documents it left on the tape (0 or 1). An
  // unknown outcome is settled by the next call on a quiet line; a result that disagrees with
  // the tape, or an unknown the next call does not settle, is counted. The final outcome.
  int Judge(int ok, int on_tape, const std::string& what) {
    int outcome = 0, shift = 0, count = 0;
    EXPECT_EQ(VellNordaLastDocument(&outcome, &shift, &count), 1) << what;
    if (!ok && outcome == LastDocument::kUnknown) {
      ++unknown_;
      int c = 0;
      GetCheckCount(&c);
      VellNordaLastDocument(&outcome, &shift, &count);
    }
    const bool agrees = ok ? on_tape == 1 && outcome == LastDocument::kPrinted
                           : outcome != LastDocument::kUnknown && (outcome == LastDocument::kPrinted) == (on_tape == 1);
    EXPECT_TRUE(agrees) << what << ": result " << ok << ", outcome " << outcome << ", on the tape " << on_tape;
    if (!agrees) ++disagreements_;
    return outcome;
  }

  FaultyLine faulty_{model_, kSeed};
  int unknown_ = 0;
  int disagreements_ = 0;
};

TEST_F(Soak, ThousandChecksWithFivePercentOfRepliesFaulted) {
  std::mt19937_64 rng(kSeed + 1);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  int printed = 0, failed = 0, duplicates = 0, lost_purchases = 0, deposits = 0, zreports = 0;
  uint64_t purchases_sent = 0, worst_ms = 0, virtual_ms = 0;

  for (int n = 0; n < kChecks; ++n) {
    // Every second check keeps its purchases in the buffer; every other pair uses a device address.
    const bool keep = n % 2 == 1;
    const uint8_t address = n % 4 >= 2 ? 7 : 0;
    model_.settings().address = address;
    Driver().link.Address = address;
    cbSetClearBufMode(keep ? 0 : 1);
    cbClearSales();
    cbSetDiscountValue(0);
    cbSetCash(0);

    std::vector<Planned> plan(std::size_t(pick(1, 20)));
    emu::Check expected;
    for (Planned& p : plan) {
      p.name = "Товар "_cp.str() + std::to_string(pick(1, 999));
      if (pick(0, 9) == 0) p.name += "]]><x>&";
      p.price = pick(1, 99999);
      p.quantity = pick(1, 5000);
      p.discount = pick(0, 3) == 0 ? pick(-1000, 1000) : 0;
      p.section = int(pick(1, 16));
      ASSERT_EQ(cbAddSaleEx(p.name.c_str(), double(p.price) / 100, double(p.quantity) / 1000, p.section,
                            double(p.discount) / 100),
                1);
      expected.purchases.push_back({p.section, p.price, p.quantity, p.discount, p.name});
    }
    if (pick(0, 4) == 0) {
      expected.discount = pick(-500, 500);
      ASSERT_EQ(cbSetDiscountValue(double(expected.discount) / 100), 1);
    }
    cbSetTitle(("Чек "_cp.str() + std::to_string(n)).c_str());

    const std::size_t documents = model_.tape().documents().size();
    const std::size_t packets = sim_.ports.written.size();
    log_.entries.clear();
    const uint64_t start = sim_.clock.TickMs();
    faulty_.enabled = true;
    const int ok = CheckPrint();
    faulty_.enabled = false;
    model_.ClearFaults();
    const uint64_t spent = sim_.clock.TickMs() - start;
    const uint64_t sent = sim_.ports.written.size() - packets;
    purchases_sent += plan.size();
    virtual_ms += spent;
    worst_ms = std::max(worst_ms, spent);
    ASSERT_LE(spent, sent * kBudgetPerPacketMs) << "check " << n << ": waited past the budgets of its packets";

    int checks = 0;
    const emu::Document* doc = nullptr;
    for (std::size_t i = documents; i < model_.tape().documents().size(); ++i) {
      const emu::Document& d = model_.tape().documents()[i];
      if (d.kind == emu::DocKind::Duplicate) ++duplicates;
      if (d.kind == emu::DocKind::Check) ++checks, doc = &d;
    }
    ASSERT_EQ(duplicates, 0) << "check " << n;
    ASSERT_LE(checks, 1) << "check " << n;
    const int outcome = Judge(ok, checks, "check " + std::to_string(n));
    if (ok) {
      ++printed;
      ASSERT_EQ(GetErrorCode(), 0) << "check " << n;
      ASSERT_EQ(checks, 1) << "check " << n << " reported printed but is not on the tape";
      EXPECT_EQ(doc->purchases, int(plan.size())) << "check " << n;
      EXPECT_EQ(doc->total, expected.Total()) << "check " << n;
    } else {
      ++failed;
      EXPECT_NE(GetErrorCode(), 0) << "check " << n;
      bool logged = false;
      for (const std::string& e : log_.entries) logged |= e.rfind("Ошибка("_cp.str(), 0) == 0;
      EXPECT_TRUE(logged) << "check " << n;
    }
    if (keep || outcome != LastDocument::kPrinted) {
      // The buffer still holds every purchase of a check that did not print, and of every check
      // with the clear-buffer mode off.
      const int held = cbGetSalesCount();
      int same = 0;
      for (int i = 0; i < held && i < int(plan.size()); ++i) {
        const char* name = nullptr;
        double price = 0, quantity = 0;
        int section = 0;
        if (cbGetSale(i + 1, &name, &price, &quantity, &section) && name == plan[i].name &&
            std::llround(price * 100) == plan[i].price && std::llround(quantity * 1000) == plan[i].quantity &&
            section == plan[i].section)
          ++same;
      }
      lost_purchases += int(plan.size()) - same;
      ASSERT_EQ(same, int(plan.size())) << "check " << n << ": purchases lost from the buffer";
    }

    if (n % (kChecks / kDeposits) == kChecks / kDeposits - 1) {
      // A deposit, or a withdrawal the drawer can pay.
      int64_t amount = pick(1, 100000);
      if (pick(0, 1) && model_.cash_in_drawer() >= amount) amount = -amount;
      const std::size_t before = model_.tape().documents().size();
      faulty_.enabled = true;
      const int done = CashInOut(int(amount));
      faulty_.enabled = false;
      model_.ClearFaults();
      int moved = 0;
      for (std::size_t i = before; i < model_.tape().documents().size(); ++i) {
        const emu::Document& d = model_.tape().documents()[i];
        if (d.kind == emu::DocKind::Deposit || d.kind == emu::DocKind::Withdrawal) {
          ++moved;
          EXPECT_EQ(d.total, std::llabs(amount));
        }
      }
      ASSERT_LE(moved, 1);
      Judge(done, moved, "deposit after check " + std::to_string(n));
      ++deposits;
    }
    if (n % (kChecks / kZReports) == kChecks / kZReports - 1) {
      const std::size_t before = model_.tape().documents().size();
      faulty_.enabled = true;
      const int done = PrintZReport("30");
      faulty_.enabled = false;
      model_.ClearFaults();
      const int closed = model_.tape().Count(emu::DocKind::ZReport) -
                         int(std::count_if(model_.tape().documents().begin(),
                                           model_.tape().documents().begin() + std::ptrdiff_t(before),
                                           [](const emu::Document& d) { return d.kind == emu::DocKind::ZReport; }));
      ASSERT_LE(closed, 1);
      Judge(done, closed, "Z report after check " + std::to_string(n));
      ++zreports;
    }
  }

  std::printf("soak: %d checks, %llu purchases, %d deposits and withdrawals, %d Z reports, seed %llu\n", kChecks,
              (unsigned long long)purchases_sent, deposits, zreports, (unsigned long long)kSeed);
  std::printf("soak: %d faults injected:", faulty_.total);
  for (int k = 0; k < int(Kind::kCount); ++k)
    std::printf(" %s %d%s", kKindNames[k], faulty_.injected[k], k + 1 < int(Kind::kCount) ? "," : "\n");
  std::printf("soak: checks printed %d, failed %d; duplicates %d, lost purchases %d\n", printed, failed, duplicates,
              lost_purchases);
  std::printf("soak: unknown outcomes %d, all settled by the next call; results that disagree with the tape %d\n",
              unknown_, disagreements_);
  std::printf("soak: virtual time %llu s in all, longest check %llu ms\n", (unsigned long long)(virtual_ms / 1000),
              (unsigned long long)worst_ms);
  EXPECT_GT(faulty_.total, 0);
  EXPECT_GT(faulty_.injected[int(Kind::Restart)], 0);
  EXPECT_GT(faulty_.injected[int(Kind::Unplug)], 0);
  EXPECT_EQ(printed + failed, kChecks);
  EXPECT_EQ(disagreements_, 0);
  EXPECT_EQ(deposits, kDeposits);
  EXPECT_EQ(zreports, kZReports);
}

}  // namespace
}  // namespace vn::test

namespace vn::test {
namespace {

// The same soak with what a busy shop does to the document record: the same three baskets over
// and over (no unique titles), duplicates, hosts restarting (a new driver on the same protocol
// directory) at random points, another program's documents while the host is disconnected,
// garbled and stale counters replies. The operator resolves every outcome the driver could not
// know as a cashier would: looks at the tape, calls GetCheckCount (GetCashSum for a deposit), and
// enters the document again only if it is not there.
// Invariants: a result of 1 means the document is on the tape, once; a firm "not printed" means
// it is not; no sale is on the tape twice or lost; no duplicate beyond those asked.
TEST_F(Soak, IdenticalSalesRestartsAndOtherProgramsAgreeWithTheTape) {
  faulty_.counters_faults = true;
  std::mt19937_64 rng(kSeed + 2);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  struct Basket {
    std::vector<Planned> items;
  };
  const std::vector<Basket> baskets = {
      {{{"Хлеб"_cp.str(), 4590, 1000, 0, 1}}},
      {{{"Молоко"_cp.str(), 8900, 2000, 0, 2}, {"Хлеб"_cp.str(), 4590, 1000, 0, 1}}},
      {{{"Сыр"_cp.str(), 45000, 350, 250, 3},
        {"Кофе"_cp.str(), 31000, 1000, 0, 4},
        {"Чай"_cp.str(), 9900, 1000, 0, 4}}},
  };
  const int32_t amounts[] = {10000, 25000, -5000};
  struct Tally {
    int printed = 0, settled_next = 0, unknown_for_good = 0, resolved_on_tape = 0, resolved_reentered = 0;
    int restarts = 0, other_programs = 0, refused_other = 0, lost = 0, doubled = 0, extra_duplicates = 0;
  } t;

  auto restart_host = [&] {
    ++t.restarts;
    Driver().records.reset();
    Driver().last_document = {};
    Driver().link.Port->Close();
    ASSERT_EQ(ConnectKKM(1), 1) << ErrorText();
  };
  // Another program uses the register while this host is away: its documents move the counters.
  auto other_program = [&] {
    ++t.other_programs;
    DisconnectKKM();
    emu::Shift& s = model_.mutable_shift();
    switch (pick(0, 2)) {
      case 0:  // a check identical to one of ours
        s.open = true;
        ++s.checks;
        s.sales += 4590;
        model_.set_cash_in_drawer(model_.cash_in_drawer() + 4590);
        break;
      case 1:  // a Z report
        s = emu::Shift{false, s.number + 1};
        break;
      default:  // a deposit of an amount we use too
        model_.set_cash_in_drawer(model_.cash_in_drawer() + 10000);
        break;
    }
    ASSERT_EQ(ConnectKKM(1), 1) << ErrorText();
  };
  auto maybe_disturb = [&] {
    faulty_.enabled = false;
    model_.ClearFaults();
    if (pick(0, 49) == 0) restart_host();
    if (pick(0, 99) == 0) other_program();
  };

  // Runs `attempt` (a fiscal export) until the document is on the tape once, as a cashier would;
  // `on_tape` counts this document's copies on the tape; `look` is what the cashier reads.
  auto one_document = [&](const std::string& what, std::function<int()> attempt, std::function<int()> on_tape,
                          std::function<void()> look) {
    for (int round = 0; round < 50; ++round) {
      faulty_.enabled = true;
      const int ok = attempt();
      faulty_.enabled = false;
      model_.ClearFaults();
      const int code = GetErrorCode();
      int outcome = 0, shift = 0, count = 0;
      VellNordaLastDocument(&outcome, &shift, &count);
      const int copies = on_tape();
      if (copies > 1) {
        ++t.doubled;
        ADD_FAILURE() << what << ": on the tape " << copies << " times";
        return;
      }
      if (ok) {
        if (copies != 1) {
          ++disagreements_;
          ADD_FAILURE() << what << ": reported printed, not on the tape";
        }
        ++t.printed;
        return;
      }
      if (outcome == LastDocument::kNotPrinted && code != 94 && copies == 1) {
        ++disagreements_;
        ADD_FAILURE() << what << ": reported not printed, on the tape";
      }
      if (outcome == LastDocument::kUnknown || code == 94) {
        ++(code == 94 ? t.unknown_for_good : unknown_);
        // The cashier looks at the tape.
        if (copies == 1) {
          ++t.resolved_on_tape;
          look();
          return;
        }
        ++t.resolved_reentered;
      }
      maybe_disturb();
    }
    ++t.lost;
    ADD_FAILURE() << what << ": never printed";
  };

  int duplicates_asked = 0, cash_documents = 0, z_reports = 0;
  for (int n = 0; n < kChecks; ++n) {
    const Basket& b = baskets[std::size_t(n % 3)];
    cbSetClearBufMode(1);
    cbClearSales();
    cbSetCash(0);
    for (const Planned& p : b.items)
      ASSERT_EQ(cbAddSaleEx(p.name.c_str(), double(p.price) / 100, double(p.quantity) / 1000, p.section,
                            double(p.discount) / 100),
                1);
    const int copies = n % 5 == 4 ? 1 : 0;
    duplicates_asked += copies;
    const std::size_t first = model_.tape().documents().size();
    auto mine = [&](emu::DocKind kind) {
      int k = 0;
      for (std::size_t i = first; i < model_.tape().documents().size(); ++i)
        k += model_.tape().documents()[i].kind == kind;
      return k;
    };
    one_document(
        "check " + std::to_string(n), [&] { return CheckPrintEx(copies); }, [&] { return mine(emu::DocKind::Check); },
        [&] {
          int c = 0;
          GetCheckCount(&c);
          cbClearSales();
        });
    const int dups = mine(emu::DocKind::Duplicate);
    if (dups > copies) {
      ++t.extra_duplicates;
      ADD_FAILURE() << "check " << n << ": " << dups << " duplicates of " << copies;
    }
    maybe_disturb();

    if (n % (kChecks / kDeposits) == kChecks / kDeposits - 1) {
      int32_t amount = amounts[std::size_t(n / 10 % 3)];
      if (amount < 0 && model_.cash_in_drawer() < -amount) amount = -amount;  // a withdrawal the drawer can pay
      ++cash_documents;
      const std::size_t from = model_.tape().documents().size();
      one_document(
          "deposit after check " + std::to_string(n), [&] { return CashInOut(amount); },
          [&] {
            int k = 0;
            for (std::size_t i = from; i < model_.tape().documents().size(); ++i) {
              const emu::DocKind kind = model_.tape().documents()[i].kind;
              k += kind == emu::DocKind::Deposit || kind == emu::DocKind::Withdrawal;
            }
            return k;
          },
          [] {
            double cash = 0;
            VN_DECORATED(GetCashSum)(0, &cash);
          });
    }
    if (n % (kChecks / kZReports) == kChecks / kZReports - 1) {
      ++z_reports;
      const std::size_t from = model_.tape().documents().size();
      one_document(
          "Z report after check " + std::to_string(n), [] { return PrintZReport("30"); },
          [&] {
            int k = 0;
            for (std::size_t i = from; i < model_.tape().documents().size(); ++i)
              k += model_.tape().documents()[i].kind == emu::DocKind::ZReport;
            return k;
          },
          [] {});
    }
  }
  std::printf("record soak: %d checks of 3 identical baskets, %d duplicates asked, %d deposits, %d Z reports\n",
              kChecks, duplicates_asked, cash_documents, z_reports);
  std::printf("record soak: %d faults, %d garbled and %d stale counters replies, %d host restarts, %d other programs\n",
              faulty_.total, faulty_.garbled_counters, faulty_.stale_counters, t.restarts, t.other_programs);
  std::printf(
      "record soak: printed %d; unknown %d (settled by the next export or resolved by the cashier), unknown "
      "for good %d; resolved on the tape %d, entered again %d\n",
      t.printed, unknown_, t.unknown_for_good, t.resolved_on_tape, t.resolved_reentered);
  std::printf("record soak: disagreements %d, doubled %d, lost %d, extra duplicates %d\n", disagreements_, t.doubled,
              t.lost, t.extra_duplicates);
  EXPECT_EQ(disagreements_, 0);
  EXPECT_EQ(t.doubled, 0);
  EXPECT_EQ(t.lost, 0);
  EXPECT_EQ(t.extra_duplicates, 0);
  EXPECT_GT(t.restarts, 0);
  EXPECT_GT(t.other_programs, 0);
  EXPECT_GT(faulty_.stale_counters, 0);
  EXPECT_GT(faulty_.garbled_counters, 0);
}

}  // namespace
}  // namespace vn::test
