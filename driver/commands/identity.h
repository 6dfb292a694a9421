// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The identification and clock commands: read_device_info (0x08) and read_clock (0x04).
#pragma once

#include "driver/commands/commands.h"
#include "driver/core/driver.h"
#include "driver/platform/platform.h"

namespace vn {

constexpr std::size_t kReplyBufferSize = 512;

// The register clock; day of week and milliseconds are 0.
struct ClockReading {
  int year = 0, month = 0, day_of_week = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

int ReadClock(LinkState& link, ClockReading* clock);
// The identity XML text, NUL-terminated, into a buffer of kReplyBufferSize bytes.
// `attempts`: of the exchange (a probe of an unknown device asks fewer times than a connect).
int ReadDeviceInfoText(LinkState& link, char* text, int attempts = link::kDefaultAttempts);
int ReadDeviceIdentity(DeviceIdentity* identity, LinkState& link, int attempts = link::kDefaultAttempts);

}  // namespace vn
