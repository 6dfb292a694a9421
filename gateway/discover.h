// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Finding registers among a machine's serial devices: one read-only identity query each.
#pragma once

#include <vector>

#include "service.h"

namespace vn::gateway {

// Probes /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* and $VELLNORDA_PORTS/*; each register found is
// named by its factory number. Devices already in `known` are skipped.
std::vector<RegisterConfig> Discover(const std::vector<RegisterConfig>& known);

}  // namespace vn::gateway
