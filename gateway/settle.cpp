// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "settle.h"

#include <cmath>

namespace vn::gateway {

using nlohmann::json;

bool CountersTell(const std::string& kind) {
  return kind == "receipt" || kind == "deposit" || kind == "withdraw" || kind == "z-report";
}

bool FiscalDocument(const std::string& kind) { return CountersTell(kind) || kind == "x-report"; }

namespace {

std::optional<Settlement> FromCounters(const std::string& kind, const json& args, const json& before,
                                       const json& after) {
  const long long shift0 = before.value("shiftNumber", -1), shift1 = after.value("shiftNumber", -1);
  if (kind == "receipt") {
    if (shift1 != shift0) return Settlement::Unknown;
    const long long moved = after.value("checkCount", 0LL) - before.value("checkCount", 0LL);
    return moved == 1 ? Settlement::Printed : moved == 0 ? Settlement::NotPrinted : Settlement::Unknown;
  }
  if (kind == "deposit" || kind == "withdraw") {
    const long long amount = std::llround(args.value("amount", 0.0) * 100);
    const long long moved = after.value("drawerCash", 0LL) - before.value("drawerCash", 0LL);
    if (moved == 0) return Settlement::NotPrinted;
    return moved == (kind == "deposit" ? amount : -amount) ? Settlement::Printed : Settlement::Unknown;
  }
  if (kind == "z-report") {
    return shift1 == shift0 + 1 ? Settlement::Printed : shift1 == shift0 ? Settlement::NotPrinted : Settlement::Unknown;
  }
  return std::nullopt;
}

// A success is given only for a printed document.
bool ReturnedPrinted(const json& reply) { return reply.is_object() && reply.value("ok", false); }

}  // namespace

bool AnswerLost(const json& reply) {
  if (!reply.is_object()) return true;
  if (reply.value("ok", false)) return false;
  // Link codes of the line itself: no port, no (valid) reply, a reply that cannot be read.
  const int link = reply.value("linkCode", 0);
  if (link == 7 || link == 8 || link == 11) return true;
  // The driver's codes for a lost port or line, and for a reply it has no meaning for.
  const int code = reply.value("code", 0);
  return code == 1 || code == 2 || code == 91;
}

json RecordOf(const json& record, const std::string& tag) {
  if (tag.empty() || !record.is_object() || record.value("tag", "") != tag) return nullptr;
  return record;
}

Settlement Settle(const std::string& kind, const json& args, const json& before, const json& after, const json& reply,
                  const json& record, const std::string& tag) {
  // The driver keeps a record of every fiscal attempt and settles it by its own rules (the same
  // register, the counters moved exactly as this document moves them, the turnover included, a
  // register let go in between): once it has settled this job's record, that decides, and its
  // "unknown for good" is final. A record not settled yet is asked again.
  if (const json own = RecordOf(record, tag); own.is_object()) {
    const std::string state = own.value("state", "");
    if (state == "printed") return Settlement::Printed;
    if (state == "not-printed") return Settlement::NotPrinted;
    if (state == "unknown") return Settlement::Unknown;
    if (ReturnedPrinted(reply)) return Settlement::Printed;
    return Settlement::Pending;
  }
  // No record of this job: the driver settled it at once (a record is dropped when its outcome is
  // known with the answer) or the job left none (free lines, the drawer, the display, a job that
  // never reached its document). Then the counts the service journaled decide, as before.
  if (CountersTell(kind) && before.is_object() && after.is_object())
    if (auto s = FromCounters(kind, args, before, after)) return *s;
  const bool returned = reply.is_object();
  if (returned && reply.value("ok", false))
    return Settlement::Printed;  // a success is given only for a printed document
  if (!CountersTell(kind)) {
    // An X report, free lines, the drawer, the display: told by their own result alone (the
    // driver's last document may be an earlier check). A refusal is not printed; a lost answer
    // may have printed.
    return returned && !AnswerLost(reply) ? Settlement::NotPrinted : Settlement::Unknown;
  }
  const json last = returned ? reply.value("lastDocument", json()) : json();
  if (last.is_object()) {
    const int outcome = last.value("outcome", -1);
    if (outcome == 1) return Settlement::Printed;
    if (outcome == 0) return Settlement::NotPrinted;
  }
  // A fiscal job whose counters could not be read: the register settles it when it answers again.
  return Settlement::Pending;
}

}  // namespace vn::gateway
