// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The serial devices of this machine, for `vellnorda ports`, and where a COM number leads.
#pragma once

#include <string>
#include <vector>

namespace vn::cli {

struct SerialPort {
  std::string path;    // as found: /dev/ttyUSB0, $VELLNORDA_PORTS/COM1
  std::string target;  // where a link leads, empty when it is no link
  std::string usb;     // "USB 0403:6001 FTDI FT232R USB UART, серийный номер A12345", empty when not USB
};

// /dev/ttyUSB*, /dev/ttyACM*, the /dev/ttyS* that have a UART behind them, and every entry of
// $VELLNORDA_PORTS; sorted, each device once per name.
std::vector<SerialPort> ListSerialPorts();

// Why a device cannot be opened for a register, as the driver opens it (read-write, an exclusive
// lock): looked at after the driver failed, to tell the operator which of them it was. The device
// is opened for a moment and closed again; nothing is written to it.
enum class PortState { kOpens, kMissing, kDenied, kBusy, kNotSerial };
PortState ExaminePort(const std::string& path);
// The operator's text for a state other than kOpens, with the next step.
std::string PortStateText(PortState state, const std::string& path);

// The device ConnectKKM(com) opens: $VELLNORDA_PORTS/COM<N> or /dev/ttyS<N-1>.
std::string ComPortPath(int com);

// Where ConnectKKM(com) opens and why: "COM1 → /dev/ttyS0 (VELLNORDA_PORTS не задана)".
// The driver's rule: $VELLNORDA_PORTS/COM<N> when that variable names a directory, else /dev/ttyS<N-1>.
std::string DescribeComPort(int com);

}  // namespace vn::cli
