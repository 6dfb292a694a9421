// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The parent's side of one worker process: starts it (this program with --worker), sends a
// request, collects its events and reply within a watchdog limit, and kills it when it dies or
// hangs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "line_channel.h"

namespace vn::gateway {

class WorkerLink {
 public:
  WorkerLink(std::string register_id, std::string device, std::string log_dir)
      : id_(std::move(register_id)), device_(std::move(device)), log_dir_(std::move(log_dir)) {}
  ~WorkerLink() { Stop(); }

  bool Running() const { return pid_ > 0; }
  bool Start(std::string* error);
  // One request: `sent` runs once it is sent, events go to `on_event`; the reply, or nullopt when
  // the worker died or stayed silent longer than `silence` (then it is killed).
  std::optional<nlohmann::json> Call(const nlohmann::json& request, std::chrono::milliseconds silence,
                                     const std::function<void(const nlohmann::json&)>& on_event = {},
                                     const std::function<void()>& sent = {});
  bool Send(const nlohmann::json& request) { return channel_.Send(request.dump()); }
  void Kill();  // SIGKILL and reap
  void Stop();  // close the channel (the worker disconnects and exits), then reap
  pid_t pid() const { return pid_; }

 private:
  std::string id_, device_, log_dir_;
  pid_t pid_ = -1;
  LineChannel channel_;
};

}  // namespace vn::gateway
