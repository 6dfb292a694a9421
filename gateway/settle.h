// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Settling a job from the register's own counters: before it ran and after (or at the next
// start). A fiscal document moves a counter; when the counters moved exactly as the job would
// move them it printed, when they did not move it did not, and anything else cannot be told.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vn::gateway {

enum class Settlement { Printed, NotPrinted, Unknown, Pending };

// `after` null: the register could not be asked. `reply`: the worker's report of the driver call
// ("ok", "code", "linkCode", "lastDocument"), null when the call did not return.
// `record`: the driver's document record as the worker read it ("tag", "state", ...), null when
// it had none; it speaks of this job only when its tag is `tag` (the job's id).
// Pending: not settled yet, ask the register again later.
Settlement Settle(const std::string& kind, const nlohmann::json& args, const nlohmann::json& before,
                  const nlohmann::json& after, const nlohmann::json& reply, const nlohmann::json& record = nullptr,
                  const std::string& tag = "");

// The driver's record when it is the record of the job tagged `tag`, else null.
nlohmann::json RecordOf(const nlohmann::json& record, const std::string& tag);

// Whether a failed driver call may still have reached the register's printer: its answer was lost
// on the line (or could not be read), so the command may have been carried out.
bool AnswerLost(const nlohmann::json& reply);

// Whether the counters can tell this kind of job at all.
bool CountersTell(const std::string& kind);
// Whether the driver's VellNordaLastDocument speaks of this kind of job: the fiscal documents.
// After free lines, the drawer or the display it still tells of an earlier document.
bool FiscalDocument(const std::string& kind);

}  // namespace vn::gateway
