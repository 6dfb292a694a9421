// Settling a job from the register's own counters: before it ran and after (or at the next
// start). A fiscal document moves a counter; when the counters moved exactly as the job would
// move them it printed, when they did not move it did not, and anything else cannot be told.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vn::gateway {

enum class Settlement { Printed, NotPrinted, Unknown, Pending };

// `after` null: the register could not be asked. `driver_ok`: the driver's own result when the
// call returned. `last_document`: VellNordaLastDocument's report when it had one.
// Pending: not settled yet, ask the register again later.
Settlement Settle(const std::string& kind, const nlohmann::json& args, const nlohmann::json& before,
                  const nlohmann::json& after, std::optional<bool> driver_ok, const nlohmann::json& last_document);

// Whether the counters can tell this kind of job at all.
bool CountersTell(const std::string& kind);
// Whether the driver's VellNordaLastDocument speaks of this kind of job: the fiscal documents.
// After free lines, the drawer or the display it still tells of an earlier document.
bool FiscalDocument(const std::string& kind);

}  // namespace vn::gateway
