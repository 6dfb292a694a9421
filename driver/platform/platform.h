// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// What the driver needs from the operating system, one small interface per concern.
// The POSIX and Win32 builds provide the real implementations; tests install the simulated one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  // Monotonic microseconds, for the packet trace's round-trip times.
  virtual uint64_t TickUs() { return TickMs() * 1000; }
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
  // The serial driver's low-latency mode: a USB-serial adapter hands over each byte at once
  // instead of after its latency timer (16 ms on FTDI). kUnsupported where there is no such mode
  // (a pseudo-terminal, a built-in UART driver without it, Windows).
  enum class LowLatency { kUnsupported, kOff, kOn };
  virtual LowLatency GetLowLatency() { return LowLatency::kUnsupported; }
  virtual bool SetLowLatency(bool) { return false; }
  // True once this process's copy of the device was closed because the process is the child
  // of a fork: the port belongs to the parent, and nothing here may touch it any more.
  virtual bool Detached() { return false; }
};

// Why an open failed: kMissing (no such device), kBusy (another program holds it), kDenied (no
// permission), kRefused (the device would not take the register's line settings).
enum class OpenResult { kOk, kMissing, kBusy, kDenied, kRefused };

class Ports {
 public:
  virtual ~Ports() = default;
  // The device path of port number n (0..255).
  virtual std::string PortPath(int number) = 0;
  virtual std::unique_ptr<SerialDevice> Open(const std::string& path, OpenResult* result) = 0;
};

// Files the driver appends to (the protocol log, the packet trace): regular files only, opened
// without following a symlink and without blocking on a FIFO or a device; a file the driver
// creates gets mode 0664, so other users of the machine can append to it too.
class Files {
 public:
  virtual ~Files() = default;
  // Appends one whole entry in one write; false when the file cannot be opened or is not a
  // regular file (the entry is dropped then).
  virtual bool Append(const std::string& path, const std::string& bytes) = 0;
  // The same file kept open for appending (mode "ab"); nullptr when it cannot be.
  virtual std::FILE* OpenAppend(const std::string&) { return nullptr; }

  // Small files the driver keeps whole (the document record). By default the operating system's:
  // - ReadWhole: the file's bytes; false when it is missing or not a regular file;
  // - ReplaceDurably: the bytes written to a temporary file beside `path`, flushed to the disk,
  //   renamed over `path`, and the rename itself made durable (POSIX: fsync of the directory;
  //   Windows: MoveFileEx with MOVEFILE_WRITE_THROUGH after FlushFileBuffers); on failure the
  //   old file stays as it was;
  // - Rename: `from` becomes `to` (replacing it);
  // - Remove: false when the file could not be removed (a missing file is removed).
  virtual bool ReadWhole(const std::string& path, std::string* bytes);
  virtual bool ReplaceDurably(const std::string& path, const std::string& bytes);
  virtual bool Rename(const std::string& from, const std::string& to);
  virtual bool Remove(const std::string& path);
  // The user's own state directory of the driver, with its separator at the end
  // ($XDG_STATE_HOME/vellnorda/ or ~/.local/state/vellnorda/; %LOCALAPPDATA%\VellNorda\), made
  // when missing if `create`; empty when there is none (or it is missing and not to be made).
  virtual std::string StateDirectory(bool create);
  // The program running in this process (the path of its executable) and the process id.
  virtual std::string ProgramPath();
  virtual long long ProcessId();
};

// The operating system's implementation of the Files defaults above (posix/ or win32/).
namespace native_files {
bool ReadWhole(const std::string& path, std::string* bytes);
bool ReplaceDurably(const std::string& path, const std::string& bytes);
bool Rename(const std::string& from, const std::string& to);
bool Remove(const std::string& path);
std::string StateDirectory(bool create);
std::string ProgramPath();
long long ProcessId();
}  // namespace native_files

// Thread timers and the message pump: one-shot timers armed on the calling thread and run
// only when that thread dispatches its messages.
using TimerProc = void (*)();

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Arms a one-shot timer for the calling thread; returns its identifier (never 0).
  virtual uint32_t ArmTimer(uint32_t ms, TimerProc proc) = 0;
  virtual void KillTimer(uint32_t id) = 0;
  // One pass of a message loop: removes and dispatches everything waiting for the calling
  // thread (due timers, the host's own messages); returns how many were dispatched.
  virtual int DispatchPending() = 0;
  // One pass of the driver's own message loop: the host's messages too, then DispatchPending.
  virtual int LoopPass() {
    if (host_pump) host_pump();
    return DispatchPending();
  }
  // The driver's own loop has ended: what it took from the thread's queue that belongs to the
  // host's loop (a quit message) is put back.
  virtual void LoopEnded() {}
  // Sleeps until something can be waiting for this thread, at most max_ms.
  virtual void WaitForMessages(uint32_t max_ms) = 0;
  // A descriptor readable while a timer of this process is due; -1 where there is none.
  virtual int EventFd() { return -1; }
  // POSIX hosts: called on every pass of the driver's own loop, so the host's windows stay alive.
  TimerProc host_pump = nullptr;
};

// The wait dialog shown while the operator is asked to confirm a check.
class WaitDialog {
 public:
  virtual ~WaitDialog() = default;
  // Shows the box (cp1251 texts); returns its handle, or nullptr when nothing is drawn.
  virtual void* Show(const char* caption, const char* text, const char* button) = 0;
  virtual void Hide(void* dialog) = 0;
  // POSIX hosts draw the box themselves; without a provider the wait runs headless.
  using ShowProc = void* (*)(const char* caption, const char* text, const char* button);
  using HideProc = void (*)(void* dialog);
  virtual void SetProvider(ShowProc, HideProc) {}
};

struct Platform {
  Clock* clock;
  Ports* ports;
  Files* files;
  MessagePump* pump;
  WaitDialog* dialog;
};

// The platform the driver uses; the native one unless a test installed another.
Platform& Current();
void Install(const Platform* platform);  // nullptr restores the native platform
Platform& Native();

// "%d.%d.%d.%d" of this library's own version; empty when it cannot be read.
std::string OwnVersion();

}  // namespace vn::platform
