// The device information queries.
#include "driver/commands/queries.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "driver/commands/identity.h"
#include "driver/commands/replies.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"

namespace vn {

namespace {
constexpr int kInterfaceError = 2;
constexpr double kVersionScale = 100.0;
}  // namespace

bool ReadVersionNumber(std::string_view text, double* value) {
  *value = 0;
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());  // "1.23" whatever locale the host runs with
  double v = 0;
  if (!(in >> v)) return false;
  if (in.peek() != std::char_traits<char>::eof()) return false;
  *value = v;
  return true;
}

int QueryRegisterNumber(TNordaVell& driver, int32_t* number) {
  DeviceIdentity identity;
  if (!ReadDeviceIdentity(&identity, driver.link)) return ReportLinkFailure(driver, {});
  *number = identity.num;
  return SetError(driver, 0, {});
}

int QueryVersion(TNordaVell& driver, int32_t* version) {
  *version = 0;
  DeviceIdentity identity;
  if (!ReadDeviceIdentity(&identity, driver.link)) return ReportLinkFailure(driver, {});
  double number = 0;
  if (!ReadVersionNumber(identity.v, &number)) return SetError(driver, kInterfaceError, {});
  const double scaled = std::trunc(number * kVersionScale);
  // A version that does not fit the result is as unreadable as one that is not a number.
  if (!(scaled >= double(std::numeric_limits<int32_t>::min()) && scaled <= double(std::numeric_limits<int32_t>::max())))
    return SetError(driver, kInterfaceError, {});
  *version = int32_t(scaled);
  return SetError(driver, 0, {});
}

int QueryShiftNumber(TNordaVell& driver, uint32_t* number) {
  ShiftState shift;
  if (!ReadShiftState(driver.link, &shift)) return ReportLinkFailure(driver, {});
  *number = shift.ShiftNumber;
  return SetError(driver, 0, {});
}

int QueryShiftStatus(TNordaVell& driver, uint8_t* open) {
  SetError(driver, 0, {});
  ShiftState shift;
  if (!ReadShiftState(driver.link, &shift)) return ReportLinkFailure(driver, {});
  *open = shift.ShiftOpen ? 1 : 0;
  return SetError(driver, 0, {});
}

}  // namespace vn
