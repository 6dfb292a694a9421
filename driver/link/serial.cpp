// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/link/serial.h"

#include "cp1251.h"

namespace vn {

namespace {
// Accepts only the listed standard rates from 110 to 115200; any other value, such as 14400, is
// refused before the device is asked.
bool SupportedRate(int rate) {
  switch (rate) {
    case 110:
    case 300:
    case 600:
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
      return true;
    default:
      return false;
  }
}
}  // namespace

// The device's saved settings are put back first; Close then turns low latency off again if this
// port turned it on.
Serial::~Serial() {
  if (device_) device_->RestoreSettings();
  Close();
}

bool Serial::Open(const std::string& path) {
  platform::OpenResult result{};
  auto device = platform::Current().ports->Open(path, &result);
  // A device that opens but will not take 9600 is put back and dropped, and the failure is
  // reported as kRefused so that OpenFailureText names the line settings.
  if (device && !device->SetLineSpeed(kOpenSpeed)) {
    device->RestoreSettings();
    device.reset();
    result = platform::OpenResult::kRefused;
  }
  // The platform's reason is kept only when the open failed; a successful open records kOk.
  open_result_ = device ? platform::OpenResult::kOk : result;
  if (!device) {
    error_ = kOpenFailed;
    return false;
  }
  device_ = std::move(device);
  device_path_ = path;
  error_ = kNoError;
  // Every open starts at kOpenSpeed; the caller's rate is applied afterwards through SetBaudRate.
  baud_rate_ = kOpenSpeed;
  device_->SetQueueSizes(kInputQueue, kOutputQueue);
  // A device without the setting (a pseudo-terminal, a plain UART) is used as it is.
  restore_low_latency_ =
      device_->GetLowLatency() == platform::SerialDevice::LowLatency::kOff && device_->SetLowLatency(true);
  return true;
}

int Serial::SetBaudRate(int rate) {
  baud_rate_request_ = rate;
  // The rate is checked before the device is touched; with no device, a supported rate is still
  // stored, and Reopen uses that stored rate.
  if (!SupportedRate(rate) || (device_ && !device_->SetLineSpeed(rate))) {
    error_ = kBadSpeed;
    return kBadSpeed;
  }
  baud_rate_ = rate;
  return kNoError;
}

std::string Serial::OpenFailureText() const {
  // A rejected speed is reported first, because SetBaudRate can fail after an open that left
  // open_result_ at kOk.
  if (error_ == kBadSpeed) return " не принимает скорость "_cp.str() + std::to_string(baud_rate_request_);
  switch (open_result_) {
    case platform::OpenResult::kBusy:
      return " используется другой программой"_cp.str();
    case platform::OpenResult::kDenied:
      return " недоступен: нет прав на чтение и запись"_cp.str();
    case platform::OpenResult::kRefused:
      return " не принимает настройки линии связи с ККМ"_cp.str();
    default:
      return " не существует"_cp.str();
  }
}

// Never waits: it reads at most `max` bytes of what is already queued, and 0 when the queue count
// is zero or negative.
std::size_t Serial::ReadAvailable(std::size_t max, uint8_t* buffer) {
  if (!device_) return 0;
  const int queued = device_->Queued();
  if (queued <= 0) return 0;
  return device_->Read(buffer, std::min<std::size_t>(max, std::size_t(queued)));
}

bool Serial::WaitOutputEmpty(uint32_t budget_ms) { return device_ && device_->WaitOutputEmpty(budget_ms); }

void Serial::Close() {
  if (device_ && restore_low_latency_) device_->SetLowLatency(false);
  restore_low_latency_ = false;
  device_.reset();
  lost_ = false;
}

// Close clears lost_, so a fork's child sees false; a dead device sets lost_, which stays set
// until Close or a successful Reopen.
bool Serial::Gone() {
  if (device_ && device_->Detached()) Close();  // a fork's child: the port is the parent's, closed here
  if (device_ && !device_->Alive()) {
    device_.reset();  // the dead descriptor and its lock go at once
    lost_ = true;
  }
  return lost_;
}

bool Serial::Reopen() {
  if (device_ && device_->Detached()) {
    Close();
    return false;
  }
  if (device_ && device_->Alive()) return true;
  // A port closed on purpose has no device and lost_ false, so it is not reopened.
  if (!device_ && !lost_) return false;
  device_.reset();  // releases the dead descriptor and its lock first
  lost_ = true;
  // The rate is saved here because Open resets baud_rate_ to 9600.
  const int rate = baud_rate_;
  if (device_path_.empty() || !Open(device_path_)) return false;
  if (SetBaudRate(rate) != kNoError) {
    Close();
    // Close cleared lost_; it is set again so that the next export tries the reopen once more.
    lost_ = true;
    return false;
  }
  lost_ = false;
  return true;
}

// Closing first releases any earlier device before the new path is opened.
int OpenPortPath(Serial* port, const std::string& path, int speed) {
  if (!port) return 0;
  port->Close();
  if (!port->Open(path)) return 0;
  if (port->SetBaudRate(speed) != Serial::kNoError) {
    port->Close();
    return 0;
  }
  return 1;
}

int OpenPort(Serial* port, int number, int speed) {
  if (!port) return 0;
  return OpenPortPath(port, platform::Current().ports->PortPath(number), speed);
}

}  // namespace vn
