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

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  bool enabled = false;
  int injected[int(Kind::kCount)] = {};
  int total = 0;

 private:
  emu::Model& model_;
  std::mt19937_64 rng_;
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
