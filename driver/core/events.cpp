// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/core/events.h"

#include <type_traits>

#include "driver/core/driver.h"
#include "driver/platform/host_call.h"

namespace vn {

namespace {
// Runs the host's procedure: a structured exception stops at the host-call frame, a C++ one
// at the catch clause. Either way the operation that raised the event goes on.
template <typename F>
void Guarded(F&& call) {
  using Call = std::remove_reference_t<F>;
  try {
    vn_call_host_procedure([](void* context) { (*static_cast<Call*>(context))(); }, &call);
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
