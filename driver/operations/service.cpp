// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/operations/service.h"

#include <cstdint>

#include "driver/commands/commands.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/platform/platform.h"

namespace vn {

// The command's own result is not looked at: the link code it left decides.

int ClearIndicatorBody(TNordaVell& driver) { return ShowDisplayBody(driver, {}); }

int ShowDisplayBody(TNordaVell& driver, std::string_view text) {
  show_display(driver.link, text);
  return ReportLinkFailure(driver, {});
}

int FeedBody(TNordaVell& driver, int lines) {
  for (int i = 0; i < lines; ++i) {
    print_line(driver.link, {});
    if (const int code = ReportLinkFailure(driver, {})) return code;
    platform::Current().clock->SleepMs(service::kFeedPauseMs);
  }
  return 0;  // nothing sent (lines <= 0) leaves the error state as it was
}

int SetLockBody(TNordaVell& driver, int flag) {
  set_lock(driver.link, flag);
  return ReportLinkFailure(driver, {});
}

int PrintStrBody(TNordaVell& driver, std::string_view text) {
  print_line(driver.link, text);
  return ReportLinkFailure(driver, {});
}

int SetCasherPasswordBody(TNordaVell& driver, std::string_view password) {
  strat_cash_mode(driver.link, password);
  return ReportLinkFailure(driver, "SetCasherPassword");
}

int OpenMoneyBoxBody(TNordaVell& driver, std::string_view password) {
  open_money_box(driver.link, password);
  return ReportLinkFailure(driver, "OpenMoneyBox");
}

}  // namespace vn
