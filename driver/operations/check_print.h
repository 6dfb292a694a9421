// Check printing: the transfer phase that hands the sales buffer to the register, the print
// phase that prints the check and its duplicates, and the clean-up every caller runs after.
#pragma once

#include <cstdint>
#include <string>

namespace vn {

class TNordaVell;
struct LinkState;

// Transfers the check and prints it `copies` + 1 times (negative: transfer only).
// Returns the driver code of the run, also left in the error state.
int PrintCheck(TNordaVell& driver, int copies);
// Resets the check (after codes 0, 2, 94) and takes the register out of online mode.
void AfterPrint(TNordaVell& driver, int code);
// CheckPrint and CheckPrintEx: the register's identity and model, PrintCheck, AfterPrint and the
// final error state. 1 when the check printed.
int CheckPrintExport(TNordaVell& driver, int copies);

// Asks get_state until one query succeeds or `budget_ms` has passed since the start (a query in
// progress is not cut short); the state byte stays 0 without an answer. 1 when one succeeded.
int FirstAnswer(LinkState& link, uint64_t budget_ms, uint8_t* state);

// Amounts in log lines: value / 10^digits with `digits` decimals and a point, whatever the locale.
std::string FixedDecimal(int64_t value, int digits);

namespace check_print {
constexpr int kMaxPurchaseAttempts = 10;
constexpr uint64_t kReadinessBudgetMs = 1000;
constexpr uint64_t kCompletionBudgetMs = 30000;
constexpr int kCompletionAnswers = 5;
constexpr int kPrintCommandAttempts = 10;  // tries of the print command while the check stays prepared
}  // namespace check_print

}  // namespace vn
