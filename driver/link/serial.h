// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The port object: opens a serial device exclusively and sets the register's line parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/platform/platform.h"

namespace vn {

class Serial {
 public:
  static constexpr int kNoError = 0;
  static constexpr int kOpenFailed = 2;
  static constexpr int kBadSpeed = 3;
  static constexpr std::size_t kInputQueue = 1024;
  static constexpr std::size_t kOutputQueue = 2048;
  static constexpr int kOpenSpeed = 9600;

  Serial() = default;
  virtual ~Serial();
  Serial(const Serial&) = delete;
  Serial& operator=(const Serial&) = delete;

  // Opens the device (error 0) or leaves the port closed (error 2): a device that does not take
  // the line settings is not used. Asks a USB-serial adapter for low latency where it has it.
  bool Open(const std::string& path);
  // 0, or 3 for a rate the register line does not use or the device does not take.
  int SetBaudRate(int rate);
  std::size_t ReadAvailable(std::size_t max, uint8_t* buffer);
  bool WaitOutputEmpty(uint32_t budget_ms);
  // Closes the port on purpose: it is not reopened by itself. Low latency goes back as it was.
  void Close();
  // False once the port was closed, and in the child of a fork (the port is the parent's).
  bool IsOpen() const { return device_ != nullptr && !device_->Detached(); }
  // The device went away (unplugged, hung up) while the port was open; a port closed on
  // purpose is not gone, nor is one a fork's child left to its parent (closed for the child).
  bool Gone();
  // Opens a gone device again at the path it had, with the same line speed; true when the port
  // is open and alive afterwards. Called only at the entry of an export, never inside a running
  // operation: a register that came back mid-operation may have lost what the operation sent.
  bool Reopen();

  int error() const { return error_; }
  bool busy() const { return open_result_ == platform::OpenResult::kBusy; }  // another program holds it
  platform::OpenResult open_result() const { return open_result_; }
  // Why the last open failed, as the end of a sentence that begins with the port's path
  // (" используется другой программой").
  std::string OpenFailureText() const;
  const std::string& device_path() const { return device_path_; }
  int baud_rate() const { return baud_rate_; }
  platform::SerialDevice* device() { return device_.get(); }

 private:
  int error_ = kNoError;
  platform::OpenResult open_result_ = platform::OpenResult::kOk;
  bool restore_low_latency_ = false;  // low latency was off before this open turned it on
  std::string device_path_;
  int baud_rate_ = 0;
  int baud_rate_request_ = 0;  // the last rate asked for, for the failure text
  bool lost_ = false;          // the device went away while open; the next exchange tries to reopen it
  std::unique_ptr<platform::SerialDevice> device_;
};

// Opens port `number` ("COM<number>") at `speed`; 1 when open, 0 when the port cannot be opened
// or does not take the speed (it is closed again then).
int OpenPort(Serial* port, int number, int speed);
// The same for a device path.
int OpenPortPath(Serial* port, const std::string& path, int speed);

}  // namespace vn
