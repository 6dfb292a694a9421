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

// Where ConnectKKM(com) opens and why: "COM1 → /dev/ttyS0 (VELLNORDA_PORTS не задана)".
// The driver's rule: $VELLNORDA_PORTS/COM<N> when that variable names a directory, else /dev/ttyS<N-1>.
std::string DescribeComPort(int com);

}  // namespace vn::cli
