// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The link as it waited before the readiness wait: "sleep 10 ms, look at the queue" loops.
// Benchmark-only: installed as a platform whose serial ports wrap the native ones, so the
// same driver build runs both designs side by side in one process.
#pragma once

#include <memory>
#include <string>

#include "driver/platform/platform.h"

namespace vn::bench {

class FixedStepPorts : public platform::Ports {
 public:
  explicit FixedStepPorts(platform::Platform& native) : native_(native) {}
  std::string PortPath(int number) override { return native_.ports->PortPath(number); }
  std::unique_ptr<platform::SerialDevice> Open(const std::string& path, platform::OpenResult* result) override;

 private:
  platform::Platform& native_;
};

// The native platform with fixed-step ports; Install(&platform) switches to it.
struct FixedStepPlatform {
  FixedStepPlatform();
  FixedStepPorts ports;
  platform::Platform platform;
};

}  // namespace vn::bench
