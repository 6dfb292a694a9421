// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Connect and disconnect: the port opened, the register identified and its clock compared.
#pragma once

#include <string>

namespace vn {

class TNordaVell;
struct DeviceIdentity;

// Opens port `port` (low byte used) and identifies the register; returns the driver code.
int Connect(TNordaVell& driver, int port);
// The same for a device path.
int ConnectPath(TNordaVell& driver, const std::string& path);
// Takes the register out of its online state and closes the port; returns 0.
int Disconnect(TNordaVell& driver);

// Asks the device at `path` for its identity on a port of its own (the connected one stays as
// it is); the driver code, 0 when a register answered.
int ProbeDevice(TNordaVell& driver, const std::string& path, DeviceIdentity* identity);

}  // namespace vn
