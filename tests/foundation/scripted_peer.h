// A register stand-in for link-level tests: answers each command with reply packets the test
// builds by hand, so the bytes on the wire are pinned exactly.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "driver/platform/sim/sim.h"

namespace vn::test {

inline std::vector<uint8_t> Packet(uint8_t code, std::vector<uint8_t> data = {}, uint8_t address = 0) {
  std::vector<uint8_t> p{0x02, uint8_t(data.size() + 3), address, code};
  for (uint8_t b : data) p.push_back(b);  // (g++ 12 takes an insert here for an overflow)
  unsigned sum = 0;
  for (uint8_t b : p) sum += b;
  p.push_back(uint8_t(~sum));
  return p;
}

class ScriptedPeer : public sim::Peer {
 public:
  using Answer = std::function<std::vector<sim::Chunk>(const std::vector<uint8_t>& request, uint64_t now_us)>;

  // Every request with this command gets `reply` after `delay_us`.
  void Reply(uint8_t command, std::vector<uint8_t> reply, uint64_t delay_us = 2000) {
    answers_[command] = [reply, delay_us](const std::vector<uint8_t>&, uint64_t now) {
      return std::vector<sim::Chunk>{{now + delay_us, reply}};
    };
  }
  void Answer_(uint8_t command, Answer answer) { answers_[command] = std::move(answer); }
  void Silence(uint8_t command) { answers_.erase(command); }

  std::vector<sim::Chunk> OnHostBytes(const uint8_t* data, std::size_t size, uint64_t now_us) override {
    std::vector<uint8_t> request(data, data + size);
    requests.push_back(request);
    if (size < 4) return {};
    auto it = answers_.find(request[3]);
    if (it == answers_.end()) return {};
    return it->second(request, now_us);
  }

  std::vector<std::vector<uint8_t>> requests;

 private:
  std::map<uint8_t, Answer> answers_;
};

}  // namespace vn::test
