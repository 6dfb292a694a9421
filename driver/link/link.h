// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The link state and the one request/reply exchange every register command goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/link/link_codes.h"
#include "driver/link/serial.h"

namespace vn {

struct LinkState {
  int Model = 0;  // model::kUnknown, model::k02M or model::k02MK
  int BaudRate = 115200;
  std::unique_ptr<Serial> Port = std::make_unique<Serial>();
  int Address = 0;
  int LinkErrorCode = 0;
  std::string LinkErrorText;
  uint32_t Retries = 0;  // attempts beyond the first of every exchange since connect
};

namespace model {
constexpr int kUnknown = 0;
constexpr int k02M = 1;   // НОРДА-02М
constexpr int k02MK = 2;  // НОРДА-02МК
}  // namespace model

namespace link {
constexpr uint8_t kStart = 0x02;
constexpr int kMinReplyLength = 3;
constexpr int kMaxReplyLength = 251;
constexpr std::size_t kMaxRequestData = 252;  // the length byte holds data + 3
constexpr std::size_t kMaxPacket = kMaxRequestData + 5;
constexpr int kDefaultWaitMs = 1000;
constexpr uint32_t kPauseBeforeExchangeMs = 5;
constexpr int kDefaultAttempts = 10;

// Complement of the 8-bit sum of the bytes.
[[nodiscard]] uint8_t Checksum(const uint8_t* bytes, std::size_t size);
// Writes the framed packet into `out` (at least data_length + 5 bytes); returns its size.
std::size_t BuildPacket(uint8_t address, uint8_t command, const uint8_t* data, std::size_t data_length, uint8_t* out);
}  // namespace link

// Sends one packet and waits for one valid reply, up to `attempts` times; copies the reply
// packet (at most reply_size bytes) into `reply`. 1 on success; otherwise link error 7 or 8.
// timeout_ms: the wait budget of one attempt; negative = 1000 ms, 0 = no waiting at all.
int Exchange(LinkState& link, uint8_t command, const uint8_t* data, std::size_t data_length, int attempts,
             uint8_t* reply, std::size_t reply_size, int timeout_ms);

// Stores the link error; 1 when code is 0.
int SetLinkError(LinkState& link, int code, std::string_view text);

}  // namespace vn
