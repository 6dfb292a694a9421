// What the driver needs from the operating system, one small interface per concern.
// The POSIX and Win32 builds provide the real implementations; tests install the simulated one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vn::platform {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  virtual uint64_t TickMs() = 0;  // monotonic millisecond counter
  virtual void SleepMs(uint32_t ms) = 0;
};

// One open serial device. Reads never block: they take what is queued.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Accepts the standard rates; false when the device refuses the rate.
  virtual bool SetLineSpeed(int baud) = 0;
  virtual void SetQueueSizes(std::size_t input, std::size_t output) = 0;
  virtual void PurgeInput() = 0;
  // Bytes queued for reading; -1 when the device is gone.
  virtual int Queued() = 0;
  virtual std::size_t Read(uint8_t* buffer, std::size_t max) = 0;
  virtual bool Write(const uint8_t* data, std::size_t size) = 0;
  // True when the output queue drained within the budget.
  virtual bool WaitOutputEmpty(uint32_t budget_ms) = 0;
  // Waits until at least `count` bytes are queued or `budget_ms` is spent; returns the
  // milliseconds spent (never more than the budget). Returns early when the device is gone.
  virtual uint32_t WaitQueued(std::size_t count, uint32_t budget_ms) = 0;
  // Writes back the settings the device had when it was opened.
  virtual void RestoreSettings() = 0;
  // False once the device has gone away (unplugged, hung up).
  virtual bool Alive() = 0;
};

enum class OpenResult { kOk, kMissing, kBusy };

class Ports {
 public:
  virtual ~Ports() = default;
  // The device path of port number n (0..255).
  virtual std::string PortPath(int number) = 0;
  virtual std::unique_ptr<SerialDevice> Open(const std::string& path, OpenResult* result) = 0;
};

// Appends one whole entry to a file in one write; false when the file cannot be opened.
class Files {
 public:
  virtual ~Files() = default;
  virtual bool Append(const std::string& path, const std::string& bytes) = 0;
};

struct Platform {
  Clock* clock;
  Ports* ports;
  Files* files;
};

// The platform the driver uses; the native one unless a test installed another.
Platform& Current();
void Install(const Platform* platform);  // nullptr restores the native platform
Platform& Native();

// "%d.%d.%d.%d" of this library's own version; empty when it cannot be read.
std::string OwnVersion();

}  // namespace vn::platform
