// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "ports.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vn::cli {

namespace fs = std::filesystem;

namespace {

// Returns only the first line of the file, without its newline. A file that cannot be opened, or
// is empty, gives an empty string, and callers treat that as no value.
std::string ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The USB device above a tty in sysfs: the nearest parent directory with idVendor.
std::string UsbDescription(const std::string& tty_name) {
  std::error_code ec;
  // canonical resolves the device link to its real sysfs path, so each parent_path step climbs the
  // real device tree. A tty with no device link gets no description.
  fs::path dir = fs::canonical(fs::path("/sys/class/tty") / tty_name / "device", ec);
  if (ec) return {};
  // Climbs at most six levels and stops at the root, so a device with no idVendor above it ends
  // with an empty result.
  for (int depth = 0; depth < 6 && !dir.empty() && dir != dir.root_path(); ++depth, dir = dir.parent_path()) {
    if (!fs::exists(dir / "idVendor", ec)) continue;
    // The vendor and product IDs come first, joined by a colon. Then come manufacturer, product
    // and serial, and each of these is skipped when its file is empty or missing.
    std::string text = "USB " + ReadLine(dir / "idVendor") + ":" + ReadLine(dir / "idProduct");
    for (const char* name : {"manufacturer", "product"}) {
      const std::string value = ReadLine(dir / name);
      if (!value.empty()) text += " " + value;
    }
    const std::string serial = ReadLine(dir / "serial");
    if (!serial.empty()) text += ", серийный номер " + serial;
    return text;
  }
  return {};
}

// A /dev/ttyS<N> with no UART behind it (type 0) answers nothing; it is left out.
bool HasUart(const std::string& tty_name) {
  const std::string type = ReadLine(fs::path("/sys/class/tty") / tty_name / "type");
  // A missing or unreadable type file keeps the port, because empty counts as present. Only the
  // exact text "0" drops it.
  return type.empty() || type != "0";
}

}  // namespace

std::vector<SerialPort> ListSerialPorts() {
  std::vector<SerialPort> ports;
  std::error_code ec;
  std::vector<std::string> names;
  // If /dev cannot be read, the error code is set and the loop yields nothing, so the list may
  // come back empty.
  for (const auto& entry : fs::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    // rfind(prefix, 0) == 0 is a prefix test. Only ttyS names pay for the sysfs read in HasUart.
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0 || (name.rfind("ttyS", 0) == 0 && HasUart(name)))
      names.push_back(name);
  }
  // Shorter names come first across all prefixes too: ttyS9 (5 chars) precedes ttyACM0 (7), and
  // ttyACM0 precedes ttyUSB0 by plain comparison.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;  // ttyS2 before ttyS10
  });
  for (const auto& name : names) ports.push_back({"/dev/" + name, "", UsbDescription(name)});

  // An unset or empty variable skips the link directory. Its entries are appended after the /dev
  // devices and sorted only among themselves by plain string order, so COM10 comes before COM2.
  if (const char* dir = std::getenv("VELLNORDA_PORTS"); dir && *dir) {
    std::vector<SerialPort> linked;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      SerialPort port{entry.path().string(), "", ""};
      // An entry that is not a link keeps an empty target and an empty usb.
      if (entry.is_symlink(ec)) {
        // canonical follows the whole chain of links. When it fails, read_symlink gives the link's
        // literal text instead, so a dangling link still shows where it points.
        port.target = fs::canonical(entry.path(), ec).string();
        if (ec) port.target = fs::read_symlink(entry.path(), ec).string();
        const std::string target_name = fs::path(port.target).filename().string();
        // Only targets under /dev/tty get a USB lookup, and the last path component is used as the
        // sysfs tty name.
        if (port.target.rfind("/dev/tty", 0) == 0) port.usb = UsbDescription(target_name);
      }
      linked.push_back(port);
    }
    std::sort(linked.begin(), linked.end(), [](const SerialPort& a, const SerialPort& b) { return a.path < b.path; });
    ports.insert(ports.end(), linked.begin(), linked.end());
  }
  return ports;
}

PortState ExaminePort(const std::string& path) {
  struct stat st {};
  // A stat failure with EACCES means a directory on the path cannot be searched. Any other stat
  // error, ENOENT included, is reported as missing.
  if (stat(path.c_str(), &st) != 0) return errno == EACCES ? PortState::kDenied : PortState::kMissing;
  // Opens read-write, as the driver does. O_NOCTTY keeps the port from becoming the controlling
  // terminal, and O_NONBLOCK keeps open from waiting on modem lines.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return PortState::kDenied;
    if (errno == EBUSY) return PortState::kBusy;  // another program set exclusive use
    // Every open error other than permission or EBUSY is reported as missing.
    return PortState::kMissing;
  }
  PortState state = PortState::kOpens;
  termios t{};
  // The lock is tried before tcgetattr, so a locked device is reported busy without checking
  // whether it is a terminal. A tcgetattr failure means the descriptor is not a terminal.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    state = PortState::kBusy;  // another program holds the port's lock
  else if (tcgetattr(fd, &t) != 0)
    state = PortState::kNotSerial;
  ::close(fd);
  // The descriptor is closed on every path after a successful open, which also drops any lock just
  // taken.
  return state;
}

// kOpens reaches the final return through the break, so it gets an empty string.
std::string PortStateText(PortState state, const std::string& path) {
  switch (state) {
    case PortState::kMissing:
      return "устройства " + path +
             " нет. Проверьте кабель и питание ККМ и номер порта; какие порты есть: vellnorda ports";
    case PortState::kDenied: {
      struct stat st {};
      std::string owner = "dialout";
      // The group defaults to dialout. The device's own group replaces it only when stat works,
      // the gid is not 0, and getgrgid finds a name; a node in group uucp gives usermod -aG uucp.
      if (stat(path.c_str(), &st) == 0 && st.st_gid != 0)
        if (const group* g = getgrgid(st.st_gid)) owner = g->gr_name;
      return "нет прав на " + path + ". Добавьте пользователя в группу " + owner + ": sudo usermod -aG " + owner +
             " $USER, затем войдите в систему заново";
    }
    case PortState::kBusy:
      return path +
             " занят другой программой (кассовая программа, служба vellnorda-gateway, другой vellnorda). Закройте "
             "её или остановите службу (sudo systemctl stop vellnorda-gateway); кто держит порт: fuser -v " +
             path;
    case PortState::kNotSerial:
      return path + " — не последовательный порт. Укажите порт ККМ; какие порты есть: vellnorda ports";
    case PortState::kOpens:
      break;
  }
  return {};
}

// COM numbers start at 1, so COM1 maps to /dev/ttyS0. With VELLNORDA_PORTS=/opt/p, COM3 maps to
// /opt/p/COM3.
std::string ComPortPath(int com) {
  const std::string com_name = "COM" + std::to_string(com);
  if (const char* dir = std::getenv("VELLNORDA_PORTS")) {
    struct stat st {};
    // A set variable counts only when it is non-empty and stat shows a directory. Otherwise the
    // ttyS fallback is used.
    if (*dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string path = dir;
      // A separator is added only when missing, so /opt/p and /opt/p/ give the same path.
      if (path.back() != '/') path += '/';
      return path + com_name;
    }
  }
  return "/dev/ttyS" + std::to_string(com - 1);
}

// Makes the same choice as ComPortPath, so the two must change together. It also names the branch
// taken: unset variable, a value that is not a directory (empty included), or the directory used.
std::string DescribeComPort(int com) {
  const std::string com_name = "COM" + std::to_string(com);
  const char* dir = std::getenv("VELLNORDA_PORTS");
  std::string why;
  if (!dir) {
    why = "VELLNORDA_PORTS не задана";
  } else {
    struct stat st {};
    if (*dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string path = dir;
      if (path.back() != '/') path += '/';
      return com_name + " → " + path + com_name + " (VELLNORDA_PORTS=" + dir + ")";
    }
    why = std::string("VELLNORDA_PORTS=") + dir + " — не каталог";
  }
  return com_name + " → /dev/ttyS" + std::to_string(com - 1) + " (" + why + ")";
}

}  // namespace vn::cli
