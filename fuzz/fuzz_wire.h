// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The simulated wire of the fuzz targets: the register's side of the line is the fuzz input.
// Each host packet is answered by the next segment of the input:
//   control byte: bit 0 frame the bytes as a packet (length and checksum computed),
//                 bit 1 the line drops after them, bits 2..7 the delay in 10 ms steps;
//   length byte n; then n bytes (reply code and data when framed, raw bytes otherwise).
// When the input is used up the register stays silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/link/link.h"
#include "driver/platform/platform.h"
#include "driver/platform/sim/sim.h"

namespace vn::fuzz {

class InputReader {
 public:
  InputReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::vector<uint8_t> Bytes(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
  }
  double Double() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(Byte()) << (8 * i);
    double d;
    static_assert(sizeof d == sizeof bits);
    __builtin_memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::string Text() {
    const std::vector<uint8_t> b = Bytes(Byte());
    return std::string(b.begin(), b.end());
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class FuzzPeer : public sim::Peer {
 public:
  explicit FuzzPeer(InputReader& in) : in_(in) {}
  std::vector<sim::Chunk> OnHostBytes(const uint8_t*, std::size_t, uint64_t now_us) override {
    if (in_.empty()) return {};
    const uint8_t control = in_.Byte();
    std::vector<uint8_t> bytes = in_.Bytes(in_.Byte());
    if (control & 1) {
      std::vector<uint8_t> packet = {link::kStart, uint8_t(bytes.size() + 2), 0};
      packet.insert(packet.end(), bytes.begin(), bytes.end());
      packet.push_back(link::Checksum(packet.data(), packet.size()));
      bytes = std::move(packet);
    }
    sim::Chunk c;
    c.at_us = now_us + uint64_t(control >> 2) * 10'000;
    c.bytes = std::move(bytes);
    c.hangup = (control & 2) != 0;
    return {std::move(c)};
  }

 private:
  InputReader& in_;
};

// Entries of the protocol log go nowhere.
class NoFiles : public platform::Files {
 public:
  bool Append(const std::string&, const std::string&) override { return true; }
};

// A simulated machine with the fuzz peer on COM1 and a link state opened on it.
struct Bench {
  explicit Bench(InputReader& in) : peer(in) {
    platform = {&sim.clock, &sim.ports, &files, &sim.pump, platform::Native().dialog};
    platform::Install(&platform);
    sim.ports.Attach("COM1", &peer);
    OpenPortPath(link.Port.get(), "COM1", 115200);
  }
  ~Bench() { platform::Install(nullptr); }
  sim::SimPlatform sim;
  NoFiles files;
  platform::Platform platform{};
  FuzzPeer peer;
  LinkState link;
};

}  // namespace vn::fuzz
