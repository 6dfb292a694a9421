// The soak: 1000 checks of 1 to 20 purchases against the register model on the simulated
// clock, with 5 % of the replies faulted at random (seeded, so a failure reproduces).
// Invariants: a check that succeeds is on the tape exactly once with all its purchases and
// its amount; a check that fails leaves a non-zero code and a log entry; no check is printed
// twice and no duplicate is printed unasked; with ClearBufMode off the buffer still holds every
// purchase; no call waits longer than the budgets of the packets it sent.
#include <cstdio>
#include <random>

#include "tests/unit/operations_fixture.h"

namespace vn::test {
namespace {

constexpr int kChecks = 1000;
constexpr double kFaultRate = 0.05;
constexpr uint64_t kSeed = 20130614;
// Every packet costs at most the pause before it, its reply budget and the pause after a
// purchase the register took.
constexpr uint64_t kBudgetPerPacketMs = 5 + 1000 + 50;

enum class Kind { LostRequest, NoReply, BadChecksum, Trickle, NoiseBefore, ForeignAddress, Silence, Refuse, kCount };
const char* const kKindNames[] = {"lost request", "dropped reply", "bad checksum", "trickled", "noise before start",
                                  "foreign address", "silence", "0xFF refusal"};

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
      emu::Fault f;
      f.command = data[3];
      switch (kind) {
        case Kind::NoReply: f.kind = emu::FaultKind::NoReply; break;
        case Kind::BadChecksum: f.kind = emu::FaultKind::BadChecksum; break;
        case Kind::Trickle: f.kind = emu::FaultKind::Trickle; f.ms = uint32_t(Pick(1, 40)); break;
        case Kind::NoiseBefore:
          f.kind = emu::FaultKind::NoiseBefore;
          for (int i = Pick(1, 4); i > 0; --i) f.text.push_back(char(Pick(0, 255)));
          break;
        case Kind::ForeignAddress:
          f.kind = emu::FaultKind::ForeignAddress;
          do f.value = Pick(1, 255); while (f.value == model_.settings().address);
          break;
        case Kind::Silence: f.kind = emu::FaultKind::Silence; f.ms = uint32_t(Pick(1, 2000)); break;
        case Kind::Refuse: f.kind = emu::FaultKind::Refuse; break;
        default: break;
      }
      model_.Inject(f);
    }
    return model_.Receive(data, size, now_us);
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

class Soak : public RegisterTest {
 protected:
  Soak() { sim_.ports.Attach("COM1", &faulty_); }
  FaultyLine faulty_{model_, kSeed};
};

TEST_F(Soak, ThousandChecksWithFivePercentOfRepliesFaulted) {
  std::mt19937_64 rng(kSeed + 1);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  int printed = 0, failed = 0, duplicates = 0, lost_purchases = 0, printed_but_failed = 0;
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
      // A failure after the register printed (a refused status query or hardware query once the
      // check is out) is reported as a failure; counted, as the host sees it as not printed.
      if (checks) ++printed_but_failed;
    }
    if (keep) {
      // The buffer still holds every purchase, printed or not.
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
  }

  std::printf("soak: %d checks, %llu purchases, seed %llu\n", kChecks, (unsigned long long)purchases_sent,
              (unsigned long long)kSeed);
  std::printf("soak: %d faults injected:", faulty_.total);
  for (int k = 0; k < int(Kind::kCount); ++k) std::printf(" %s %d%s", kKindNames[k], faulty_.injected[k], k + 1 < int(Kind::kCount) ? "," : "\n");
  std::printf("soak: printed %d, failed %d, duplicates %d, lost purchases %d, printed but reported failed %d\n",
              printed, failed, duplicates, lost_purchases, printed_but_failed);
  std::printf("soak: virtual time %llu s in all, longest check %llu ms\n", (unsigned long long)(virtual_ms / 1000),
              (unsigned long long)worst_ms);
  EXPECT_GT(faulty_.total, 0);
  EXPECT_EQ(printed + failed, kChecks);
}

}  // namespace
}  // namespace vn::test
