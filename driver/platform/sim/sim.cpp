// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/platform/sim/sim.h"

#include <ctime>

namespace vn::sim {

// now_us_ starts on a whole second, so SetLocalTime advances no virtual time here.
SimClock::SimClock() { SetLocalTime({2013, 6, 14, 19, 23, 0, 0}); }

// The hook gets the time already reached, after the addition.
void SimClock::Advance(uint64_t us) {
  now_us_ += us;
  if (on_advance) on_advance(now_us_);
}

platform::LocalTime SimClock::Now() {
  // epoch_offset_s_ already holds local seconds, so gmtime_r applies no time zone on top. Example:
  // offset 1000 s and now_us_ 2'500'000 give total_ms 1'002'500, which is second 1002 and
  // millisecond 500.
  const int64_t total_ms = epoch_offset_s_ * 1000 + int64_t(now_us_ / 1000);
  const time_t secs = time_t(total_ms / 1000);
  tm t{};
  gmtime_r(&secs, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(total_ms % 1000)};
}

void SimClock::SetLocalTime(const platform::LocalTime& lt) {
  tm t{};
  t.tm_year = lt.year - 1900;
  t.tm_mon = lt.month - 1;
  t.tm_mday = lt.day;
  t.tm_hour = lt.hour;
  t.tm_min = lt.minute;
  t.tm_sec = lt.second;
  // timegm reads the fields as UTC, the inverse of the gmtime_r in Now, so the fields come back
  // unchanged whatever the host's zone is.
  const int64_t secs = int64_t(timegm(&t));
  epoch_offset_s_ = secs - int64_t(now_us_ / 1'000'000);
  // keep whole seconds aligned with now_us_
  const uint64_t frac = now_us_ % 1'000'000;
  // Moving to the next whole second makes the milliseconds shown by Now zero. It goes through
  // Advance, so on_advance fires as for any other advance.
  if (frac) Advance(1'000'000 - frac);
}

// ports is held by reference, so it must outlive the device. A null peer means writes are recorded
// but get no answer.
SimSerial::SimSerial(SimPorts& ports, std::string path, Peer* peer)
    : ports_(ports), path_(std::move(path)), peer_(peer) {}

// Undoes the count taken in Open so the path can be opened again. open_device is cleared only if
// it still points here, since a later open of another path may have replaced it.
SimSerial::~SimSerial() {
  --ports_.open_count[path_];
  if (ports_.open_device == this) ports_.open_device = nullptr;
}

// A refused rate leaves line_speed_ unchanged.
bool SimSerial::SetLineSpeed(int baud) {
  if (baud == ports_.refused_speed) return false;
  line_speed_ = baud;
  return true;
}

platform::SerialDevice::LowLatency SimSerial::GetLowLatency() {
  // The setting lives in SimPorts, keyed by path. A port that is not listed, or whose line has
  // dropped, reports kUnsupported.
  auto it = ports_.low_latency.find(path_);
  return it == ports_.low_latency.end() || gone_ ? LowLatency::kUnsupported : it->second;
}

bool SimSerial::SetLowLatency(bool on) {
  auto it = ports_.low_latency.find(path_);
  if (it == ports_.low_latency.end() || gone_) return false;
  it->second = on ? LowLatency::kOn : LowLatency::kOff;
  return true;
}

// Stops at the first chunk not yet due; this relies on Write keeping at_us non-decreasing. gone_
// is set only after a hangup chunk's bytes are queued, so those bytes stay readable.
void SimSerial::Arrive() {
  const uint64_t now = ports_.clock().NowUs();
  while (!in_flight_.empty() && in_flight_.front().at_us <= now) {
    Chunk& c = in_flight_.front();
    queued_.insert(queued_.end(), c.bytes.begin(), c.bytes.end());
    if (c.hangup) gone_ = true;
    in_flight_.pop_front();
  }
}

void SimSerial::PurgeInput() {
  // Bytes due by now are purged too; later chunks stay in flight.
  Arrive();
  queued_.clear();
}

int SimSerial::Queued() {
  Arrive();
  // Reports -1 only once the line has dropped and every byte that came before the hangup has been
  // read.
  if (gone_ && queued_.empty()) return -1;
  return int(queued_.size());
}

std::size_t SimSerial::Read(uint8_t* buffer, std::size_t max) {
  Arrive();
  std::size_t n = 0;
  while (n < max && !queued_.empty()) {
    buffer[n++] = queued_.front();
    queued_.pop_front();
  }
  return n;
}

bool SimSerial::Write(const uint8_t* data, std::size_t size) {
  if (gone_ || ports_.refuse_writes) return false;
  const uint64_t now = ports_.clock().NowUs();
  // A write on a dropped line or with refuse_writes returns early, so it is neither recorded nor
  // passed to the peer.
  ports_.written.push_back({now, std::vector<uint8_t>(data, data + size)});
  if (!peer_) return true;
  for (Chunk& c : peer_->OnHostBytes(data, size, now)) {
    // The peer cannot answer in the past. If the last chunk in flight is due at 5000 µs, an answer
    // stamped 4000 µs is moved to 5000 µs.
    if (c.at_us < now) c.at_us = now;
    // keep arrival order: a chunk never overtakes the one before it
    if (!in_flight_.empty() && c.at_us < in_flight_.back().at_us) c.at_us = in_flight_.back().at_us;
    in_flight_.push_back(std::move(c));
  }
  return true;
}

// Finds the moment enough bytes would be queued without stepping through time. Example: start 0,
// budget 10 ms, 1 byte queued, 3 wanted, 2 bytes in flight at 2'300 µs: ready_at is 2'300,
// spent_ms rounds up to 3, the clock advances 3'000 µs and 3 is returned. When not ready, the
// whole budget is spent.
uint32_t SimSerial::WaitQueued(std::size_t count, uint32_t budget_ms) {
  SimClock& clock = ports_.clock();
  const uint64_t start = clock.NowUs();
  const uint64_t deadline = start + uint64_t(budget_ms) * 1000;
  Arrive();
  std::size_t have = queued_.size();
  uint64_t ready_at = start;
  // A dropped line, or a chunk carrying a hangup, ends the wait early because no more bytes
  // follow.
  bool ready = have >= count || gone_;
  for (auto it = in_flight_.begin(); !ready && it != in_flight_.end(); ++it) {
    have += it->bytes.size();
    ready_at = it->at_us;
    ready = have >= count || it->hangup;
  }
  // Real waits end on whole milliseconds of the budget; so does the simulated one.
  uint64_t end = ready ? std::min(ready_at, deadline) : deadline;
  uint64_t spent_ms = (end - start + 999) / 1000;
  if (spent_ms > budget_ms) spent_ms = budget_ms;
  clock.Advance(spent_ms * 1000);
  // Queues the chunks that became due during the advance.
  Arrive();
  return uint32_t(spent_ms);
}

bool SimSerial::Alive() {
  // A hangup whose time has passed counts as gone.
  Arrive();
  return !gone_;
}

std::unique_ptr<platform::SerialDevice> SimPorts::Open(const std::string& path, platform::OpenResult* result) {
  // result is always written, so it must be non-null. Detach does not affect a device already
  // open, which keeps the peer pointer it was given.
  auto it = peers_.find(path);
  if (it == peers_.end()) {
    *result = platform::OpenResult::kMissing;
    return nullptr;
  }
  if (open_count[path] > 0) {
    *result = platform::OpenResult::kBusy;
    return nullptr;
  }
  ++open_count[path];
  auto device = std::make_unique<SimSerial>(*this, path, it->second);
  open_device = device.get();
  *result = platform::OpenResult::kOk;
  return device;
}

SimPlatform::SimPlatform() {
  // The files and dialog are the native ones. The destructor installs nullptr whatever was
  // installed in between.
  platform = {&clock, &ports, platform::Native().files, &pump, platform::Native().dialog};
  platform::Install(&platform);
}

SimPlatform::~SimPlatform() { platform::Install(nullptr); }

}  // namespace vn::sim
