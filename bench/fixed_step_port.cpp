// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "bench/fixed_step_port.h"

#include <algorithm>

namespace vn::bench {

namespace {

// Length of every sleep in the wait loops below, so a wait always advances in 10 ms steps.
constexpr uint32_t kStepMs = 10;

// Wraps a native serial device and forwards every call unchanged except WaitQueued, which polls
// the queue between fixed sleeps on the platform clock instead of using the inner device's own
// wait.
class FixedStepSerial : public platform::SerialDevice {
 public:
  FixedStepSerial(std::unique_ptr<platform::SerialDevice> inner, platform::Clock& clock)
      : inner_(std::move(inner)), clock_(clock) {}
  bool SetLineSpeed(int baud) override { return inner_->SetLineSpeed(baud); }
  void SetQueueSizes(std::size_t in, std::size_t out) override { inner_->SetQueueSizes(in, out); }
  void PurgeInput() override { inner_->PurgeInput(); }
  int Queued() override { return inner_->Queued(); }
  std::size_t Read(uint8_t* buffer, std::size_t max) override { return inner_->Read(buffer, max); }
  bool Write(const uint8_t* data, std::size_t size) override { return inner_->Write(data, size); }
  bool WaitOutputEmpty(uint32_t budget_ms) override { return inner_->WaitOutputEmpty(budget_ms); }
  void RestoreSettings() override { inner_->RestoreSettings(); }
  bool Alive() override { return inner_->Alive(); }

  // The first byte: sleep a step, then look; the rest: look, then sleep a step.
  uint32_t WaitQueued(std::size_t count, uint32_t budget_ms) override {
    // spent counts sleeps, not measured time: with a budget of 25 on the first-byte path, it
    // reaches 30 after three steps, and the min below reports 25.
    uint32_t spent = 0;
    auto ready = [&] {
      const int q = inner_->Queued();
      // A negative Queued counts as ready, so an error ends the wait at once instead of sleeping
      // out the budget.
      return q < 0 || std::size_t(q) >= count;
    };
    if (count == 1) {
      while (spent < budget_ms) {
        clock_.SleepMs(kStepMs);
        spent += kStepMs;
        if (ready()) break;
      }
    } else {
      while (spent < budget_ms && !ready()) {
        spent += kStepMs;
        clock_.SleepMs(kStepMs);
      }
    }
    return std::min(spent, budget_ms);
  }

 private:
  std::unique_ptr<platform::SerialDevice> inner_;
  platform::Clock& clock_;
};

}  // namespace

// Opens through the native ports with the same result pointer; a failed open returns null
// unwrapped.
std::unique_ptr<platform::SerialDevice> FixedStepPorts::Open(const std::string& path, platform::OpenResult* result) {
  auto inner = native_.ports->Open(path, result);
  if (!inner) return nullptr;
  return std::make_unique<FixedStepSerial>(std::move(inner), *native_.clock);
}

// ports keeps a reference to the native platform for opening, while platform is a copy of it whose
// ports pointer is redirected to the wrapper, so the clock and the rest stay native; ports is
// declared first and so is built first.
FixedStepPlatform::FixedStepPlatform() : ports(platform::Native()), platform(platform::Native()) {
  platform.ports = &ports;
}

}  // namespace vn::bench
