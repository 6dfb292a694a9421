// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Settling a job from the register's counters: the rules in one table.
#include "gateway/settle.h"

#include <gtest/gtest.h>

namespace vn::gateway {
namespace {

using nlohmann::json;

// One row of the table. `what` names the row in a failure message, `kind` picks which counters
// settle the job, and `args` carries the job's own parameters (a deposit's amount). `before` and
// `after` are the counters read around the job, and a null `after` means they could not be read.
struct Case {
  const char* what;
  const char* kind;
  json args, before, after;
  json reply;  // the worker's report of the driver call; null: it did not return
  Settlement expected;
};

// Each row goes through Settle on its own. Where both readings exist, the counters decide even
// against the driver's report. Only when `after` is null do the reply and its lastDocument decide.
// Kinds whose counters cannot show the job go by the reply alone.
TEST(Settle, FromTheRegistersCounters) {
  // Receipt rows compare checkCount within one shiftNumber. From 10 to 11 is Printed, 10 to 10 is
  // NotPrinted, and 10 to 12 is Unknown, since one job cannot account for two checks. A move to
  // shift 5 is also Unknown.
  const json check0 = {{"shiftNumber", 4}, {"checkCount", 10}};
  // A default-constructed json is null. As `after` it stands for counters that could not be read,
  // and as `reply` for a driver call that did not return.
  const json null;
  // Driver results: a success; the register's refusal (a wrong password); the line's lost answer;
  // a reply the driver could not read; no port; a job the worker refused before any driver call.
  const json ok = {{"ok", true}};
  // Across the rows, a refusal settles as NotPrinted for every kind. For the kinds without
  // counters, a lost answer, an unreadable reply or a missing port settles as Unknown.
  const json refused = {{"ok", false}, {"code", 93}, {"linkCode", 25}};
  const json lost = {{"ok", false}, {"code", 2}, {"linkCode", 8}};
  const json garbled = {{"ok", false}, {"code", 2}, {"linkCode", 11}};
  const json no_port = {{"ok", false}, {"code", 1}};
  // A job the worker refused settles as NotPrinted, since no driver call was made.
  const json bad_job = {{"ok", false}, {"code", -1}};
  // Takes the reply by value, so the shared constants stay unchanged when a row adds lastDocument.
  // For a receipt whose counters are unreadable, outcome 1 gives Printed, 0 gives NotPrinted and
  // -1 gives Pending. For the other kinds lastDocument is never consulted.
  const auto With = [](json reply, const json& last_document) {
    reply["lastDocument"] = last_document;
    return reply;
  };
  // The deposit rows show drawerCash in hundredths. An amount of 150.10 moves 1000 to 1000 + 15010
  // = 16010, and a withdrawal of 5 moves 1000 to 500. A deposit of 5 that shows 1200 moved by 200
  // instead of 500, so it settles as Unknown.
  const Case cases[] = {
      {"check count moved by one",
       "receipt",
       {},
       check0,
       {{"shiftNumber", 4}, {"checkCount", 11}},
       null,
       Settlement::Printed},
      {"check count did not move", "receipt", {}, check0, check0, null, Settlement::NotPrinted},
      {"counters beat the driver's success", "receipt", {}, check0, check0, ok, Settlement::NotPrinted},
      {"counters beat the driver's failure",
       "receipt",
       {},
       check0,
       {{"shiftNumber", 4}, {"checkCount", 11}},
       lost,
       Settlement::Printed},
      {"two checks: someone else printed too",
       "receipt",
       {},
       check0,
       {{"shiftNumber", 4}, {"checkCount", 12}},
       null,
       Settlement::Unknown},
      {"another shift", "receipt", {}, check0, {{"shiftNumber", 5}, {"checkCount", 0}}, null, Settlement::Unknown},
      {"unreadable after, driver success", "receipt", {}, check0, null, ok, Settlement::Printed},
      {"unreadable after, last document printed",
       "receipt",
       {},
       check0,
       null,
       With(lost, {{"outcome", 1}}),
       Settlement::Printed},
      {"unreadable after, last document not printed",
       "receipt",
       {},
       check0,
       null,
       With(lost, {{"outcome", 0}}),
       Settlement::NotPrinted},
      {"unreadable after, driver failure: ask again",
       "receipt",
       {},
       check0,
       null,
       With(lost, {{"outcome", -1}}),
       Settlement::Pending},
      {"unreadable after, not returned: ask again", "receipt", {}, check0, null, null, Settlement::Pending},
      {"deposit moved the drawer",
       "deposit",
       {{"amount", 150.10}},
       {{"drawerCash", 1000}},
       {{"drawerCash", 16010}},
       null,
       Settlement::Printed},
      {"withdrawal moved the drawer",
       "withdraw",
       {{"amount", 5}},
       {{"drawerCash", 1000}},
       {{"drawerCash", 500}},
       null,
       Settlement::Printed},
      {"drawer unmoved",
       "deposit",
       {{"amount", 5}},
       {{"drawerCash", 1000}},
       {{"drawerCash", 1000}},
       null,
       Settlement::NotPrinted},
      {"drawer moved by another amount",
       "deposit",
       {{"amount", 5}},
       {{"drawerCash", 1000}},
       {{"drawerCash", 1200}},
       null,
       Settlement::Unknown},
      {"Z report: next shift", "z-report", {}, {{"shiftNumber", 4}}, {{"shiftNumber", 5}}, null, Settlement::Printed},
      {"Z report: same shift",
       "z-report",
       {},
       {{"shiftNumber", 4}},
       {{"shiftNumber", 4}},
       null,
       Settlement::NotPrinted},
      // Kinds the counters do not tell: their own result alone.
      {"X report cut off", "x-report", {}, json::object(), json::object(), null, Settlement::Unknown},
      {"X report returned", "x-report", {}, json::object(), json::object(), ok, Settlement::Printed},
      {"X report's answer lost", "x-report", {}, json::object(), json::object(), lost, Settlement::Unknown},
      {"X report's reply unreadable", "x-report", {}, json::object(), json::object(), garbled, Settlement::Unknown},
      {"X report refused", "x-report", {}, json::object(), json::object(), refused, Settlement::NotPrinted},
      // The driver's last document is an earlier check: it says nothing of this X report.
      {"X report refused after a printed check",
       "x-report",
       {},
       json::object(),
       json::object(),
       With(refused, {{"outcome", 1}}),
       Settlement::NotPrinted},
      {"X report lost after a printed check",
       "x-report",
       {},
       json::object(),
       json::object(),
       With(lost, {{"outcome", 1}}),
       Settlement::Unknown},
      {"free lines refused", "lines", {}, json::object(), json::object(), refused, Settlement::NotPrinted},
      {"free lines' answer lost", "lines", {}, json::object(), json::object(), lost, Settlement::Unknown},
      {"free lines refused after a printed check",
       "lines",
       {},
       json::object(),
       json::object(),
       With(refused, {{"outcome", 1}}),
       Settlement::NotPrinted},
      {"drawer's answer lost", "drawer", {}, json::object(), json::object(), lost, Settlement::Unknown},
      {"drawer: no port", "drawer", {}, json::object(), json::object(), no_port, Settlement::Unknown},
      {"drawer refused", "drawer", {}, json::object(), json::object(), refused, Settlement::NotPrinted},
      {"display refused after a printed check",
       "display",
       {},
       json::object(),
       json::object(),
       With(refused, {{"outcome", 1}}),
       Settlement::NotPrinted},
      {"a job the worker could not read", "lines", {}, json::object(), json::object(), bad_job, Settlement::NotPrinted},
  };
  // `<< c.what` tags each failure with its row's name. Because EXPECT_EQ does not stop the loop,
  // one run reports every failing row.
  for (const Case& c : cases) EXPECT_EQ(Settle(c.kind, c.args, c.before, c.after, c.reply), c.expected) << c.what;
}

// The driver's record of the job decides once it is settled; only a record of this very job
// (its tag) speaks, and without one the counts decide as above.
TEST(Settle, FromTheDriversRecord) {
  // The same counters as the table above. `moved` is one check later in the same shift, so without
  // a record it settles a receipt as Printed.
  const json check0 = {{"shiftNumber", 4}, {"checkCount", 10}};
  const json moved = {{"shiftNumber", 4}, {"checkCount", 11}};
  const json null;
  const json ok = {{"ok", true}};
  const json lost = {{"ok", false}, {"code", 2}, {"linkCode", 8}};
  // Builds the driver's record of a job: the tag it was filed under and its state.
  const auto Record = [](const char* tag, const char* state) { return json{{"tag", tag}, {"state", state}}; };
  // Like Case but without args, since Settle gets an empty object here. `record` is the driver's
  // record passed to Settle, null when there is none.
  struct RecordCase {
    const char* what;
    const char* kind;
    json before, after, reply, record;
    Settlement expected;
  };
  // The states printed, not-printed and unknown are final and override both the counters and the
  // reply. The states unsettled and in-flight give Pending.
  const RecordCase cases[] = {
      {"printed, counts unreadable", "receipt", check0, null, lost, Record("job-1", "printed"), Settlement::Printed},
      {"printed, beats the counts", "receipt", check0, check0, null, Record("job-1", "printed"), Settlement::Printed},
      {"not printed, beats the counts", "receipt", check0, moved, null, Record("job-1", "not-printed"),
       Settlement::NotPrinted},
      // The count moved by one but the turnover did not move by this check: only the tape tells.
      {"unknown for good, though the count moved by one", "receipt", check0, moved, null, Record("job-1", "unknown"),
       Settlement::Unknown},
      {"unknown for good, driver success", "receipt", check0, moved, ok, Record("job-1", "unknown"),
       Settlement::Unknown},
      {"deposit printed", "deposit", json{{"drawerCash", 0}}, null, lost, Record("job-1", "printed"),
       Settlement::Printed},
      {"Z report not printed", "z-report", json{{"shiftNumber", 4}}, null, lost, Record("job-1", "not-printed"),
       Settlement::NotPrinted},
      {"not settled yet: ask again", "receipt", check0, moved, lost, Record("job-1", "unsettled"), Settlement::Pending},
      {"in flight: ask again", "receipt", check0, check0, null, Record("job-1", "in-flight"), Settlement::Pending},
      {"another job's record: the counts decide", "receipt", check0, moved, null, Record("job-2", "not-printed"),
       Settlement::Printed},
      {"an untagged record: the counts decide", "receipt", check0, check0, null, Record("", "printed"),
       Settlement::NotPrinted},
      {"no record: the counts decide", "receipt", check0, moved, lost, null, Settlement::Printed},
  };
  // Every call asks about "job-1". Records tagged "job-2" or "" are ignored, so the counters
  // decide: `moved` gives Printed and unmoved gives NotPrinted.
  for (const RecordCase& c : cases)
    EXPECT_EQ(Settle(c.kind, json::object(), c.before, c.after, c.reply, c.record, "job-1"), c.expected) << c.what;
  // Even a record tagged "job-1" is dropped when the id asked for is empty, so a job without an id
  // never takes the record path.
  EXPECT_TRUE(RecordOf(Record("job-1", "printed"), "").is_null()) << "a job without an id has no record";
}

}  // namespace
}  // namespace vn::gateway
