// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Facts about the register without printing: its number and version, the shift's number and
// state, the checks of the shift and the cash in the drawer. Each asks the register once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vn {

class TNordaVell;

// The query operations return the driver code they leave in the error state (0 = success);
// the out value is written only on success (the version query writes 0 first).
int QueryRegisterNumber(TNordaVell& driver, int32_t* number);
int QueryVersion(TNordaVell& driver, int32_t* version);
int QueryShiftNumber(TNordaVell& driver, uint32_t* number);
int QueryShiftStatus(TNordaVell& driver, uint8_t* open);

// Everything a technician asks of a register, in one pass of read-only queries.
struct RegisterStatus {
  std::string model;
  int32_t factory_number = 0;
  std::string version;
  bool shift_open = false;
  uint32_t shift_number = 0;
  uint32_t check_count = 0;
  int64_t drawer_cash = 0;       // kopecks
  int64_t shift_turnover = 0;    // kopecks
  int64_t clock_difference = 0;  // seconds, register minus this computer
  int hardware_error = 0;        // driver code
  std::string hardware_error_text;
  uint32_t link_retries = 0;
};
// Fills `status` as far as the register answers; returns the driver code (0 = every query answered).
int QueryRegisterStatus(TNordaVell& driver, RegisterStatus* status);

// A floating-point number read from the start of the text (leading blanks skipped, classic
// locale); false with 0 when none could be read or anything follows it, a blank included.
bool ReadVersionNumber(std::string_view text, double* value);

}  // namespace vn
