// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The service's core: one runner thread per register (its worker process, its queue, settling
// jobs from the register's counters), the journal, and the tasks clients wait on or follow.
// The HTTP side calls only this; it never blocks on a register except to wait for an answer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journal.h"

namespace vn::gateway {

struct RegisterConfig {
  std::string id, device;
  std::string name{};  // what people call it (the configuration's `name`); empty: its id
};

// What the HTTP side sends back: a status, a JSON body (problem details when it is a problem)
// and extra headers.
struct Answer {
  int status = 200;
  nlohmann::json body;
  std::map<std::string, std::string> headers;
  bool problem() const { return status >= 400; }
};

Answer Problem(int status, const std::string& type, const std::string& title, const std::string& detail,
               nlohmann::json extra = nlohmann::json::object());

class Runner;

// What /metrics tells of one register: its last known status (never read from the register on
// the scrape's behalf) and the service's counts since it started.
struct RegisterFigures {
  nlohmann::json status;                      // as Status(false)
  int64_t shift_first_seen = 0;               // Unix seconds, 0 when no open shift is known
  std::map<std::string, uint64_t> documents;  // printed, by kind
  std::map<std::string, uint64_t> errors;     // not printed or unknown, by driver code
  std::vector<uint64_t> duration_buckets;     // cumulative, by kDurationBuckets
  uint64_t duration_count = 0;
  double duration_sum = 0;
  int64_t oldest_task_created = 0;  // Unix seconds: the oldest task queued or running, 0 when none
};
inline const std::vector<double> kDurationBuckets = {0.25, 0.5, 1, 2, 5, 10, 30, 60, 120, 300};

class Service {
 public:
  // `watchdog`: how long a worker may stay silent during a job before it is killed and restarted.
  Service(Journal& journal, std::vector<RegisterConfig> registers, std::string log_dir,
          std::chrono::seconds watchdog = std::chrono::seconds(90));
  ~Service();
  // False when the journal's unfinished jobs cannot be read (nothing is started then).
  bool Start();
  // Graceful stop: new jobs are refused, a confirmation wait is cancelled, each runner finishes
  // the job it runs and stops.
  void Stop();
  bool stopping() const { return stopping_; }

  // A print job: validated arguments in, the answer out after at most `wait` (202 with the task
  // id when it has not finished by then, or as soon as `gone` tells the client has left).
  Answer Submit(const std::string& register_id, const std::string& kind, const nlohmann::json& args,
                const std::string& idempotency_key, std::chrono::milliseconds wait,
                const std::function<bool()>& gone = nullptr);
  Answer Registers();
  Answer RegisterStatus(const std::string& register_id);
  Answer TaskState(const std::string& task_id);
  Answer Cancel(const std::string& task_id);
  bool HasRegister(const std::string& register_id) const;
  // Never waits for a register: a stale status is refreshed by the register's runner later.
  std::vector<RegisterFigures> Figures();
  // The last `limit` tasks, newest first, without their arguments.
  Answer RecentTasks(const std::string& register_id, int limit);

  // The task's events from index `from` on, waiting up to `timeout` for one; false when the task
  // is unknown. `*finished` when no event will follow those returned.
  bool Events(const std::string& task_id, size_t from, std::chrono::milliseconds timeout,
              std::vector<nlohmann::json>* out, bool* finished);

  // Event streams open: a graceful stop lets them deliver their last event before the server closes.
  void StreamOpened() { ++open_streams_; }
  void StreamClosed();
  void WaitForStreams(std::chrono::milliseconds limit);

  // Used by the runners.
  struct Task {
    std::string id, register_id, kind;
    std::string status = "queued";
    Answer answer;
    std::vector<nlohmann::json> events;
    bool finished = false;
    bool prompt_open = false;
    // Its state could not be written: it is not final, and stays as the journal last had it.
    bool held = false;
  };
  void Update(const std::string& task_id, const std::function<void(Task&)>& change);
  Journal& journal() { return journal_; }

 private:
  Answer Wait(const std::string& task_id, std::chrono::milliseconds wait, const std::function<bool()>& gone = nullptr);
  // Retries the journal while it refuses writes, and checks its file now and then.
  void WatchJournal();
  Answer Stored(const Job& job) const;
  // A task clients can wait on or follow, for a job of the journal.
  void Track(const Job& job, const std::string& status);
  Runner* Find(const std::string& register_id) const;

  Journal& journal_;
  std::string log_dir_;
  std::vector<std::unique_ptr<Runner>> runners_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> open_streams_{0};
  std::mutex submit_mutex_;
  mutable std::mutex tasks_mutex_;
  std::condition_variable tasks_changed_;   // any change: event streams
  std::condition_variable tasks_finished_;  // a task finished, or the service stops: waiting requests
  std::map<std::string, std::shared_ptr<Task>> tasks_;
  std::thread journal_watch_;
  std::mutex watch_mutex_;
  std::condition_variable watch_stop_;
};

// 503 `journal-unavailable` with Retry-After: the journal does not take writes (or cannot be
// read); `task_id` and `task_status` tell where a task stands when the answer is about one.
Answer JournalUnavailable(const Journal& journal, const std::string& task_id = "", const std::string& task_status = "");

std::string NewTaskId();

}  // namespace vn::gateway
