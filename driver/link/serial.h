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

  // Opens the device (error 0) or leaves the port closed (error 2).
  bool Open(const std::string& path);
  // 0, or 3 for a rate the register line does not use (nothing changes then).
  int SetBaudRate(int rate);
  std::size_t ReadAvailable(std::size_t max, uint8_t* buffer);
  bool WaitOutputEmpty(uint32_t budget_ms);
  // Closes the port on purpose: it is not reopened by itself.
  void Close();
  bool IsOpen() const { return device_ != nullptr; }
  // The device went away (unplugged, hung up) while the port was open; a port closed on
  // purpose is not gone.
  bool Gone();
  // Opens a gone device again at the path it had, with the same line speed; true when the port
  // is open and alive afterwards. Called only at the entry of an export, never inside a running
  // operation: a register that came back mid-operation may have lost what the operation sent.
  bool Reopen();

  int error() const { return error_; }
  bool busy() const { return busy_; }  // the last open failed because another program holds the port
  const std::string& device_path() const { return device_path_; }
  int baud_rate() const { return baud_rate_; }
  platform::SerialDevice* device() { return device_.get(); }

 private:
  int error_ = kNoError;
  bool busy_ = false;
  std::string device_path_;
  int baud_rate_ = 0;
  bool lost_ = false;  // the device went away while open; the next exchange tries to reopen it
  std::unique_ptr<platform::SerialDevice> device_;
};

// Opens port `number` ("COM<number>") at `speed`; 1 when open.
int OpenPort(Serial* port, int number, int speed);
// The same for a device path.
int OpenPortPath(Serial* port, const std::string& path, int speed);

}  // namespace vn
