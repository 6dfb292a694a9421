// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The register on the simulated wire: the driver's simulated serial port talks to a Model,
// and the model's clock follows the simulated clock.
#pragma once

#include <string>

#include "driver/platform/sim/sim.h"
#include "emulator/model.h"

namespace vn::emu {

// The register's replies as chunks of the simulated wire.
std::vector<sim::Chunk> OnWire(std::vector<Chunk> chunks);

class InProcessRegister : public sim::Peer {
 public:
  explicit InProcessRegister(Settings s = {}) : model_(std::move(s)) {}
  std::vector<sim::Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) override {
    return OnWire(model_.Receive(data, size, now_us));
  }
  Model& model() { return model_; }
  const Model& model() const { return model_; }

  // Attaches the register at `path` ("COM3") of the simulated ports and sets its clock to
  // the simulated local time.
  void Attach(sim::SimPlatform& platform, const std::string& path);
  // Same, by port number (the path SimPorts::PortPath gives).
  void AttachPort(sim::SimPlatform& platform, int number);
  // Only wires the model clock to `clock`.
  void UseClock(sim::SimClock& clock);

 private:
  Model model_;
};

}  // namespace vn::emu
