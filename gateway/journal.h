// The journal: every print job with its state, the register's counters before it ran and its
// result, in SQLite (WAL, synchronous=FULL, file mode 0600). A job is written "running" with the
// counters before the first byte of it goes to the register, so a job found "running" at start
// is settled from the register's counters. Idempotency keys live here, across restarts.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vn::gateway {

struct Job {
  std::string id, register_id, kind, idempotency_key, fingerprint;
  std::string status;  // queued running done failed unknown
  nlohmann::json args, before, result;
  int http_status = 0;
  int64_t created = 0, updated = 0;
};

class Journal {
 public:
  ~Journal();
  bool Open(const std::string& path, std::string* error);

  enum class Insert { Inserted, SameKey, OtherBody };
  // Inserts a queued job, unless its idempotency key is known: then *existing is that job.
  Insert Add(const Job& job, Job* existing);
  std::optional<Job> Find(const std::string& id);
  std::optional<Job> FindByKey(const std::string& idempotency_key);
  std::vector<Job> WithStatus(const std::string& register_id, const std::string& status);
  bool SetRunning(const std::string& id, const nlohmann::json& before);
  // Final state; the arguments are cleared of passwords once the job no longer needs them.
  bool Finish(const std::string& id, const std::string& status, int http_status, const nlohmann::json& result);
  int Prune(int64_t older_than_seconds);
  // When this journal first saw the register's shift `shift_number` open (Unix seconds): recorded
  // on the first call, kept across restarts, so a shift's age survives the service's restarts.
  int64_t ShiftFirstSeen(const std::string& register_id, int64_t shift_number);
  // The latest `limit` jobs, newest first (all registers when register_id is empty).
  std::vector<Job> Recent(const std::string& register_id, int limit);

 private:
  bool Exec(const char* sql);
  std::vector<Job> Select(const char* where, const std::vector<std::string>& params, const char* order = "seq");
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

int64_t NowSeconds();

}  // namespace vn::gateway
