// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Calls made from inside the host's events while an operation runs, and driver exceptions at
// the exports: a refused call leaves one log line, raises no event and leaves the running
// operation's error state alone; an exception of the driver's own becomes code 91.
#include <new>

#include "driver/commands/commands.h"
#include "driver/core/reentry.h"
#include "tests/support/model_register.h"

namespace vn::test {
namespace {

namespace c = vn::cmd;
using emu::FaultKind;

const std::string kRefused = ": вызов из обработчика события во время другой операции отклонен";

class ReentryTest : public ModelRegisterTest {
 protected:
  // The error event runs `inside` on its first call only, and records the code it reads.
  void OnFirstError(std::function<void()> inside) {
    SetErrorEvent(&ErrorWithCalls);
    g_inside = std::move(inside);
  }
  static void VN_STDCALL ErrorWithCalls(int code, const char* message) {
    OnError(code, message);
    if (!g_inside) return;
    auto inside = std::move(g_inside);
    g_inside = nullptr;
    inside();
  }
  static inline std::function<void()> g_inside;
};

// The host's usual reaction to an error: look at the register, reconnect. Every one of those
// calls is refused while the failing operation runs; the host reads the real code after it.
struct ErrorCase {
  const char* name;
  std::function<int(emu::Model&)> operation;
  int code;
};

class ErrorEventCalls : public ReentryTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorEventCalls, AreRefusedAndTheRealCodeStays) {
  const ErrorCase& e = GetParam();
  model_.settings().z_needs_purchases = false;
  std::vector<int> results, codes_inside;
  OnFirstError([&] {
    int number = 0;
    results = {GetKKMNum(&number), DisconnectKKM(), ConnectKKM(1)};
    // Reading the buffer is allowed and leaves the code as it is, a position past its end too.
    const char* name = nullptr;
    double price = 0, quantity = 0;
    int section = 0;
    cbGetSalesCount();
    cbGetSum();
    cbGetCash();
    cbGetSale(99, &name, &price, &quantity, &section);
    codes_inside.push_back(GetErrorCode());
  });
  const std::size_t sent_before = line_.sent.size();

  EXPECT_EQ(e.operation(model_), 0);

  EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(codes_inside, std::vector<int>{e.code});
  EXPECT_EQ(GetErrorCode(), e.code);
  for (const char* name : {"GetKKMNum", "DisconnectKKM", "ConnectKKM"}) EXPECT_TRUE(Logged(name + kRefused)) << name;
  // Only the operation's own error events: none for a refused call.
  for (int code : events_.errors) EXPECT_EQ(code, e.code);
  EXPECT_FALSE(OperationRunning());
  EXPECT_GT(line_.sent.size(), sent_before);
  EXPECT_LE(Sent(c::kReadDeviceInfo), 1);  // no nested connect reached the line
}

INSTANTIATE_TEST_SUITE_P(Operations, ErrorEventCalls,
                         ::testing::Values(ErrorCase{"WrongZPassword", [](emu::Model&) { return PrintZReport("31"); },
                                                     93},
                                           ErrorCase{"ClockRefused",
                                                     [](emu::Model& m) {
                                                       m.settings().clock_offset_s = 360;  // six minutes ahead
                                                       return ConnectKKM(1);
                                                     },
                                                     27}),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(ReentryTest, SalesBufferChangesFromInsideACheckAreRefusedReadingIsNot) {
  Add("Хлеб"_cp.view(), 2550, 1000);
  Add("Молоко"_cp.view(), 8990, 2000);
  struct Call {
    const char* name;
    std::function<int()> call;
  };
  const std::vector<Call> changes = {
      {"cbAddSale", [] { return cbAddSale("x", 1, 1, 1); }},
      {"cbAddSaleEx", [] { return cbAddSaleEx("x", 1, 1, 1, 0); }},
      {"cbDeleteSale", [] { return cbDeleteSale(1); }},
      {"cbClearSales", [] { return cbClearSales(); }},
      {"cbSetReturnMode", [] { return cbSetReturnMode(1); }},
      {"cbSetCreditMode", [] { return cbSetCreditMode(1); }},
      {"cbSetDiscountValue", [] { return cbSetDiscountValue(5); }},
      {"cbSetCash", [] { return cbSetCash(1); }},
      {"cbSetNonCash", [] { return cbSetNonCash(1); }},
      {"cbSetClearBufMode", [] { return cbSetClearBufMode(0); }},
      {"cbSetTitle", [] { return cbSetTitle("x"); }},
      {"cbSetBottom", [] { return cbSetBottom("x"); }},
  };
  std::vector<int> results;
  int count = -1;
  double sum = -1;
  const char* name = nullptr;
  double price = 0, quantity = 0;
  int section = 0;
  events_.on_prepare = [&](int percent) {
    if (percent < 5 || !results.empty()) return;  // once, while the purchases go out
    for (const Call& c : changes) results.push_back(c.call());
    count = cbGetSalesCount();
    sum = cbGetSum();
    cbGetSale(2, &name, &price, &quantity, &section);
  };

  EXPECT_EQ(CheckPrint(), 1) << ErrorText();

  EXPECT_EQ(results, std::vector<int>(changes.size(), 0));
  for (const Call& c : changes) EXPECT_TRUE(Logged(c.name + kRefused)) << c.name;
  EXPECT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(sum, 25.50 + 179.80);
  EXPECT_DOUBLE_EQ(price, 89.90);
  EXPECT_TRUE(events_.errors.empty());
  ASSERT_EQ(model_.tape().Count(emu::DocKind::Check), 1);
  // The check printed as the buffer stood when it started.
  const std::string tape = model_.tape().Text();
  EXPECT_NE(tape.find("Молоко"), std::string::npos);
  EXPECT_EQ(tape.find("ВОЗВРАТ"), std::string::npos);
  // After the check the buffer is the host's again.
  EXPECT_EQ(cbAddSale("x", 1, 1, 1), 1);
}

// A protocol log that throws once (no memory for the entry): the export that hit it ends with
// 91 and a log line naming the exception, its guards released, and the next call works.
class ThrowingLog : public CapturedLog {
 public:
  bool Append(const std::string& path, const std::string& bytes) override {
    if (armed) {
      armed = false;
      throw std::bad_alloc();
    }
    return CapturedLog::Append(path, bytes);
  }
  bool armed = false;
};

TEST_F(ReentryTest, ADriverExceptionBecomesCode91AtTheExport) {
  ThrowingLog log;
  platform::Current().files = &log;
  struct Case {
    const char* name;
    std::function<int()> call;
  };
  const std::vector<Case> cases = {
      {"cbAddSale", [] { return cbAddSale("x", -1, 1, 1); }},  // the refusal's log entry throws
      {"CheckPrint",
       [] {
         Add("Хлеб"_cp.view(), 2550, 1000);
         return CheckPrint();  // its first progress entry throws
       }},
      {"PrintZReport", [] { return PrintZReport("31"); }},
  };
  for (const Case& c : cases) {
    log.entries.clear();
    events_ = {};
    log.armed = true;
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(GetErrorCode(), 91) << c.name;
    EXPECT_EQ(events_.errors, std::vector<int>{91}) << c.name;
    bool named = false;
    for (const std::string& e : log.entries)
      named |= Utf8(e) == std::string("Ошибка(91): Неизвестная ошибка(") + c.name +
                              ": исключение драйвера std::bad_alloc (std::bad_alloc))";
    EXPECT_TRUE(named) << c.name;
    EXPECT_FALSE(OperationRunning()) << c.name;
    // The lock and the guards are free again: the next call works.
    int number = 0;
    EXPECT_EQ(GetKKMNum(&number), 1) << c.name;
  }
  platform::Current().files = &log_;
}

// A host that left an event by longjmp leaves an operation marked running that no frame on the
// stack belongs to any more: the next call from no deeper than that operation's entry is not
// refused; the depth is cleared with a log line. A call from deeper (an event) still is.
uintptr_t g_deeper = 0;
void NoteDeeperFrame(int n) {
  volatile char here[512] = {};
  if (n > 0)
    NoteDeeperFrame(n - 1);
  else
    g_deeper = reinterpret_cast<uintptr_t>(&here[0]);
  here[1] = 1;  // the frame stays until the call returns
}
const void* DeeperFrame(int n) {
  NoteDeeperFrame(n);
  return reinterpret_cast<const void*>(g_deeper);
}

TEST_F(ReentryTest, AnOperationLeftByLongjmpDoesNotRefuseEveryLaterCall) {
  EnterOperation(DeeperFrame(8));  // as a check would, whose event then jumped out
  Arm({});
  int n = 0;
  EXPECT_EQ(GetCheckCount(&n), 1) << "not refused";
  EXPECT_FALSE(OperationRunning());
  EXPECT_TRUE(
      Logged("GetCheckCount: предыдущая операция не завершилась (выход из обработчика события без возврата, "
             "например longjmp); счетчик вложенности сброшен"));

  // A genuine call from an event, deeper on the stack, is refused as before.
  const char outer = 0;
  EnterOperation(&outer);
  Arm({});
  EXPECT_EQ(GetCheckCount(&n), 0);
  EXPECT_TRUE(Logged("GetCheckCount" + kRefused));
  --OperationDepth();
}

}  // namespace
}  // namespace vn::test
