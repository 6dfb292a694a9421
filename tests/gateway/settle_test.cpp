// Settling a job from the register's counters: the rules in one table.
#include "gateway/settle.h"

#include <gtest/gtest.h>

namespace vn::gateway {
namespace {

using nlohmann::json;

struct Case {
  const char* what;
  const char* kind;
  json args, before, after;
  std::optional<bool> driver_ok;
  json last_document;
  Settlement expected;
};

TEST(Settle, FromTheRegistersCounters) {
  const json check0 = {{"shiftNumber", 4}, {"checkCount", 10}};
  const json null;
  const Case cases[] = {
      {"check count moved by one",
       "receipt",
       {},
       check0,
       {{"shiftNumber", 4}, {"checkCount", 11}},
       {},
       null,
       Settlement::Printed},
      {"check count did not move", "receipt", {}, check0, check0, {}, null, Settlement::NotPrinted},
      {"counters beat the driver's success", "receipt", {}, check0, check0, true, null, Settlement::NotPrinted},
      {"counters beat the driver's failure",
       "receipt",
       {},
       check0,
       {{"shiftNumber", 4}, {"checkCount", 11}},
       false,
       null,
       Settlement::Printed},
      {"two checks: someone else printed too",
       "receipt",
       {},
       check0,
       {{"shiftNumber", 4}, {"checkCount", 12}},
       {},
       null,
       Settlement::Unknown},
      {"another shift", "receipt", {}, check0, {{"shiftNumber", 5}, {"checkCount", 0}}, {}, null, Settlement::Unknown},
      {"unreadable after, driver success", "receipt", {}, check0, null, true, null, Settlement::Printed},
      {"unreadable after, last document printed",
       "receipt",
       {},
       check0,
       null,
       false,
       {{"outcome", 1}},
       Settlement::Printed},
      {"unreadable after, last document not printed",
       "receipt",
       {},
       check0,
       null,
       false,
       {{"outcome", 0}},
       Settlement::NotPrinted},
      {"unreadable after, driver failure: ask again",
       "receipt",
       {},
       check0,
       null,
       false,
       {{"outcome", -1}},
       Settlement::Pending},
      {"deposit moved the drawer",
       "deposit",
       {{"amount", 150.10}},
       {{"drawerCash", 1000}},
       {{"drawerCash", 16010}},
       {},
       null,
       Settlement::Printed},
      {"withdrawal moved the drawer",
       "withdraw",
       {{"amount", 5}},
       {{"drawerCash", 1000}},
       {{"drawerCash", 500}},
       {},
       null,
       Settlement::Printed},
      {"drawer unmoved",
       "deposit",
       {{"amount", 5}},
       {{"drawerCash", 1000}},
       {{"drawerCash", 1000}},
       {},
       null,
       Settlement::NotPrinted},
      {"drawer moved by another amount",
       "deposit",
       {{"amount", 5}},
       {{"drawerCash", 1000}},
       {{"drawerCash", 1200}},
       {},
       null,
       Settlement::Unknown},
      {"Z report: next shift",
       "z-report",
       {},
       {{"shiftNumber", 4}},
       {{"shiftNumber", 5}},
       {},
       null,
       Settlement::Printed},
      {"Z report: same shift",
       "z-report",
       {},
       {{"shiftNumber", 4}},
       {{"shiftNumber", 4}},
       {},
       null,
       Settlement::NotPrinted},
      {"X report cut off", "x-report", {}, json::object(), json::object(), {}, null, Settlement::Unknown},
      {"X report returned", "x-report", {}, json::object(), json::object(), true, null, Settlement::Printed},
      {"free lines refused", "lines", {}, json::object(), json::object(), false, null, Settlement::NotPrinted},
      // The driver's last document is an earlier check: it says nothing of lines, the drawer or the display.
      {"free lines refused after a printed check",
       "lines",
       {},
       json::object(),
       json::object(),
       false,
       {{"outcome", 1}},
       Settlement::NotPrinted},
      {"display refused after a printed check",
       "display",
       {},
       json::object(),
       json::object(),
       false,
       {{"outcome", 1}},
       Settlement::NotPrinted},
      {"X report cut off, last document printed",
       "x-report",
       {},
       json::object(),
       json::object(),
       false,
       {{"outcome", 1}},
       Settlement::Printed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Settle(c.kind, c.args, c.before, c.after, c.driver_ok, c.last_document), c.expected) << c.what;
}

}  // namespace
}  // namespace vn::gateway
