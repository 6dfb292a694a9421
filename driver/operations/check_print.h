// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Check printing: the transfer phase that hands the sales buffer to the register, the print
// phase that prints the check and its duplicates, and the clean-up every caller runs after.
#pragma once

#include <cstdint>
#include <string>

namespace vn {

class TNordaVell;
struct LinkState;
struct Verdict;

// How a check run ended besides its code: `printed` the check is on the tape (a code other
// than 0 then tells of a hardware error or duplicates missing); `silent` the register stopped
// answering after the print command.
struct CheckRun {
  bool printed = false;
  bool silent = false;
};

// The retry rule for the sales buffer (the confirmation wait decides when it starts): the
// driver code of a refusal, 0 otherwise.
int DecideCheck(TNordaVell& driver, int copies, Verdict* verdict);
// Transfers the check and prints it `copies` + 1 times (negative: transfer only), unless the
// retry rule (`decided`, or asked here) says the check printed at an earlier attempt.
// Returns the driver code of the run, also left in the error state.
int PrintCheck(TNordaVell& driver, int copies, CheckRun* run = nullptr, const Verdict* decided = nullptr);
// Resets the check (after codes 0, 2, 94) and takes the register out of online mode; a
// register that went silent (`silent`) is asked once, a gone one not at all.
void AfterPrint(TNordaVell& driver, int code, bool silent = false);
// AfterPrint and the final error state of a check export.
void FinishCheckExport(TNordaVell& driver, int code, const CheckRun& run);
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
