// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "service.h"

#include <cmath>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "log.h"
#include "settle.h"
#include "worker_link.h"

namespace vn::gateway {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kStatusSilence = 30s;    // a status query answers well within this
constexpr auto kConfirmSilence = 600s;  // the operator's confirmation wait
constexpr auto kReconnectPause = 2s;
constexpr int kMaxRequeues = 5;                             // runs of one job that stop before its document
constexpr int kPortErrorCode = 1, kInterfaceErrorCode = 2;  // the driver's codes for a lost line
constexpr auto kStatusFreshness = 5s;
constexpr int kRetryAfterSeconds = 5;
constexpr size_t kTasksInMemory = 5000;
constexpr auto kJournalRetry = 1s;   // a journal that refuses writes is tried again this often
constexpr auto kJournalCheck = 30s;  // SQLite checks the journal file's structure this often
constexpr int kCancelledCode = 34;   // the driver's code for a cancelled confirmation wait
const char kProblemBase[] = "urn:vellnorda:problem:";

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char b[40];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S%z", &t);
  std::string text = b;  // RFC 3339 writes the offset +03:00, strftime +0300
  if (text.size() > 2) text.insert(text.size() - 2, ":");
  return text;
}

// The document part of a successful answer, from the register's counters after the job.
json Document(const std::string& kind, const json& reply, const json& after) {
  json d = {{"time", LocalTimeText()}};
  if (after.is_object()) {
    if (after.contains("shiftNumber")) d["shiftNumber"] = after["shiftNumber"];
    if (after.contains("checkCount")) d["checkCount"] = after["checkCount"];
    if (after.contains("drawerCash")) d["drawerCash"] = double(after.value("drawerCash", 0LL)) / 100;
  }
  if (reply.is_object() && reply.contains("total")) d["total"] = reply["total"];
  if (reply.is_object() && reply.contains("lastDocument") && FiscalDocument(kind))
    d["lastDocument"] = reply["lastDocument"];
  return d;
}

// GET /tasks/{id}: a task's state, with its result once it has one.
json TaskBody(const std::string& id, const std::string& register_id, const std::string& kind, const std::string& status,
              const json& result) {
  return {{"taskId", id}, {"register", register_id}, {"kind", kind}, {"status", status}, {"result", result}};
}

// The driver's report of a failed call, as an answer carries it: its code and text, and the
// link code behind it with its text when the register or the line gave one.
json DriverReport(const json& reply) {
  json r = {{"code", reply.value("code", 0)}, {"codeText", reply.value("message", "")}};
  if (reply.contains("linkCode")) {
    r["linkCode"] = reply["linkCode"];
    r["linkCodeText"] = reply.value("linkCodeText", "");
  }
  return r;
}

}  // namespace

Answer Problem(int status, const std::string& type, const std::string& title, const std::string& detail, json extra) {
  Answer a;
  a.status = status;
  a.body = {{"type", kProblemBase + type}, {"title", title}, {"status", status}, {"detail", detail}};
  a.body.update(extra);
  return a;
}

Answer JournalUnavailable(const Journal& journal, const std::string& task_id, const std::string& task_status) {
  json extra = {{"ok", false}, {"journalError", journal.error()}};
  if (!task_id.empty()) extra["taskId"] = task_id;
  if (!task_status.empty()) extra["taskStatus"] = task_status;
  Answer a = Problem(503, "journal-unavailable", "The journal cannot be written",
                     "журнал заданий не записывается (диск заполнен или недоступен): новые задания не "
                     "принимаются, результат задания сообщается только после записи; повторите запрос позже",
                     extra);
  a.headers["Retry-After"] = std::to_string(kRetryAfterSeconds);
  return a;
}

std::string NewTaskId() {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(m);
  char b[40];
  std::snprintf(b, sizeof b, "%016llx%016llx", (unsigned long long)rng(), (unsigned long long)rng());
  return b;
}

// One register: its worker process, its queue, its settlements.
class Runner {
 public:
  Runner(Service& service, RegisterConfig config, const std::string& log_dir, std::chrono::seconds run_silence)
      : service_(service),
        config_(std::move(config)),
        link_(config_.id, config_.device, log_dir),
        run_silence_(run_silence) {}

  void Start(const std::vector<Job>& queued) {
    for (const auto& job : queued) queue_.push_back(job);
    thread_ = std::thread([this] { Loop(); });
  }
  void Stop() {
    bool waiting = false;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      waiting = confirm_running_;
      if (waiting) stop_cancelled_ = true;
    }
    changed_.notify_all();
    // Nobody will confirm a check for a service that stops: its wait ends now, nothing printed.
    if (waiting) CancelWait();
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
    link_.Stop();
  }

  void Enqueue(const Job& job, bool first = false) {
    {
      std::lock_guard lock(mutex_);
      if (first)
        queue_.push_front(job);
      else
        queue_.push_back(job);
    }
    changed_.notify_all();
  }
  bool Dequeue(const std::string& id) {
    std::lock_guard lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
      if (it->id == id) {
        queue_.erase(it);
        return true;
      }
    return false;
  }
  void CancelWait() {
    std::lock_guard lock(send_mutex_);
    cancel_requested_ = true;  // the driver's 34 then says the operator cancelled; a client did
    link_.Send({{"op", "cancel"}});
  }

  const std::string& id() const { return config_.id; }

  RegisterFigures Figures() {
    RegisterFigures f = [&] {
      std::lock_guard lock(mutex_);
      if (state_ == "connected" && !want_status_ &&
          std::chrono::steady_clock::now() - full_status_time_ > kStatusFreshness) {
        want_status_ = true;  // read by the runner when it is free; the scrape does not wait
        changed_.notify_all();
      }
      RegisterFigures copy = figures_;
      copy.oldest_task_created = current_created_ > 0 ? current_created_ : 0;
      for (const Job& job : queue_)
        if (job.created > 0 && (copy.oldest_task_created == 0 || job.created < copy.oldest_task_created))
          copy.oldest_task_created = job.created;
      return copy;
    }();
    f.status = Status(false);
    return f;
  }
  bool Disconnected() const {
    std::lock_guard lock(mutex_);
    return state_ == "disconnected";
  }

  // The status as last read, at once, with its age: a stale one (`refresh`) is read again by the
  // runner between jobs, never while a request waits.
  json Status(bool refresh) {
    std::unique_lock lock(mutex_);
    if (refresh && state_ == "connected" && std::chrono::steady_clock::now() - full_status_time_ > kStatusFreshness) {
      want_status_ = true;
      changed_.notify_all();
    }
    json s = {{"id", config_.id},
              {"device", config_.device},
              {"connected", state_ == "connected"},
              {"state", state_},
              {"queueLength", queue_.size() + (busy_ ? 1 : 0)}};
    if (!state_detail_.empty()) s["detail"] = state_detail_;
    s["journalOk"] = service_.journal().healthy();
    if (!service_.journal().healthy()) s["journalError"] = service_.journal().error();
    if (!config_.name.empty()) s["name"] = config_.name;
    if (figures_.shift_first_seen > 0 && status_.value("shiftOpen", false))
      s["shiftAge"] = NowSeconds() - figures_.shift_first_seen;  // since the journal first saw it open
    if (status_.is_object()) {
      for (const char* key : {"model", "factoryNumber", "version", "shiftOpen", "shiftNumber", "checkCount",
                              "clockDifference", "hardwareError", "hardwareErrorText", "linkRetries"})
        if (status_.contains(key)) s[key] = status_[key];
      for (const char* key : {"drawerCash", "shiftTurnover"})  // kopecks in, roubles out
        if (status_.contains(key)) s[key] = double(status_.value(key, 0LL)) / 100;
      s["statusAge"] =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - status_time_).count();
    }
    return s;
  }

 private:
  void SetState(const std::string& state, const std::string& detail = "") {
    std::lock_guard lock(mutex_);
    if (state_ != state)
      Log("info", "register-state", {{"register", config_.id}, {"state", state}, {"detail", detail}});
    state_ = state;
    state_detail_ = detail;
  }
  void Remember(const json& status, bool full = false) {
    int64_t open_shift = -1;
    {
      std::lock_guard lock(mutex_);
      if (full) full_status_time_ = std::chrono::steady_clock::now();
      if (status_.is_object())
        status_.update(status);  // counters refresh the fields they have
      else
        status_ = status;
      status_time_ = std::chrono::steady_clock::now();
      if (status_.value("shiftOpen", false) && status_.contains("shiftNumber"))
        open_shift = status_.value("shiftNumber", int64_t(0));
      else if (status_.contains("shiftOpen"))
        figures_.shift_first_seen = 0;
    }
    if (open_shift >= 0 && open_shift != seen_shift_) {  // runner thread only: the journal is written outside the lock
      const int64_t first = service_.journal().ShiftFirstSeen(config_.id, open_shift);
      if (first > 0) seen_shift_ = open_shift;  // 0: the journal could not tell; asked again next time
      std::lock_guard lock(mutex_);
      figures_.shift_first_seen = first;
    } else if (open_shift < 0) {
      seen_shift_ = -1;
    }
    changed_.notify_all();
  }

  // The service's counts of a settled task; `seconds` < 0 when its run time is not known.
  void Count(const std::string& kind, const std::string& status, const json& reply, double seconds) {
    std::lock_guard lock(mutex_);
    if (status == "done") {
      ++figures_.documents[kind];
    } else {
      std::string code = status == "unknown" ? "unknown" : "none";
      if (reply.is_object() && reply.value("code", 0) != 0) code = std::to_string(reply.value("code", 0));
      ++figures_.errors[code];
    }
    if (seconds >= 0) {
      if (figures_.duration_buckets.empty()) figures_.duration_buckets.assign(kDurationBuckets.size(), 0);
      for (size_t i = 0; i < kDurationBuckets.size(); ++i)
        if (seconds <= kDurationBuckets[i]) ++figures_.duration_buckets[i];
      ++figures_.duration_count;
      figures_.duration_sum += seconds;
    }
  }
  bool Pause(std::chrono::milliseconds d) {  // false when stopping
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, d, [&] { return stop_; });
    return !stop_;
  }

  std::optional<json> Call(const json& request, std::chrono::milliseconds silence,
                           const std::function<void(const json&)>& on_event = {},
                           const std::function<void()>& sent = {}) {
    {
      std::lock_guard lock(send_mutex_);
      if (!link_.Running()) return std::nullopt;
    }
    auto reply = link_.Call(request, silence, on_event, sent);
    if (!reply) connected_ = false;
    return reply;
  }

  // The register's counters, or null when it does not answer (then it is reconnected).
  json ReadStatus() {
    auto r = Call({{"op", "status"}}, kStatusSilence);
    if (!r || !r->value("ok", false)) {
      connected_ = false;
      if (r) SetState("disconnected", r->value("message", ""));
      return nullptr;
    }
    Remember((*r)["status"], true);
    return (*r)["status"];
  }

  // The counters a job of `kind` moves, or null when the register does not answer; `record`: the
  // driver's record of the job tagged `tag`, null when it has none.
  json ReadCounters(const std::string& kind, const std::string& tag = "", json* record = nullptr) {
    auto r = Call({{"op", "counters"}, {"kind", kind}, {"tag", tag}}, kStatusSilence);
    if (!r || !r->value("ok", false)) {
      connected_ = false;
      if (r) SetState("disconnected", r->value("message", ""));
      return nullptr;
    }
    if (record) *record = RecordOf(r->value("record", json()), tag);
    return (*r)["counters"];
  }

  bool EnsureConnected() {
    if (!link_.Running()) {
      std::string error;
      std::lock_guard lock(send_mutex_);
      if (!link_.Start(&error)) {
        SetState("disconnected", error);
        return false;
      }
      connected_ = false;
    }
    if (connected_) return true;
    auto r = Call({{"op", "connect"}}, kStatusSilence);
    if (!r || !r->value("ok", false)) {
      SetState("disconnected", r ? r->value("message", "") : "the worker process stopped");
      return false;
    }
    connected_ = true;
    // The first status is read before the register is shown connected: requests are answered from it.
    if (ReadStatus().is_null()) return false;
    SetState("connected");
    return true;
  }

  // A settled job's result on its way to the journal and to the client.
  struct Outcome {
    Job job;
    std::string status;
    Answer answer;
    json reply;
    double seconds = -1;  // its run time, < 0 when not known
    bool told = false;    // the client has it
  };

  // `before`: the job's counters before its document, on record. A result the counters tell
  // again is written lazily (see the journal); any other is made durable before it is told.
  // `record`: the driver's record of this job, when it has one.
  void Finish(const Job& job, Settlement s, const json& reply, const json& after, const json& before = nullptr,
              const json& record = nullptr) {
    Outcome o;
    o.job = job;
    o.reply = reply;
    Answer& a = o.answer;
    std::string& status = o.status;
    const bool from_counters = !reply.is_object();
    const bool client_cancelled = cancel_requested_.exchange(false);
    if (s == Settlement::Printed) {
      status = "done";
      a.body = {{"ok", true}, {"taskId", job.id}, {"status", status}, {"document", Document(job.kind, reply, after)}};
      for (const char* key : {"amount", "type"})  // what it was for: the cash moved, the X report's type
        if (job.args.is_object() && job.args.contains(key)) a.body["document"][key] = job.args[key];
      if (from_counters) a.body["settledFromCounters"] = true;
      // The copies printed: as the driver's record counts them, else as the worker saw them print.
      const json copies = record.is_object()  ? record.value("copiesPrinted", json())
                          : reply.is_object() ? reply.value("copiesPrinted", json())
                                              : json();
      if (job.kind == "receipt" && !copies.is_null()) a.body["document"]["copies"] = copies;
      if (reply.is_object() && !reply.value("ok", false)) {
        a.body["driverReported"] = DriverReport(reply);
        a.body["driverReported"]["message"] = reply.value("message", "");
        Log("warning", "driver-failure-but-printed", {{"register", config_.id}, {"task", job.id}});
      }
    } else if (s == Settlement::NotPrinted) {
      status = "failed";
      json extra = {{"ok", false}, {"taskId", job.id}, {"taskStatus", status}, {"mayHavePrinted", false}};
      std::string detail = "the register's counters show that the document was not printed";
      if (reply.is_object() && !reply.value("ok", false)) {
        extra.update(DriverReport(reply));
        if (reply.contains("step")) extra["step"] = reply["step"];
        detail = reply.value("message", detail);
        if (stop_cancelled_ && reply.value("code", 0) == kCancelledCode) {
          // The wait was ended by the service's stop, not by the operator.
          detail = "служба остановлена: ожидание подтверждения на кассе отменено, чек не напечатан";
          extra["cancelledBy"] = "service";
        } else if (client_cancelled && reply.value("code", 0) == kCancelledCode) {
          detail = "задание отменено клиентом (DELETE /tasks/" + job.id + "), документ не напечатан";
          extra["cancelledBy"] = "client";
        }
      }
      if (from_counters) extra["settledFromCounters"] = true;
      a = Problem(409, "not-printed", "The register did not print the document", detail, extra);
    } else {
      status = "unknown";
      json extra = {{"ok", false}, {"taskId", job.id}, {"taskStatus", status}, {"mayHavePrinted", true}};
      if (reply.is_object()) extra.update(DriverReport(reply));
      const bool for_good = record.is_object() && record.value("state", "") == "unknown";
      a = Problem(502, "outcome-unknown", "It cannot be told whether the document printed",
                  for_good ? "the driver's record of this document: the register's counters moved otherwise than "
                             "this document moves them; check the register's tape"
                  : CountersTell(job.kind) ? "the register's counters moved in a way this job alone does not explain; "
                                             "check the register's tape"
                                           : "this kind of document leaves no counter to tell it by; check the "
                                             "register's tape",
                  extra);
    }
    if (record.is_object()) a.body["driverRecord"] = record;
    o.seconds =
        run_started_ ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *run_started_).count() : -1;
    if (s == Settlement::Printed) {  // figures no counter carries (the shift's turnover) moved: read when next asked
      std::lock_guard lock(mutex_);
      full_status_time_ = {};
    }
    run_started_.reset();
    // A result the counters tell again is told first and written after: lost in a crash between
    // the two, it is settled from the counters again (and this register takes no other job until
    // it is written). Any other is on disk before it is told; one the journal refuses is not told.
    if (CountersTell(job.kind) && before.is_object() && !before.empty() && service_.journal().healthy()) Tell(o);
    Record(o);
  }

  void Tell(Outcome& o) {
    service_.Update(o.job.id, [&](Service::Task& t) {
      t.status = o.status;
      t.answer = o.answer;
      t.finished = true;
      t.held = false;
      t.prompt_open = false;
      t.events.push_back({{"event", o.status}, {"answer", o.answer.body}});
    });
    o.told = true;
  }

  // Writes a settled result; true once it is on record (then told, if it was not yet). A result
  // the journal refuses is kept and written again before this register takes another job; its
  // task stays as the journal last had it, and a client waiting for it is told so.
  bool Record(Outcome& o) {
    if (!service_.journal().Finish(o.job, o.status, o.answer.status, o.answer.body, !o.told)) {
      if (!unwritten_ || unwritten_->job.id != o.job.id) {
        Log("error", "result-not-recorded",
            {{"register", config_.id}, {"task", o.job.id}, {"status", o.status}, {"told", o.told ? "yes" : "no"}});
        unwritten_ = o;
      }
      if (!o.told) service_.Update(o.job.id, [](Service::Task& t) { t.held = true; });
      return false;
    }
    if (!o.told) Tell(o);
    Count(o.job.kind, o.status, o.reply, o.seconds);
    requeued_.erase(o.job.id);
    unwritten_.reset();
    Log("info", "task-settled",
        {{"register", config_.id}, {"task", o.job.id}, {"kind", o.job.kind}, {"status", o.status}});
    return true;
  }

  // A job that never reached the register.
  void FinishUnsent(const Job& job, const std::string& why) {
    Finish(job, Settlement::NotPrinted, json{{"ok", false}, {"code", -1}, {"message", why}}, nullptr);
  }

  // A job whose record the journal did not take: nothing of it was sent (the worker waits for that
  // record before a document's print command). It goes back to the head of the queue, not counted
  // as a run, and runs once the journal takes writes; a client waiting for it is told so.
  void Hold(const Job& job) {
    run_started_.reset();
    service_.journal().SetQueued(job.id);  // lost or refused: "running" without counters runs again too
    service_.Update(job.id, [](Service::Task& t) {
      t.status = "queued";
      t.held = true;
    });
    Log("warning", "task-held",
        {{"register", config_.id}, {"task", job.id}, {"why", "the journal refused its record"}});
    Enqueue(job, true);
  }

  bool Queued(const std::string& id) const {
    std::lock_guard lock(mutex_);
    for (const Job& j : queue_)
      if (j.id == id) return true;
    return false;
  }

  // Jobs left "running" by a crash or a lost link: settled through the driver's record of the job
  // (its worker's connect has read the record file and settled it from the counters by the
  // driver's rules); the counts journaled before and read now decide only for a job the driver
  // has no record of.
  bool SettleRunning() {
    bool failed = false;
    const auto running = service_.journal().WithStatus(config_.id, "running", &failed);
    if (failed) return false;
    for (const Job& job : running) {
      if (Queued(job.id)) continue;  // held: its record did not change back to "queued"
      // On record without counters: its document never started (the worker waits for that record).
      if (CountersTell(job.kind) && !job.before.is_object()) {
        if (!Requeue(job)) FinishUnsent(job, "the job stopped the worker before its document each time");
        continue;
      }
      json record;
      const json after = ReadCounters(job.kind, job.id, &record);
      if (after.is_null()) return false;
      Settlement s = Settle(job.kind, job.args, job.before, after, nullptr, record, job.id);
      if (s == Settlement::Pending) s = Settlement::Unknown;
      Finish(job, s, nullptr, after, job.before, record);
      if (unwritten_) return false;
    }
    return true;
  }

  // The journal holds the job as "running" before any byte of its document goes out, and with the
  // register's counters, on disk, before the command that prints it. For a document the counters
  // tell, the worker's driver reads them itself as the document's first step and waits for this
  // record ("go") before its print command; other jobs are recorded first, durably.
  // A counted job's first record ("running", no counters yet) is written while the worker starts
  // it and need not be durable: lost, or not written at all, the job is found without counters
  // and runs again; its durable record with the counters decides.
  bool MarkRunning(const Job& job, const json& before, bool durable) {
    if (!service_.journal().SetRunning(job.id, before, durable)) {
      Log("error", "journal-write-failed", {{"register", config_.id}, {"task", job.id}});
      return false;
    }
    if (run_started_) return true;
    run_started_ = std::chrono::steady_clock::now();
    service_.Update(job.id, [](Service::Task& t) {
      t.status = "running";
      t.held = false;
      t.events.push_back({{"event", "running"}});
    });
    return true;
  }

  // A job that never reached its document goes back to the head of the queue, a few times at
  // most (a job that stops the worker each time must not stop the register for good). The count
  // is kept until the job's result is on record.
  bool Requeue(const Job& job) {
    if (++requeued_[job.id] > kMaxRequeues) return false;
    run_started_.reset();
    service_.journal().SetQueued(job.id);
    service_.Update(job.id, [](Service::Task& t) { t.status = "queued"; });
    Enqueue(job, true);
    return true;
  }

  // A job taken from the queue: a cancel takes it out of the queue first, so it is still queued.
  void RunJob(const Job& job) {
    const bool counted = CountersTell(job.kind);
    json before = counted ? json() : json::object();
    if (!counted && !MarkRunning(job, before, true)) return Hold(job);
    bool record_refused = false;  // the journal did not take the counters: the worker stopped the document
    const bool confirm = job.args.value("confirm", false);
    auto reply = Call(
        {{"op", "run"}, {"id", job.id}, {"kind", job.kind}, {"args", job.args}},
        confirm ? kConfirmSilence : run_silence_,
        [&](const json& e) {
          const std::string name = e.value("event", "");
          if (name == "before") {
            const bool recorded = MarkRunning(job, e.value("counters", json::object()), true);
            if (recorded)
              before = e.value("counters", json::object());
            else
              record_refused = true;
            std::lock_guard lock(send_mutex_);
            link_.Send({{"op", recorded ? "go" : "stop"}});
            return;
          }
          service_.Update(job.id, [&](Service::Task& t) {
            if (name == "prompt") t.prompt_open = true;
            if (name == "prompt-closed") t.prompt_open = false;
            t.events.push_back(e);
          });
        },
        [&] {
          if (counted) MarkRunning(job, before, false);
        });
    if (!reply) {
      // The worker died or hung. A job on record as running is settled from the counters once a
      // new worker is connected; one that never got its "go" sent nothing and runs again.
      if (before.is_null()) {
        if (record_refused) return Hold(job);
        if (!Requeue(job)) FinishUnsent(job, "the worker process stopped before the document");
      }
      return;
    }
    if (counted && before.is_null()) {
      if (record_refused) return Hold(job);
      // The driver stopped before the document's first byte: nothing was sent. A lost line is
      // waited out (the job stays first); any other refusal is the job's answer.
      const int code = reply->value("code", 0);
      if (!reply->value("ok", false) && (code == kPortErrorCode || code == kInterfaceErrorCode)) {
        connected_ = false;
        if (Requeue(job)) return;
      }
      // (A success without a document never comes from the worker; were it to, it is not a proof.)
      Finish(job, reply->value("ok", false) ? Settlement::Unknown : Settlement::NotPrinted, *reply, nullptr);
      return;
    }
    const json after = reply->value("after", json());
    if (after.is_object()) Remember(after);
    const json record = RecordOf(reply->value("record", json()), job.id);
    const Settlement s = Settle(job.kind, job.args, before, after, *reply, record, job.id);
    if (s == Settlement::Pending) {
      connected_ = false;  // the register stopped answering: reconnect, then settle
      return;
    }
    Finish(job, s, *reply, after, before, record);
  }

  // One turn of the runner; false when it should pause before the next.
  bool Turn() {
    if (unwritten_) {  // a result the journal refused is written before anything else
      Outcome o = *unwritten_;
      if (!Record(o)) return false;
    }
    if (!EnsureConnected() || !SettleRunning()) return false;
    std::optional<Job> next;
    bool want_status = false;
    {
      // No job is taken while the journal refuses writes: it could not be recorded.
      const bool journal_ok = service_.journal().healthy();
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 1s, [&] { return stop_ || (journal_ok && !queue_.empty()) || want_status_; });
      if (stop_) return true;
      want_status = want_status_;
      want_status_ = false;
      if (journal_ok && !queue_.empty()) {
        next = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        current_created_ = next->created > 0 ? next->created : NowSeconds();
        confirm_running_ = next->args.value("confirm", false);
      }
    }
    // A stale status is read between jobs, so a busy register's status stays fresh too.
    if (want_status) ReadStatus();
    if (next) {
      current_ = next;
      RunJob(*next);
      current_.reset();
    }
    Idle();
    return true;
  }

  void Idle() {
    std::lock_guard lock(mutex_);
    busy_ = false;
    confirm_running_ = false;
    current_created_ = 0;
  }

  // Nothing thrown ends the runner: the job in hand is left as the journal has it (settled from
  // the counters when "running", run again when "queued") and the runner goes on.
  void Loop() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) break;
      }
      bool go_on = false;
      try {
        go_on = Turn();
      } catch (const std::exception& e) {
        Log("error", "runner-error", {{"register", config_.id}, {"error", e.what()}});
        Recover();
      } catch (...) {
        Log("error", "runner-error", {{"register", config_.id}, {"error", "unknown exception"}});
        Recover();
      }
      if (!go_on && !Pause(kReconnectPause)) break;
    }
  }

  void Recover() {
    try {
      if (current_) {
        bool failed = false;
        const auto job = service_.journal().Find(current_->id, &failed);
        if (!failed && job && job->status == "queued" && !Queued(job->id) && !Requeue(*current_))
          FinishUnsent(*current_, "the job stopped the service's runner each time");
      }
    } catch (...) {
    }
    current_.reset();
    run_started_.reset();
    connected_ = false;
    Idle();
  }

  Service& service_;
  RegisterConfig config_;
  WorkerLink link_;
  const std::chrono::milliseconds run_silence_;  // between events of a print job: the watchdog
  std::thread thread_;
  mutable std::mutex mutex_;
  std::mutex send_mutex_;
  std::atomic<bool> cancel_requested_{false};  // a client's DELETE cancelled the running job's wait
  std::condition_variable changed_;
  std::deque<Job> queue_;
  bool stop_ = false, want_status_ = false, busy_ = false;
  bool confirm_running_ = false;             // the job in hand may wait for the operator's confirmation
  std::atomic<bool> stop_cancelled_{false};  // the service's stop cancelled that wait
  int64_t current_created_ = 0;              // when the job in hand was queued (Unix seconds)
  std::optional<Job> current_;               // runner thread only
  std::optional<Outcome> unwritten_;         // runner thread only: a result the journal refused
  bool connected_ = false;                   // runner thread only
  int64_t seen_shift_ = -1;                  // runner thread only
  std::map<std::string, int> requeued_;      // runner thread only
  std::optional<std::chrono::steady_clock::time_point> run_started_;  // runner thread only
  RegisterFigures figures_;
  std::string state_ = "connecting", state_detail_;
  json status_;
  std::chrono::steady_clock::time_point status_time_{}, full_status_time_{};
};

Service::Service(Journal& journal, std::vector<RegisterConfig> registers, std::string log_dir,
                 std::chrono::seconds watchdog)
    : journal_(journal), log_dir_(std::move(log_dir)) {
  for (auto& r : registers) {
    const std::string dir = log_dir_.empty() ? "" : log_dir_ + "/" + r.id + "/";
    runners_.push_back(std::make_unique<Runner>(*this, r, dir, watchdog));
  }
}

Service::~Service() { Stop(); }

void Service::Track(const Job& job, const std::string& status) {
  auto t = std::make_shared<Task>();
  t->id = job.id;
  t->register_id = job.register_id;
  t->kind = job.kind;
  t->status = status;
  std::lock_guard lock(tasks_mutex_);
  tasks_[job.id] = t;
}

bool Service::Start() {
  // Every unfinished job is read before any runner starts: one the journal cannot tell is not
  // left behind in it.
  std::vector<std::vector<Job>> queued(runners_.size());
  for (size_t i = 0; i < runners_.size(); ++i)
    for (const char* status : {"running", "queued"}) {
      bool failed = false;
      const auto jobs = journal_.WithStatus(runners_[i]->id(), status, &failed);
      if (failed) return false;
      for (const Job& job : jobs) {
        Track(job, job.status);
        if (job.status == "queued") queued[i].push_back(job);
      }
    }
  for (size_t i = 0; i < runners_.size(); ++i) runners_[i]->Start(queued[i]);
  journal_watch_ = std::thread([this] { WatchJournal(); });
  return true;
}

void Service::Stop() {
  {
    std::lock_guard lock(watch_mutex_);
    stopping_ = true;
  }
  watch_stop_.notify_all();
  for (auto& r : runners_) r->Stop();
  for (auto& r : runners_) r->Join();
  if (journal_watch_.joinable()) journal_watch_.join();
  tasks_changed_.notify_all();
  tasks_finished_.notify_all();
}

void Service::WatchJournal() {
  auto next_check = std::chrono::steady_clock::now() + kJournalCheck;
  std::unique_lock lock(watch_mutex_);
  while (!stopping_) {
    watch_stop_.wait_for(lock, kJournalRetry, [&] { return stopping_.load(); });
    if (stopping_) break;
    lock.unlock();
    if (!journal_.healthy()) {
      if (!journal_.corrupt()) journal_.Probe();  // the runners take jobs again once it takes writes
    } else if (std::chrono::steady_clock::now() >= next_check) {
      journal_.Check();
      next_check = std::chrono::steady_clock::now() + kJournalCheck;
    }
    lock.lock();
  }
}

Runner* Service::Find(const std::string& register_id) const {
  for (auto& r : runners_)
    if (r->id() == register_id) return r.get();
  return nullptr;
}

bool Service::HasRegister(const std::string& register_id) const { return Find(register_id) != nullptr; }

void Service::Update(const std::string& task_id, const std::function<void(Task&)>& change) {
  bool finished = false;
  {
    std::lock_guard lock(tasks_mutex_);
    auto it = tasks_.find(task_id);
    if (it == tasks_.end()) return;
    change(*it->second);
    finished = it->second->finished || it->second->held;
    // Finished tasks are in the journal; memory keeps the recent ones for waiting clients.
    if (tasks_.size() > kTasksInMemory)
      for (auto i = tasks_.begin(); i != tasks_.end();)
        i = i->second->finished && i->first != task_id ? tasks_.erase(i) : std::next(i);
  }
  tasks_changed_.notify_all();
  if (finished) tasks_finished_.notify_all();  // a waiting request is not woken by each progress event
}

Answer Service::Stored(const Job& job) const {
  if (job.status == "done" || job.status == "failed" || job.status == "unknown") {
    Answer a;
    a.status = job.http_status;
    a.body = job.result;
    return a;
  }
  Answer a;
  a.status = 202;
  a.body = {{"ok", true}, {"taskId", job.id}, {"status", job.status}};
  a.headers["Location"] = "/tasks/" + job.id;
  return a;
}

Answer Service::Wait(const std::string& task_id, std::chrono::milliseconds wait, const std::function<bool()>& gone) {
  std::unique_lock lock(tasks_mutex_);
  auto it = tasks_.find(task_id);
  if (it != tasks_.end()) {
    auto task = it->second;
    // A task the journal holds back is not finished: the client hears that, not a result. In
    // short steps when someone may leave: a client that has gone is not waited for.
    const auto held = [&] { return task->held && !journal_.healthy(); };
    const auto until = std::chrono::steady_clock::now() + wait;
    const auto step = gone ? std::chrono::milliseconds(250) : wait;
    while (!task->finished && !held() && !stopping_ && std::chrono::steady_clock::now() < until && !(gone && gone()))
      tasks_finished_.wait_for(
          lock, std::min<std::chrono::steady_clock::duration>(step, until - std::chrono::steady_clock::now()),
          [&] { return task->finished || held() || stopping_; });
    if (task->finished) return task->answer;
    if (held()) return JournalUnavailable(journal_, task_id, task->status);
    Answer a;
    a.status = 202;
    a.body = {{"ok", true}, {"taskId", task_id}, {"status", task->status}};
    a.headers["Location"] = "/tasks/" + task_id;
    return a;
  }
  lock.unlock();
  bool failed = false;
  auto job = journal_.Find(task_id, &failed);
  if (failed) return JournalUnavailable(journal_, task_id);
  if (!job) return Problem(404, "unknown-task", "No such task", "no task " + task_id + " in the journal");
  return Stored(*job);
}

Answer Service::Submit(const std::string& register_id, const std::string& kind, const json& args,
                       const std::string& idempotency_key, std::chrono::milliseconds wait,
                       const std::function<bool()>& gone) {
  Runner* runner = Find(register_id);
  if (!runner) return Problem(404, "unknown-register", "No such register", "no register named " + register_id);
  Job job;
  job.id = NewTaskId();
  job.register_id = register_id;
  job.kind = kind;
  job.idempotency_key = idempotency_key;
  job.args = args;
  // The same key means the same request: the same register, operation and arguments.
  const std::string canonical = register_id + "\n" + kind + "\n" + args.dump();
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : canonical) h = (h ^ c) * 1099511628211ULL;
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
  job.fingerprint = hex + std::string(":") + std::to_string(canonical.size());
  job.created = NowSeconds();
  {
    std::lock_guard lock(submit_mutex_);
    // A known key is answered from the journal before anything else, even while stopping. A new
    // job is written with its key in one statement: a known key writes nothing and is looked up.
    // While the journal refuses writes nothing new is taken: it could not be recorded.
    const bool refused = stopping_ || runner->Disconnected() || !journal_.healthy();
    Journal::Insert added = Journal::Insert::KeyKnown;
    // Lazily when the client waits for the result: the document's start makes it durable.
    if (!refused) added = journal_.Add(job, wait.count() == 0);
    if (added == Journal::Insert::KeyKnown && !idempotency_key.empty()) {
      bool failed = false;
      auto known = journal_.FindByKey(idempotency_key, &failed);
      if (failed) return JournalUnavailable(journal_);
      if (known) {
        if (known->fingerprint != job.fingerprint)
          return Problem(422, "idempotency-key-reused", "The Idempotency-Key was used for another request",
                         "key " + idempotency_key + " belongs to task " + known->id + " with a different request",
                         {{"field", "Idempotency-Key"}, {"taskId", known->id}});
        Log("info", "idempotent-replay", {{"register", register_id}, {"task", known->id}});
        job.id = known->id;
        goto wait;
      }
    }
    if (refused) {
      if (!stopping_ && !journal_.healthy()) return JournalUnavailable(journal_);
      Answer a = stopping_ ? Problem(503, "stopping", "The service is stopping",
                                     "no new jobs are taken while the service stops")
                           : Problem(503, "register-disconnected", "The register is not connected",
                                     "register " + register_id + " does not answer; nothing was queued");
      a.headers["Retry-After"] = std::to_string(kRetryAfterSeconds);
      return a;
    }
    // Not written: the disk refused.
    if (added == Journal::Insert::Failed) return JournalUnavailable(journal_);
    // The key's job was pruned between the two statements.
    if (added != Journal::Insert::Inserted)
      return Problem(500, "journal", "The journal refused the job", "the job could not be written; nothing was queued");
    Track(job, "queued");
    Log("info", "task-queued", {{"register", register_id}, {"task", job.id}, {"kind", kind}});
    runner->Enqueue(job);
  }
wait:
  Answer a = Wait(job.id, wait, gone);
  // The client now holds the id of a task that is not finished: it must outlive a power cut.
  if (a.status == 202 && !journal_.Flush()) return JournalUnavailable(journal_, job.id, a.body.value("status", ""));
  return a;
}

Answer Service::Registers() {
  Answer a;
  a.body = json::array();
  for (auto& r : runners_) a.body.push_back(r->Status(false));
  return a;
}

std::vector<RegisterFigures> Service::Figures() {
  std::vector<RegisterFigures> all;
  for (auto& r : runners_) all.push_back(r->Figures());
  return all;
}

Answer Service::RecentTasks(const std::string& register_id, int limit) {
  if (!register_id.empty() && !Find(register_id))
    return Problem(404, "unknown-register", "No such register", "no register named " + register_id);
  Answer a;
  a.body = json::array();
  bool failed = false;
  const auto recent = journal_.Recent(register_id, limit, &failed);
  if (failed) return JournalUnavailable(journal_);
  for (const Job& job : recent) {
    json t = {{"taskId", job.id},       {"register", job.register_id}, {"kind", job.kind}, {"status", job.status},
              {"created", job.created}, {"updated", job.updated},      {"result", nullptr}};
    if (job.status == "done" || job.status == "failed" || job.status == "unknown") t["result"] = job.result;
    a.body.push_back(t);
  }
  return a;
}

Answer Service::RegisterStatus(const std::string& register_id) {
  Runner* r = Find(register_id);
  if (!r) return Problem(404, "unknown-register", "No such register", "no register named " + register_id);
  Answer a;
  a.body = r->Status(true);
  return a;
}

Answer Service::TaskState(const std::string& task_id) {
  {
    // A finished task is told from memory: its result may be told before the journal has it.
    std::lock_guard lock(tasks_mutex_);
    auto it = tasks_.find(task_id);
    if (it != tasks_.end() && it->second->finished) {
      const Task& t = *it->second;
      Answer a;
      a.body = TaskBody(t.id, t.register_id, t.kind, t.status, t.answer.body);
      return a;
    }
  }
  bool failed = false;
  auto job = journal_.Find(task_id, &failed);
  if (failed) return JournalUnavailable(journal_, task_id);
  if (!job) return Problem(404, "unknown-task", "No such task", "no task " + task_id + " in the journal");
  const bool settled = job->status == "done" || job->status == "failed" || job->status == "unknown";
  Answer a;
  a.body = TaskBody(job->id, job->register_id, job->kind, job->status, settled ? job->result : json());
  return a;
}

Answer Service::Cancel(const std::string& task_id) {
  bool failed = false;
  auto job = journal_.Find(task_id, &failed);
  if (failed) return JournalUnavailable(journal_, task_id);
  if (!job) return Problem(404, "unknown-task", "No such task", "no task " + task_id + " in the journal");
  Runner* runner = Find(job->register_id);
  if (job->status == "queued" && runner && runner->Dequeue(task_id)) {
    Answer a = Problem(409, "cancelled", "The task was cancelled", "cancelled before it was sent to the register",
                       {{"ok", false}, {"taskId", task_id}, {"taskStatus", "failed"}, {"mayHavePrinted", false}});
    if (!journal_.Finish(*job, "failed", a.status, a.body)) {
      runner->Enqueue(*job, true);  // the cancel is not on record: the task stays queued
      return JournalUnavailable(journal_, task_id, "queued");
    }
    Update(task_id, [&](Task& t) {
      t.status = "failed";
      t.answer = a;
      t.finished = true;
      t.events.push_back({{"event", "failed"}, {"answer", a.body}});
    });
    return TaskState(task_id);
  }
  bool waiting = false, finished = false;
  {
    std::lock_guard lock(tasks_mutex_);
    auto it = tasks_.find(task_id);
    waiting = it != tasks_.end() && it->second->prompt_open && !it->second->finished;
    finished = it != tasks_.end() && it->second->finished;
  }
  // A finished task has nothing left to cancel: a conflict, with the state it finished in.
  auto already_finished = [&] {
    return Problem(409, "already-finished", "The task has finished", "задание уже завершено: отменять нечего",
                   {{"taskId", task_id}, {"taskStatus", TaskState(task_id).body.value("status", "")}});
  };
  if (finished || job->status == "done" || job->status == "failed") return already_finished();
  if (waiting && runner) {
    runner->CancelWait();
    Wait(task_id, 10s);
    return TaskState(task_id);
  }
  if (job->status == "running")
    return Problem(409, "not-cancellable", "The task is running",
                   "a task can be cancelled while it is queued or while the register waits for confirmation",
                   {{"taskId", task_id}});
  return TaskState(task_id);
}

void Service::StreamClosed() {
  {
    std::lock_guard lock(tasks_mutex_);
    --open_streams_;
  }
  tasks_changed_.notify_all();
}

void Service::WaitForStreams(std::chrono::milliseconds limit) {
  std::unique_lock lock(tasks_mutex_);
  tasks_changed_.wait_for(lock, limit, [&] { return open_streams_ <= 0; });
}

bool Service::Events(const std::string& task_id, size_t from, std::chrono::milliseconds timeout, std::vector<json>* out,
                     bool* finished) {
  std::unique_lock lock(tasks_mutex_);
  auto it = tasks_.find(task_id);
  if (it == tasks_.end()) {
    lock.unlock();
    bool failed = false;
    auto job = journal_.Find(task_id, &failed);
    if (failed) {
      *finished = true;
      out->push_back({{"event", "journal-unavailable"}, {"answer", JournalUnavailable(journal_, task_id).body}});
      return true;
    }
    if (!job) return false;
    *finished = job->status == "done" || job->status == "failed" || job->status == "unknown";
    if (from == 0 && *finished) out->push_back({{"event", job->status}, {"answer", job->result}});
    return true;
  }
  auto task = it->second;
  tasks_changed_.wait_for(lock, timeout, [&] { return task->events.size() > from; });
  for (size_t i = from; i < task->events.size(); ++i) out->push_back(task->events[i]);
  *finished = task->finished;
  return true;
}

}  // namespace vn::gateway
