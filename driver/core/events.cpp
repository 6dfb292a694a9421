#include "driver/core/events.h"

#include "driver/core/driver.h"

namespace vn {

namespace {
template <typename F>
void Guarded(F&& call) {
  try {
    call();
  } catch (...) {
    // A host procedure's failure must not disturb the operation that raised the event.
  }
}
}  // namespace

void RaisePrepareEvent(TNordaVell& driver, int percent) {
  if (auto event = driver.events.prepare) Guarded([&] { event(percent); });
}

void RaiseErrorEvent(TNordaVell& driver, int code, const char* message) {
  if (auto event = driver.events.error) Guarded([&] { event(code, message); });
}

void RaiseQueryEvent(TNordaVell& driver) {
  if (auto event = driver.events.query) Guarded([&] { event(); });
}

void RaiseCloseCheckEvent(TNordaVell& driver) {
  if (auto event = driver.events.close_check) Guarded([&] { event(); });
}

}  // namespace vn
