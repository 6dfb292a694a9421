// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include <algorithm>
#include <cstring>

#include "driver/link/link.h"
#include "driver/link/trace.h"
#include "cp1251.h"

namespace vn {

namespace link {

uint8_t Checksum(const uint8_t* bytes, std::size_t size) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
  return static_cast<uint8_t>(~sum);
}

std::size_t BuildPacket(uint8_t address, uint8_t command, const uint8_t* data, std::size_t data_length, uint8_t* out) {
  out[0] = kStart;
  out[1] = static_cast<uint8_t>(data_length + 3);
  out[2] = address;
  out[3] = command;
  if (data && data_length) std::memcpy(out + 4, data, data_length);
  out[4 + data_length] = Checksum(out, 4 + data_length);
  return data_length + 5;
}

}  // namespace link

int SetLinkError(LinkState& link, int code, std::string_view text) {
  link.LinkErrorCode = code;
  link.LinkErrorText.assign(text);
  return code == 0 ? 1 : 0;
}

namespace {

// One attempt after the packet went out: wait for the reply within `budget_ms` and check it.
// A reply whose bytes arrive spread out is waited for within the same budget, never resent for.
// `got` counts the bytes read into `packet`, whole reply or not.
bool ReceiveReply(LinkState& link, uint32_t budget_ms, uint8_t* packet, std::size_t& got) {
  Serial& port = *link.Port;
  platform::SerialDevice* device = port.device();
  uint32_t left = budget_ms;
  auto wait_for = [&](std::size_t count) {
    if (left == 0) return;
    if (device && device->Alive()) {
      left -= std::min(left, device->WaitQueued(count, left));
    } else if (device) {
      left = 0;  // the device went away: nothing more will come, and nothing to wait for
    } else {
      // A closed port answers nothing: the attempt costs its budget, as on the line.
      platform::Current().clock->SleepMs(left);
      left = 0;
    }
  };

  wait_for(1);
  if (!port.IsOpen() || !device->Alive()) return false;
  wait_for(3);
  got = port.ReadAvailable(3, packet);
  if (got != 3) return false;
  const int length = packet[1];
  if (packet[0] != link::kStart || length < link::kMinReplyLength || length > link::kMaxReplyLength) return false;
  if (link.Address != 0 && packet[2] != static_cast<uint8_t>(link.Address)) return false;

  const std::size_t rest = std::size_t(length) - 1;  // command, data, checksum
  wait_for(rest);
  got += port.ReadAvailable(rest, packet + 3);
  if (got != 3 + rest) return false;
  return link::Checksum(packet, std::size_t(length) + 1) == packet[length + 1];
}

}  // namespace

int Exchange(LinkState& link, uint8_t command, const uint8_t* data, std::size_t data_length, int attempts,
             uint8_t* reply, std::size_t reply_size, int timeout_ms) {
  if (!link.Port) return SetLinkError(link, link_code::kNoPort, "Коммуникационный порт не существует или не создан"_cp);
  if (!data) data_length = 0;
  if (data_length > link::kMaxRequestData)  // the length byte could not hold it
    return SetLinkError(link, link_code::kBadRequest, "Exchange: данные запроса длиннее 252 байт"_cp);

  platform::Current().clock->SleepMs(link::kPauseBeforeExchangeMs);

  uint8_t packet[link::kMaxPacket];
  const std::size_t size = link::BuildPacket(static_cast<uint8_t>(link.Address), command, data, data_length, packet);
  const uint32_t budget = timeout_ms < 0 ? link::kDefaultWaitMs : uint32_t(timeout_ms);

  uint8_t received[link::kMaxReplyLength + 2];
  link::PacketTrace* const trace = link::ActiveTrace();
  platform::Clock& clock = *platform::Current().clock;
  bool stalled = false;  // the output queue did not drain in some attempt
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) ++link.Retries;
    SetLinkError(link, 0, {});
    const uint64_t sent_us = trace ? clock.TickUs() : 0;
    Serial& port = *link.Port;
    // A device that went away fails at once: waiting out the budgets of the remaining attempts
    // would only hold the host (it is opened again at the next export, never in the middle of one).
    if (port.Gone()) {
      if (trace) [[unlikely]] {
        link::TracedAttempt a{attempt + 1, attempts, packet, size, received, 0, 0, false};
        trace->Write(link::TraceLine(clock.Now(), a));
      }
      return SetLinkError(link, link_code::kNoReply, "устройство отключено"_cp);
    }
    // A request the device refused to write gets no reply to wait for: the attempt fails at once.
    // One that has not left the output queue within the budget may still go out, so its reply is
    // waited for as usual (sending it again could run the command twice); the failure says so.
    bool sent = true;
    if (platform::SerialDevice* device = port.device()) {
      device->PurgeInput();
      sent = device->Write(packet, size);
      if (sent && !port.WaitOutputEmpty(std::max<uint32_t>(budget, link::kDefaultWaitMs))) stalled = true;
    }
    std::size_t got = 0;
    const bool accepted = sent && ReceiveReply(link, budget, received, got);
    if (trace) [[unlikely]] {
      link::TracedAttempt a{attempt + 1, attempts, packet, size, received, got, clock.TickUs() - sent_us, accepted};
      trace->Write(link::TraceLine(clock.Now(), a));
    }
    if (accepted) {
      const std::size_t whole = std::size_t(received[1]) + 2;
      if (reply) std::memcpy(reply, received, std::min(whole, reply_size));
      return SetLinkError(link, 0, {});
    }
  }
  if (stalled) return SetLinkError(link, link_code::kNoReply, "ККМ не отвечает на запросы: порт не передает данные"_cp);
  return SetLinkError(link, link_code::kNoReply, "ККМ не отвечает на запросы."_cp);
}

}  // namespace vn
