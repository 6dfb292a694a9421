// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Decoding of the XML replies of get_shift_state and get_check_state.
#pragma once

#include <cstdint>

#include "driver/link/link.h"

namespace vn {

struct ShiftState {
  bool ShiftOpen = false;
  uint32_t ShiftNumber = 0;
  uint32_t CheckCount = 0;
  int64_t ShiftSum = 0;  // kopecks; no query reports it, so it is read in 64 bits and never fails one
  int32_t CashSum = 0;   // kopecks
};

struct CheckState {
  uint8_t PurchaseCount = 0;
};

int ReadXmlReply(LinkState& link, uint8_t command, uint8_t expected_reply, char* text,
                 int attempts = link::kDefaultAttempts);
int ReadShiftState(LinkState& link, ShiftState* shift, int attempts = link::kDefaultAttempts);
int ReadCheckState(CheckState* check, LinkState& link);
int32_t ToKopecks(double x);

}  // namespace vn
