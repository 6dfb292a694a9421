// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Connect and disconnect: open the port, identify the register, compare its clock.
#include "driver/operations/connection.h"

#include <string>

#include "driver/commands/identity.h"
#include "driver/core/codes.h"
#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/log.h"
#include "driver/operations/document_record.h"
#include "cp1251.h"

namespace vn {

namespace {
constexpr int kLineSpeed = 115200;
constexpr int kMaxClockDifferenceMin = 5;
constexpr int kProbeAttempts = 2;
using code::kClockMismatch;
using code::kPortError;
using code::kUnsupported;

// "…: порт /dev/ttyUSB0 используется другой программой": busy, missing, no permission or
// refusing the line settings are told apart, so an operator knows what to fix.
std::string PortFailureText(const Serial& port, const std::string& path) {
  return std::string(LinkErrorText(link_code::kNoPort)) + ": " + "порт "_cp.str() + path + port.OpenFailureText();
}

std::string DateTime(const ClockReading& c, bool seconds) {
  std::string s = std::to_string(c.year) + "." + std::to_string(c.month) + "." + std::to_string(c.day) + " " +
                  std::to_string(c.hour) + ":" + std::to_string(c.minute);
  if (seconds) s += ":" + std::to_string(c.second);
  return s;
}

// Identifies the register on the opened port and compares its clock with this computer's.
int ConnectOpened(TNordaVell& driver, bool opened, const std::string& path) {
  LinkState& link = driver.link;
  DeviceIdentity& identity = driver.identity;
  link.Retries = 0;
  if (!opened) {
    // Opening sets no link code; the text names the port and why it failed.
    SetError(driver, kPortError, PortFailureText(*link.Port, path));
    return 1;
  }
  if (!ReadDeviceIdentity(&identity, link))
    return ReportLinkFailure(driver, "Установка связи с ККМ: ошибка при получении информации о версии ККМ"_cp);
  WriteLog(driver, "Установка связи с ККМ - информация о версии ККМ: ККМ: "_cp.str() + identity.name +
                       ", версия "_cp.str() + identity.v);
  if (identity.name == "НОРДА-02М"_cp.view()) {
    link.Model = model::k02M;
    return SetError(driver, kUnsupported, "Требуется KKM Норда-02МK"_cp);
  }
  if (identity.name != "НОРДА-02МК"_cp.view()) return SetError(driver, kUnsupported, "Установка связи с ККМ"_cp);
  link.Model = model::k02MK;

  ClockReading kkm;
  if (!ReadClock(link, &kkm))
    return ReportLinkFailure(driver, "Установка связи с ККМ: ошибка при получении времени ККМ"_cp);
  WriteLog(driver, "Установка связи с ККМ - время ККМ: "_cp.str() + DateTime(kkm, true));

  const platform::LocalTime pc = platform::Current().clock->Now();
  if (kkm.year != pc.year || kkm.month != pc.month)
    return SetError(driver, kClockMismatch, "Время на ККМ: "_cp.str() + DateTime(kkm, false));
  const int m_kkm = kkm.day * 1440 + kkm.hour * 60 + kkm.minute;
  const int m_pc = pc.day * 1440 + pc.hour * 60 + pc.minute;
  const int d = m_kkm - m_pc;
  if (d < -kMaxClockDifferenceMin || d > kMaxClockDifferenceMin)
    return SetError(driver, kClockMismatch,
                    "Установка связи с ККМ: разница времени между ККМ и ПК больше 5 мин (время на ККМ: "_cp.str() +
                        DateTime(kkm, false) + ")");
  WriteLog(driver, "Установка связи с ККМ успешна завершена"_cp);
  return SetError(driver, 0, {});
}
}  // namespace

int Connect(TNordaVell& driver, int port) {
  const std::string path = platform::Current().ports->PortPath(port & 0xFF);
  return ConnectPath(driver, path);
}

int ConnectPath(TNordaVell& driver, const std::string& path) {
  LinkState& link = driver.link;
  WriteLog(driver, "Установка связи с ККМ НОРДА-02М (версия библиотеки "_cp.str() + LibraryVersion() + ")\n");
  SetError(driver, 0, {});
  link.Port->Close();
  link.BaudRate = kLineSpeed;
  link.Address = 0;
  const bool opened = OpenPortPath(link.Port.get(), path, kLineSpeed) != 0;
  const int code = ConnectOpened(driver, opened, path);
  // A record left by an earlier attempt on this register (this process or one that ended) is
  // read and settled now, while nothing else is asked.
  if (code == 0) {
    DocumentRecord::Of(driver).AtEntry(driver, false);
    SetError(driver, 0, {});
  }
  return code;
}

int Disconnect(TNordaVell& driver) {
  // An armed wait would poll a closed port on every tick of the host's loop.
  if (driver.timer) driver.timer->Stop();
  LinkState& link = driver.link;
  // A document whose outcome is not known is asked about once more; still unknown when the port
  // closes, the register is let go: another program may use it meanwhile.
  DocumentRecord::Of(driver).LetGo(driver);
  if (!Exchange(link, cmd::kResetState, nullptr, 0, link::kDefaultAttempts, nullptr, 0, link::kDefaultWaitMs))
    WriteLog(driver, "Disconnect: Error при отмене online состояни ККМ ("_cp.str() + LinkErrorSummary(link) + ")\n");
  link.Port->Close();
  SetError(driver, 0, {});
  return 0;
}

int ProbeDevice(TNordaVell& driver, const std::string& path, DeviceIdentity* identity) {
  SetError(driver, 0, {});
  LinkState probe;
  if (!OpenPortPath(probe.Port.get(), path, kLineSpeed)) {
    return SetError(driver, kPortError, PortFailureText(*probe.Port, path));
  }
  if (!ReadDeviceIdentity(identity, probe, kProbeAttempts)) {
    const int code = DriverCodeForLink(probe.LinkErrorCode);
    return SetError(driver, code, "порт "_cp.str() + path + ": " + LinkErrorSummary(probe));
  }
  return SetError(driver, 0, {});
}

}  // namespace vn
