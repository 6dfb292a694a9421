// Facts about the register without printing: its number and version, the shift's number and
// state, the checks of the shift and the cash in the drawer. Each asks the register once.
#pragma once

#include <cstdint>
#include <string_view>

namespace vn {

class TNordaVell;

// The query operations return the driver code they leave in the error state (0 = success);
// the out value is written only on success (the version query writes 0 first).
int QueryRegisterNumber(TNordaVell& driver, int32_t* number);
int QueryVersion(TNordaVell& driver, int32_t* version);
int QueryShiftNumber(TNordaVell& driver, uint32_t* number);
int QueryShiftStatus(TNordaVell& driver, uint8_t* open);

// A floating-point number read from the start of the text (leading blanks skipped, classic
// locale); false with 0 when none could be read or anything follows it, a blank included.
bool ReadVersionNumber(std::string_view text, double* value);

}  // namespace vn
