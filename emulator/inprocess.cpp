// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "emulator/inprocess.h"

namespace vn::emu {

std::vector<sim::Chunk> OnWire(std::vector<Chunk> chunks) {
  std::vector<sim::Chunk> out;
  out.reserve(chunks.size());
  for (Chunk& c : chunks) out.push_back({c.at_us, std::move(c.bytes), c.hangup});
  return out;
}

void InProcessRegister::UseClock(sim::SimClock& clock) {
  // The simulated clock only moves forward while the driver waits; a reply computed for a
  // moment ahead of it shows the local time of that moment.
  model_.SetClock([&clock](uint64_t now_us) {
    platform::LocalTime t = clock.Now();
    LocalTime lt{t.year, t.month, t.day, t.hour, t.minute, t.second};
    const uint64_t ahead_s = now_us > clock.NowUs() ? (now_us - clock.NowUs()) / 1'000'000 : 0;
    lt.second += int(ahead_s);
    return lt;
  });
}

void InProcessRegister::Attach(sim::SimPlatform& platform, const std::string& path) {
  UseClock(platform.clock);
  platform.ports.Attach(path, this);
}

void InProcessRegister::AttachPort(sim::SimPlatform& platform, int number) {
  Attach(platform, platform.ports.PortPath(number));
}

}  // namespace vn::emu
