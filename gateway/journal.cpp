// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "log.h"

namespace vn::gateway {

using nlohmann::json;

// Unix time in whole seconds from the wall clock; every created, updated and first_seen value and
// every prune cutoff is measured in it.
int64_t NowSeconds() { return int64_t(std::time(nullptr)); }

namespace {

// One use of a prepared statement: reset when it goes, so a read ends its transaction at once.
struct Statement {
  // Null when the SQL did not compile; the statement belongs to the journal's cache and is never
  // finalized here.
  sqlite3_stmt* s;
  explicit Statement(sqlite3_stmt* prepared) : s(prepared) {}
  ~Statement() {
    if (!s) return;
    sqlite3_reset(s);
    // Clearing matters for Add, which leaves the idempotency key unbound when it is empty: without
    // it, the previous insert's key would still be bound and the new job would take it.
    sqlite3_clear_bindings(s);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // A statement that did not compile (null) takes no bindings; its step is refused.
  void Bind(int i, const std::string& v) {
    if (s) sqlite3_bind_text(s, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, int64_t v) {
    if (s) sqlite3_bind_int64(s, i, v);
  }
  // A NULL column reads as an empty string, so a job stored without an idempotency key comes back
  // with an empty one; the text is copied before the next step can invalidate SQLite's buffer.
  std::string Text(int i) {
    const auto* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
};

// Parses without exceptions: empty text (a NULL column) or malformed JSON gives the fallback; for
// example, a NULL before column becomes null.
json ParseOr(const std::string& text, json fallback) {
  if (text.empty()) return fallback;
  json j = json::parse(text, nullptr, false);
  return j.is_discarded() ? fallback : j;
}

// Passwords are needed only until the job ran.
json WithoutSecrets(json args) {
  // Masks only a top-level "password" member of an object; any other JSON is returned unchanged.
  if (args.is_object() && args.contains("password")) args["password"] = "***";
  return args;
}

// Select reads these by position, 0 to 11, so the order here and the column indexes there must
// change together.
constexpr const char* kColumns =
    "id, register, kind, idem_key, fingerprint, status, args, before, result, http_status, created, updated";

}  // namespace

Journal::~Journal() {
  // Cached statements are finalized before the close, since SQLite will not close a connection
  // that still has unfinalized statements.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  if (db_) sqlite3_close(db_);
}

// Statements are cached by their SQL text, and every caller in this file holds mutex_, so one
// statement is never stepped by two threads at once.
sqlite3_stmt* Journal::Prepared(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* statement = nullptr;
  // Kept for the connection's life. One that does not compile is tried again next time; this use
  // fails at its first step (SQLite refuses a null statement).
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    Log("error", "journal", {{"sql", sql}, {"error", sqlite3_errmsg(db_)}});
    sqlite3_finalize(statement);
    return nullptr;
  }
  return statements_[sql] = statement;
}

std::string Journal::error() const {
  std::lock_guard lock(error_mutex_);
  return error_;
}

// For a write only SQLITE_DONE counts as success; for a read SQLITE_ROW does too. Health comes
// back only through a successful write, and never once corrupt_ is set.
bool Journal::Stepped(int rc, const char* what, bool write) {
  if (rc == SQLITE_DONE || (!write && rc == SQLITE_ROW)) {
    if (write && !healthy_ && !corrupt_) {
      healthy_ = true;
      Log("info", "journal-writable", {{"operation", what}});
    }
    return true;
  }
  // Masking keeps the primary code whether rc is an extended one or not; for example,
  // SQLITE_IOERR_WRITE (778) masks to SQLITE_IOERR (10).
  const int primary = rc & 0xff;
  const std::string why = std::string(sqlite3_errstr(rc)) + " (" + std::to_string(rc) + "): " + sqlite3_errmsg(db_);
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) corrupt_ = true;
  // The first failure after a healthy stretch is always logged; later ones are logged only when
  // their reason text differs.
  bool changed = healthy_;
  {
    std::lock_guard lock(error_mutex_);
    changed = changed || error_ != why;
    error_ = why;
  }
  // Logged as it fails, and again when the reason changes: retried writes do not flood the log.
  if (changed)
    Log("error", "journal-unavailable", {{"operation", what}, {"error", why}, {"corrupt", corrupt_ ? "yes" : "no"}});
  healthy_ = false;
  return false;
}

bool Journal::Check() {
  // On a connection of its own: it reads the file as it is on disk, not this connection's cache,
  // and holds no lock the service's writes wait for (a WAL reader blocks no writer).
  sqlite3* db = nullptr;
  std::string verdict, skipped;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* q = nullptr;
    const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q, nullptr);
    // When preparing fails, that code stands in for the step's result, so a file SQLite cannot
    // read as a database still reaches the corrupt branch.
    const int rc = prepared == SQLITE_OK ? sqlite3_step(q) : prepared;
    // quick_check's first row is "ok" for a sound file, or else its first finding.
    if (rc == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(q, 0);
      verdict = t ? reinterpret_cast<const char*>(t) : "";
    } else if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
      verdict = sqlite3_errmsg(db);
    } else {
      skipped = sqlite3_errmsg(db);  // busy, say: checked next time
    }
    sqlite3_finalize(q);
  } else {
    skipped = db ? sqlite3_errmsg(db) : "cannot open the journal";
  }
  // The handle is closed even when the open failed, because SQLite may have allocated one anyway.
  sqlite3_close(db);
  if (!skipped.empty()) Log("warning", "journal-check-skipped", {{"error", skipped}});
  // A skipped check finds nothing and so passes; only a verdict other than "ok" marks the file
  // corrupt.
  if (verdict == "ok" || verdict.empty()) return true;
  // Nothing in this file clears corrupt_ again, so the journal stays unhealthy until the process
  // restarts.
  corrupt_ = true;
  {
    std::lock_guard error_lock(error_mutex_);
    error_ = "the journal file is corrupt: " + verdict;
  }
  // Logged only on the change from healthy, as Stepped does.
  if (healthy_) Log("error", "journal-unavailable", {{"operation", "check"}, {"error", verdict}, {"corrupt", "yes"}});
  healthy_ = false;
  return false;
}

// Runs the setup statements once; SQLite allocates the error text, and it is freed here.
bool Journal::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  Log("error", "journal", {{"sql", sql}, {"error", message ? message : "?"}});
  sqlite3_free(message);
  return false;
}

bool Journal::Open(const std::string& path, std::string* error) {
  path_ = path;
  // Created 0600 before SQLite opens it; WAL and shared-memory files take the same mode from it.
  const mode_t old = umask(077);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // umask does not apply to a file that already exists, so fchmod narrows its mode to 0600 as
    // well.
    fchmod(fd, 0600);
    close(fd);
  }
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  umask(old);
  // Open can fail with db_ already set; the destructor closes it.
  if (fd < 0 || rc != SQLITE_OK) {
    *error = "cannot open the journal " + path;
    return false;
  }
  // A locked database is retried for up to 5 seconds before a step gives SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 5000);
  // seq gives the insertion order that Select and Recent sort by. The UNIQUE idem_key admits any
  // number of NULLs. The index serves WithStatus's register and status lookup in seq order.
  // flushes only ever holds row 1.
  if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
      !Exec("CREATE TABLE IF NOT EXISTS jobs ("
            " seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, register TEXT NOT NULL,"
            " kind TEXT NOT NULL, idem_key TEXT UNIQUE, fingerprint TEXT NOT NULL, status TEXT NOT NULL,"
            " args TEXT NOT NULL, before TEXT, result TEXT, http_status INTEGER NOT NULL DEFAULT 0,"
            " created INTEGER NOT NULL, updated INTEGER NOT NULL)") ||
      !Exec("CREATE INDEX IF NOT EXISTS jobs_by_status ON jobs(register, status, seq)") ||
      !Exec("CREATE TABLE IF NOT EXISTS shifts (register TEXT NOT NULL, shift INTEGER NOT NULL,"
            " first_seen INTEGER NOT NULL, PRIMARY KEY (register, shift))") ||
      !Exec("CREATE TABLE IF NOT EXISTS flushes (id INTEGER PRIMARY KEY, at INTEGER NOT NULL)")) {
    *error = "cannot prepare the journal " + path;
    return false;
  }
  return true;
}

void Journal::Synchronous(bool full) {
  if (full == synced_) return;
  Statement pragma(Prepared(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL"));
  if (pragma.s && sqlite3_step(pragma.s) == SQLITE_DONE) synced_ = full;
}

struct Journal::Write {
  Journal& journal;
  bool durable;
  Write(Journal& j, bool d) : journal(j), durable(d) { journal.Synchronous(durable); }
  // The Statement is declared after the Write in each caller, so it is reset first, and only then
  // does the connection go back to NORMAL.
  ~Write() {
    if (durable) journal.Synchronous(false);
  }
  // A durable write that would not be synced is not made.
  bool ready() const { return !durable || journal.synced_; }
};

bool Journal::Flush() {
  std::lock_guard lock(mutex_);
  Write write(*this, true);
  if (!write.ready()) return Stepped(SQLITE_ERROR, "flush", true);
  // A commit that writes a page syncs the WAL, and with it every commit before it.
  Statement s(Prepared("INSERT OR REPLACE INTO flushes (id, at) VALUES (1, strftime('%s', 'now'))"));
  return Stepped(s.s ? sqlite3_step(s.s) : SQLITE_ERROR, "flush", true);
}

Journal::Insert Journal::Add(const Job& job, bool durable) {
  std::lock_guard lock(mutex_);
  Write write(*this, durable);
  // The comma operator logs the refusal and marks the journal unhealthy before returning Failed.
  if (!write.ready()) return Stepped(SQLITE_ERROR, "insert", true), Insert::Failed;
  Statement s(
      Prepared("INSERT INTO jobs (id, register, kind, idem_key, fingerprint, status, args, created, updated)"
               " VALUES (?, ?, ?, ?, ?, 'queued', ?, ?, ?) ON CONFLICT (idem_key) DO NOTHING"));
  s.Bind(1, job.id);
  s.Bind(2, job.register_id);
  s.Bind(3, job.kind);
  if (!job.idempotency_key.empty()) s.Bind(4, job.idempotency_key);  // else NULL, which never conflicts
  s.Bind(5, job.fingerprint);
  s.Bind(6, job.args.dump());
  s.Bind(7, NowSeconds());
  s.Bind(8, NowSeconds());
  if (!Stepped(s.s ? sqlite3_step(s.s) : SQLITE_ERROR, "insert", true)) return Insert::Failed;
  // Two adds with key "k": the first changes 1 row and is Inserted; the second changes 0 rows and
  // is KeyKnown.
  return sqlite3_changes(db_) == 1 ? Insert::Inserted : Insert::KeyKnown;
}

std::vector<Job> Journal::Select(const char* where, const std::vector<std::string>& params, bool* failed,
                                 const char* order) {
  bool ignored = false;
  if (!failed) failed = &ignored;
  *failed = false;
  // where and order are spliced into the SQL text and only the params are bound, as text in order;
  // each distinct text, such as each LIMIT from Recent, is compiled once and cached for good.
  Statement q(Prepared(std::string("SELECT ") + kColumns + " FROM jobs WHERE " + where + " ORDER BY " + order));
  std::vector<Job> jobs;
  if (!q.s) {
    *failed = !Stepped(SQLITE_ERROR, "read", false);
    return jobs;
  }
  for (size_t i = 0; i < params.size(); ++i) q.Bind(int(i + 1), params[i]);
  for (;;) {
    const int rc = sqlite3_step(q.s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {  // busy, an I/O error, a corrupt page: not the end of the rows
      Stepped(rc, "read", false);
      *failed = true;
      // Rows read before an error are dropped, so a partial list is never taken for the whole.
      jobs.clear();
      break;
    }
    Job j;
    j.id = q.Text(0);
    j.register_id = q.Text(1);
    j.kind = q.Text(2);
    j.idempotency_key = q.Text(3);
    j.fingerprint = q.Text(4);
    j.status = q.Text(5);
    // A stored value that cannot be parsed reads as an empty object for args and as null for
    // before and result.
    j.args = ParseOr(q.Text(6), json::object());
    j.before = ParseOr(q.Text(7), nullptr);
    j.result = ParseOr(q.Text(8), nullptr);
    j.http_status = sqlite3_column_int(q.s, 9);
    j.created = sqlite3_column_int64(q.s, 10);
    j.updated = sqlite3_column_int64(q.s, 11);
    jobs.push_back(std::move(j));
  }
  return jobs;
}

std::optional<Job> Journal::Find(const std::string& id, bool* failed) {
  std::lock_guard lock(mutex_);
  auto jobs = Select("id = ?", {id}, failed);
  if (jobs.empty()) return std::nullopt;
  return jobs.front();
}

std::optional<Job> Journal::FindByKey(const std::string& key, bool* failed) {
  std::lock_guard lock(mutex_);
  // An empty key matches no row, because Add stores an empty key as NULL.
  auto jobs = Select("idem_key = ?", {key}, failed);
  if (jobs.empty()) return std::nullopt;
  return jobs.front();
}

std::vector<Job> Journal::WithStatus(const std::string& register_id, const std::string& status, bool* failed) {
  std::lock_guard lock(mutex_);
  return Select("register = ? AND status = ?", {register_id, status}, failed);
}

bool Journal::SetRunning(const std::string& id, const json& before, bool durable) {
  std::lock_guard lock(mutex_);
  Write write(*this, durable);
  if (!write.ready()) return Stepped(SQLITE_ERROR, "running", true);
  Statement s(Prepared("UPDATE jobs SET status = 'running', before = ?, updated = ? WHERE id = ?"));
  if (!s.s) return Stepped(SQLITE_ERROR, "running", true);
  // A null snapshot is stored as SQL NULL, which Select reads back as null.
  if (before.is_null())
    sqlite3_bind_null(s.s, 1);
  else
    s.Bind(1, before.dump());
  s.Bind(2, NowSeconds());
  s.Bind(3, id);
  // An id that matches no row still steps to DONE, so this returns true.
  return Stepped(sqlite3_step(s.s), "running", true);
}

bool Journal::SetQueued(const std::string& id) {
  std::lock_guard lock(mutex_);
  // No Write is used here: the reset runs under the connection's current setting, which is NORMAL
  // outside a durable write.
  Statement s(Prepared("UPDATE jobs SET status = 'queued', before = NULL, updated = ? WHERE id = ?"));
  if (!s.s) return Stepped(SQLITE_ERROR, "queued", true);
  s.Bind(1, NowSeconds());
  s.Bind(2, id);
  return Stepped(sqlite3_step(s.s), "queued", true);
}

bool Journal::Finish(const Job& job, const std::string& status, int http_status, const json& result, bool durable) {
  std::lock_guard lock(mutex_);
  Write write(*this, durable);
  if (!write.ready()) return Stepped(SQLITE_ERROR, "finish", true);
  Statement s(Prepared("UPDATE jobs SET status = ?, http_status = ?, result = ?, args = ?, updated = ? WHERE id = ?"));
  if (!s.s) return Stepped(SQLITE_ERROR, "finish", true);
  s.Bind(1, status);
  s.Bind(2, int64_t(http_status));
  s.Bind(3, result.dump());
  // The arguments are rewritten with the password masked, and the result is stored as JSON text.
  s.Bind(4, WithoutSecrets(job.args).dump());
  s.Bind(5, NowSeconds());
  s.Bind(6, job.id);
  return Stepped(sqlite3_step(s.s), "finish", true);
}

int64_t Journal::ShiftFirstSeen(const std::string& register_id, int64_t shift_number) {
  std::lock_guard lock(mutex_);
  // INSERT OR IGNORE keeps the first time: a call at t=1000 stores 1000, and a later call at
  // t=5000 leaves it and still reads 1000.
  Statement insert(Prepared("INSERT OR IGNORE INTO shifts (register, shift, first_seen) VALUES (?, ?, ?)"));
  insert.Bind(1, register_id);
  insert.Bind(2, shift_number);
  insert.Bind(3, NowSeconds());
  if (!insert.s || !Stepped(sqlite3_step(insert.s), "shift", true)) return 0;
  Statement q(Prepared("SELECT first_seen FROM shifts WHERE register = ? AND shift = ?"));
  if (!q.s) return 0;
  q.Bind(1, register_id);
  q.Bind(2, shift_number);
  const int rc = sqlite3_step(q.s);
  // A failed read is logged through Stepped, and the comma operator then yields 0.
  return rc == SQLITE_ROW ? sqlite3_column_int64(q.s, 0) : (Stepped(rc, "shift", false), 0);
}

std::vector<Job> Journal::Recent(const std::string& register_id, int limit, bool* failed) {
  std::lock_guard lock(mutex_);
  // The limit is part of the SQL text, not bound; SQLite treats a negative LIMIT as no limit.
  const std::string order = "seq DESC LIMIT " + std::to_string(limit);
  if (register_id.empty()) return Select("1", {}, failed, order.c_str());
  return Select("register = ?", {register_id}, failed, order.c_str());
}

int Journal::Prune(int64_t older_than_seconds) {
  std::lock_guard lock(mutex_);
  // Only finished jobs are pruned; queued and running ones stay however old they are.
  Statement s(Prepared("DELETE FROM jobs WHERE status IN ('done', 'failed', 'unknown') AND updated < ?"));
  if (!s.s) return 0;
  s.Bind(1, NowSeconds() - older_than_seconds);
  if (!Stepped(sqlite3_step(s.s), "prune", true)) return 0;
  const int pruned = sqlite3_changes(db_);
  Statement shifts(Prepared("DELETE FROM shifts WHERE first_seen < ?"));
  if (!shifts.s) return pruned;
  // Shifts are kept 400 days longer than jobs: with a 30-day cutoff, a shift goes once it was
  // first seen over 430 days ago.
  shifts.Bind(1, NowSeconds() - older_than_seconds - 400 * 86400);  // a shift is never open that long
  Stepped(sqlite3_step(shifts.s), "prune", true);
  // Returns the count of jobs deleted, whether or not the shift cleanup succeeded.
  return pruned;
}

}  // namespace vn::gateway
