// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The device information queries.
#include "driver/commands/queries.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "driver/commands/commands.h"
#include "driver/commands/identity.h"
#include "driver/commands/replies.h"
#include "driver/commands/reply_numbers.h"
#include "driver/core/codes.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/host_double.h"
#include "cp1251.h"
#include "driver/platform/platform.h"

namespace vn {

namespace {
using code::kInterfaceError;
constexpr double kVersionScale = 100.0;
}  // namespace

bool ReadVersionNumber(std::string_view text, double* value) {
  *value = 0;
  // Leading blanks allowed, then the whole rest a number in the C locale ("1.23" whatever locale
  // the host runs with). Read without strtod: that raises the overflow exception for "1e400",
  // which traps under a Delphi host's FPU settings.
  const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return false;
  return reply::ParseReal(text.substr(start), value);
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
  // A version that does not fit the result is as unreadable as one that is not a number.
  if (!Scalable(number)) return SetError(driver, kInterfaceError, {});
  const double scaled = std::trunc(number * kVersionScale);
  if (!WithinQuietly(scaled, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())))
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

namespace {
// Seconds since the epoch of a broken-down civil time, both clocks read as the same zone.
int64_t CivilSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
#if defined(_WIN32)
  return int64_t(_mkgmtime(&t));
#else
  return int64_t(timegm(&t));
#endif
}
}  // namespace

int QueryRegisterStatus(TNordaVell& driver, RegisterStatus* status) {
  LinkState& link = driver.link;
  SetError(driver, 0, {});
  DeviceIdentity identity;
  if (!ReadDeviceIdentity(&identity, link)) return ReportLinkFailure(driver, {});
  status->model = identity.name;
  status->factory_number = identity.num;
  status->version = identity.v;
  if (identity.name == "НОРДА-02МК"_cp.view())
    link.Model = model::k02MK;
  else if (identity.name == "НОРДА-02М"_cp.view())
    link.Model = model::k02M;

  ShiftState shift;
  if (!ReadShiftState(link, &shift)) return ReportLinkFailure(driver, {});
  status->shift_open = shift.ShiftOpen;
  status->shift_number = shift.ShiftNumber;
  status->check_count = shift.CheckCount;
  status->drawer_cash = shift.CashSum;
  status->shift_turnover = shift.ShiftSum;

  ClockReading kkm;
  if (!ReadClock(link, &kkm)) return ReportLinkFailure(driver, {});
  const platform::LocalTime pc = platform::Current().clock->Now();
  status->clock_difference = CivilSeconds(kkm.year, kkm.month, kkm.day, kkm.hour, kkm.minute, kkm.second) -
                             CivilSeconds(pc.year, pc.month, pc.day, pc.hour, pc.minute, pc.second);

  int hardware = 0;
  if (link.Model != model::kUnknown) {
    if (!get_errors(link, &hardware)) return ReportLinkFailure(driver, {});
    // The driver code the error is reported with (5 for paper out), and its text; a code
    // without a text of its own (the fiscal memory's, 32) shows the register's own.
    const int code = hardware != 0 ? DriverCodeForLink(hardware) : 0;
    status->hardware_error = code;
    const std::string_view unnamed = "Сообщение для ошибки не определено"_cp.view();
    const std::string text = code != 0 ? ErrorMessage(code) : "";
    status->hardware_error_text = text.rfind(unnamed, 0) == 0 ? LinkErrorText(hardware) : text;
  }
  status->link_retries = link.Retries;
  return SetError(driver, 0, {});
}

}  // namespace vn
