// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The simulated platform: a virtual clock that advances only when the driver sleeps or waits,
// and an in-process wire from the driver's serial port to a peer (the register model).
// A test of "10 attempts of 1000 ms" runs in microseconds and checks the virtual time spent.
#pragma once

#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/platform/platform.h"
#include "driver/platform/timer_queue.h"

namespace vn::sim {

// Bytes the peer sends; `at_us` is the virtual moment the last of them is queued at the host.
struct Chunk {
  uint64_t at_us = 0;
  std::vector<uint8_t> bytes;
  bool hangup = false;  // the line drops at `at_us` (after these bytes)
};

// The far end of the wire.
class Peer {
 public:
  virtual ~Peer() = default;
  // The host wrote `size` bytes at virtual time `now_us`; returns what the peer answers.
  virtual std::vector<Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) = 0;
};

class SimClock : public platform::Clock {
 public:
  SimClock();
  platform::LocalTime Now() override;
  uint64_t TickMs() override { return now_us_ / 1000; }
  uint64_t TickUs() override { return now_us_; }
  void SleepMs(uint32_t ms) override { Advance(uint64_t{ms} * 1000); }

  uint64_t NowUs() const { return now_us_; }
  void Advance(uint64_t us);
  // Sets the local date and time the clock shows now.
  void SetLocalTime(const platform::LocalTime& t);
  // Called whenever virtual time moves (timers of the simulated message pump hook in here).
  std::function<void(uint64_t now_us)> on_advance;

 private:
  uint64_t now_us_ = 1'000'000'000;  // an arbitrary start, far from zero
  int64_t epoch_offset_s_ = 0;       // local seconds since 1970 at now_us_ == 0
};

class SimPorts;

class SimSerial : public platform::SerialDevice {
 public:
  SimSerial(SimPorts& ports, std::string path, Peer* peer);
  ~SimSerial() override;
  bool SetLineSpeed(int baud) override;
  void SetQueueSizes(std::size_t, std::size_t) override {}
  void PurgeInput() override;
  int Queued() override;
  std::size_t Read(uint8_t* buffer, std::size_t max) override;
  bool Write(const uint8_t* data, std::size_t size) override;
  bool WaitOutputEmpty(uint32_t) override { return true; }
  uint32_t WaitQueued(std::size_t count, uint32_t budget_ms) override;
  void RestoreSettings() override { restored_ = true; }
  bool Alive() override;
  LowLatency GetLowLatency() override;
  bool SetLowLatency(bool on) override;

  int line_speed() const { return line_speed_; }
  bool restored() const { return restored_; }

 private:
  void Arrive();  // moves chunks whose time has come into the input queue
  SimPorts& ports_;
  std::string path_;
  Peer* peer_;
  std::deque<Chunk> in_flight_;
  std::deque<uint8_t> queued_;
  bool gone_ = false;
  int line_speed_ = 9600;
  bool restored_ = false;
};

// Named ports of the simulated machine; each can have a peer attached.
class SimPorts : public platform::Ports {
 public:
  explicit SimPorts(SimClock& clock) : clock_(clock) {}
  std::string PortPath(int number) override { return "COM" + std::to_string(number); }
  std::unique_ptr<platform::SerialDevice> Open(const std::string& path, platform::OpenResult* result) override;

  void Attach(const std::string& path, Peer* peer) { peers_[path] = peer; }
  void Detach(const std::string& path) { peers_.erase(path); }
  SimClock& clock() { return clock_; }

  // Every byte the host wrote, with its virtual time, for assertions.
  struct Written {
    uint64_t at_us;
    std::vector<uint8_t> bytes;
  };
  std::vector<Written> written;
  SimSerial* open_device = nullptr;  // the last device opened and still open
  bool refuse_writes = false;        // every write fails, as on a port whose driver reports an error
  std::map<std::string, int> open_count;
  // The serial driver's low-latency flag of a port; a port not listed has no such setting.
  // It belongs to the device, so it outlives every open.
  std::map<std::string, platform::SerialDevice::LowLatency> low_latency;
  // A line speed the device does not take (0: it takes every rate).
  int refused_speed = 0;

 private:
  SimClock& clock_;
  std::map<std::string, Peer*> peers_;
};

// A whole simulated platform, installed for the lifetime of the object.
class SimPlatform {
 public:
  SimPlatform();
  ~SimPlatform();
  SimClock clock;
  SimPorts ports{clock};
  platform::TimerQueue pump{clock};
  platform::Platform platform{};
};

}  // namespace vn::sim
