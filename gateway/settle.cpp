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

}  // namespace

Settlement Settle(const std::string& kind, const json& args, const json& before, const json& after,
                  std::optional<bool> driver_ok, const json& last_document) {
  if (CountersTell(kind) && before.is_object() && after.is_object())
    if (auto s = FromCounters(kind, args, before, after)) return *s;
  if (driver_ok && *driver_ok) return Settlement::Printed;  // a success is given only for a printed document
  if (last_document.is_object() && FiscalDocument(kind)) {
    const int outcome = last_document.value("outcome", -1);
    if (outcome == 1) return Settlement::Printed;
    if (outcome == 0) return Settlement::NotPrinted;
  }
  if (!CountersTell(kind)) return driver_ok ? Settlement::NotPrinted : Settlement::Unknown;
  // A fiscal job whose counters could not be read: the register settles it when it answers again.
  return Settlement::Pending;
}

}  // namespace vn::gateway
