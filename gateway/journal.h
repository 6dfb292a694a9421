// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The journal: every print job with its state, the register's counters before it ran and its
// result, in SQLite (WAL, file mode 0600). A job is written "running" before the first byte of it
// goes to the register, and its counters are on disk before the command that prints it, so a job
// found "running" with counters at start is settled from the register's counters (one without
// counters never printed and runs again). Idempotency keys live here, across restarts.
//
// What must survive a power cut is written durably (synchronous=FULL: the WAL is synced at the
// commit): the counters before a document, every result that the counters could not tell again,
// and every task a client was told about before its result. Other writes only wait for the next
// durable one (synchronous=NORMAL: a process crash loses nothing, and the WAL is synced in order,
// so the next durable commit carries them; a result the counters tell again is even told before
// it is written). A lazy write lost in a crash or a power cut leaves a state that is settled
// truthfully: a job whose document had not started runs again; a result with
// counters before it is told again by the counters, which no later document can have moved
// without a durable commit first.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <map>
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

  // Whether the journal takes writes: false from a write (or read) the disk or SQLite refused
  // until a write succeeds again; for good once SQLite finds the file corrupt. `error()` says why.
  bool healthy() const { return healthy_; }
  bool corrupt() const { return corrupt_; }
  std::string error() const;
  // A durable test write; true when the journal takes writes again.
  bool Probe() { return Flush(); }
  // SQLite's own check of the file's structure; a fault marks the journal unhealthy for good.
  bool Check();

  enum class Insert { Inserted, KeyKnown, Failed };
  // Inserts a queued job, unless its idempotency key is known (then nothing is written).
  Insert Add(const Job& job, bool durable = true);
  // Reads: `*failed` (when given) is set when the journal could not be read, which is not "no rows".
  std::optional<Job> Find(const std::string& id, bool* failed = nullptr);
  std::optional<Job> FindByKey(const std::string& idempotency_key, bool* failed = nullptr);
  std::vector<Job> WithStatus(const std::string& register_id, const std::string& status, bool* failed = nullptr);
  bool SetRunning(const std::string& id, const nlohmann::json& before, bool durable = true);
  // Back to "queued": a job that never reached its document.
  bool SetQueued(const std::string& id);
  // Final state; the job's arguments are kept cleared of passwords, which it no longer needs.
  bool Finish(const Job& job, const std::string& status, int http_status, const nlohmann::json& result,
              bool durable = true);
  // Makes every write so far durable.
  bool Flush();
  int Prune(int64_t older_than_seconds);
  // When this journal first saw the register's shift `shift_number` open (Unix seconds): recorded
  // on the first call, kept across restarts, so a shift's age survives the service's restarts.
  // 0 when the journal cannot tell.
  int64_t ShiftFirstSeen(const std::string& register_id, int64_t shift_number);
  // The latest `limit` jobs, newest first (all registers when register_id is empty).
  std::vector<Job> Recent(const std::string& register_id, int limit, bool* failed = nullptr);

 private:
  bool Exec(const char* sql);
  // The result of one step: a write is done, a read has a row or is done; anything else is logged
  // and marks the journal unhealthy. A write that is done marks it healthy again.
  bool Stepped(int rc, const char* what, bool write);
  // One write: a durable one commits with synchronous=FULL, and the connection goes back to
  // NORMAL right after it, so the lazy writes on a job's way pay no switch of the setting.
  struct Write;
  void Synchronous(bool full);
  bool synced_ = false;  // the connection's synchronous setting is FULL
  // A statement compiled once per connection, reset and unbound, ready for new bindings.
  sqlite3_stmt* Prepared(const std::string& sql);
  std::vector<Job> Select(const char* where, const std::vector<std::string>& params, bool* failed,
                          const char* order = "seq");
  sqlite3* db_ = nullptr;
  std::atomic<bool> healthy_{true};
  std::atomic<bool> corrupt_{false};
  std::string path_;
  mutable std::mutex error_mutex_;
  std::string error_;
  std::map<std::string, sqlite3_stmt*> statements_;
  std::mutex mutex_;
};

int64_t NowSeconds();

}  // namespace vn::gateway
