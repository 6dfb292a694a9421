// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register commands: one operation per command, named like the command.
// Each returns 1 or 0 and leaves the outcome as the link error of the link state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/link/link.h"

namespace vn {

namespace cmd {
constexpr uint8_t kResetCheck = 0x03;
constexpr uint8_t kReadClock = 0x04;
constexpr uint8_t kGetErrors = 0x06;
constexpr uint8_t kShowDisplay = 0x07;
constexpr uint8_t kReadDeviceInfo = 0x08;
constexpr uint8_t kSetOnlineMode = 0x09;
constexpr uint8_t kGetShiftState = 0x10;
constexpr uint8_t kGetCheckState = 0x11;
constexpr uint8_t kGetState = 0x20;
constexpr uint8_t kSendGoods = 0x21;
constexpr uint8_t kConfirmGoods = 0x22;
constexpr uint8_t kPrintCheck = 0x23;
constexpr uint8_t kAddDiscountInfo = 0x24;
constexpr uint8_t kStartRequest = 0x30;
constexpr uint8_t kStratCashMode = 0x31;
constexpr uint8_t kSendInfoCheck = 0x33;
constexpr uint8_t kAddSum = 0x34;
constexpr uint8_t kSendCheckText = 0x35;
constexpr uint8_t kCloseWday = 0x36;
constexpr uint8_t kPrintReportX = 0x37;
constexpr uint8_t kSetLock = 0x43;
constexpr uint8_t kOpenMoneyBox = 0x44;
constexpr uint8_t kPrintLine = 0x51;
constexpr uint8_t kResetState = 0x7F;
}  // namespace cmd

// The longest request body a command carries (its packet adds a zero byte).
constexpr std::size_t kMaxRequestBody = 240;

// Register states (the reply code of get_state).
namespace state {
constexpr uint8_t kWaiting = 0xA0;
constexpr uint8_t kConfirmed = 0xA1;
constexpr uint8_t kPurchaseTaken = 0xA2;
constexpr uint8_t kPrepared = 0xA3;
constexpr uint8_t kReady = 0xAF;
}  // namespace state

int reset_state(LinkState& link, int attempts = link::kDefaultAttempts);
int reset_check(LinkState& link, int attempts = link::kDefaultAttempts);
int confirm_goods(LinkState& link);
// attempts: the check printing sends it once per try (a resend after the register took it
// would print a second document).
int print_check(LinkState& link, int attempts = link::kDefaultAttempts);
int show_display(LinkState& link, std::string_view text);
int set_online_mode(LinkState& link, int flag);
int set_lock(LinkState& link, int flag);
int get_state(LinkState& link, uint8_t* state, int attempts = 10);
int get_errors(LinkState& link, int* hardware_code);
int start_request(LinkState& link);
int send_goods(LinkState& link, std::string_view body);
int add_discount_info(LinkState& link, std::string_view body);
int send_info_check(LinkState& link, std::string_view body);
int add_sum(LinkState& link, std::string_view body);
int send_check_text(LinkState& link, std::string_view body);
int strat_cash_mode(LinkState& link, std::string_view password);
int close_wday(LinkState& link, std::string_view password);
int open_money_box(LinkState& link, std::string_view password);
int print_report_x(LinkState& link, std::string_view password, uint8_t report_type);
void print_line(LinkState& link, std::string_view text);
// The XML reply text (NUL-terminated, buffer of 512 bytes) of get_shift_state / get_check_state.
int get_shift_state(LinkState& link, char* text, int attempts = link::kDefaultAttempts);
int get_check_state(LinkState& link, char* text);

}  // namespace vn
