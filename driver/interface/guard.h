// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// What every export runs inside.
// - The driver lock (VN_EXPORT_LOCK): one thread at a time; a second thread is refused at once.
// - The barrier (VN_EXPORT_BARRIER, the handler of the export's function-try-block): no C++
//   exception of the driver's own (std::bad_alloc, ...) crosses the C interface; it becomes
//   driver code 91 with a log line that names it.
// - The re-entrancy guard (ExportGuard) of the exports that talk to the register: host events
//   run on the driver's own thread in the middle of an operation, and a register command from
//   one would put its packets between the operation's request and reply. Such a call is
//   refused: result 0, one log line, no event, the running operation's error state untouched.
//   Calls that only read the error state or the sales buffer stay allowed.
#pragma once

#include <string_view>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/reentry.h"
#include "driver/operations/settlement.h"

namespace vn {

class ExportGuard {
 public:
  // What the export does at its entry besides the guard.
  enum Entry {
    kRegister,  // talks to the connected register: a gone port is reopened (same register only), an unknown document
                // settled
    kOwnPort,   // opens or closes the port itself (connect, disconnect, probe)
    kFiscal,    // as kRegister, and refused while a document's outcome cannot be settled
  };

  explicit ExportGuard(std::string_view export_name, Entry entry = kRegister) {
    const char here = 0;
    ClearAbandonedOperation(Driver(), &here, export_name);
    refused_ = OperationRunning();
    if (refused_) {
      LogRefusedCall(Driver(), export_name, RefusedInsideEvent());
      return;
    }
    EnterOperation(&here);
    entered_ = true;
    if (entry != kOwnPort && EnterRegisterExport(Driver(), entry == kFiscal) != 0) refused_ = true;
  }
  ~ExportGuard() {
    if (entered_) --OperationDepth();
  }
  ExportGuard(const ExportGuard&) = delete;
  ExportGuard& operator=(const ExportGuard&) = delete;

  bool refused() const { return refused_; }

 private:
  bool refused_ = false;
  bool entered_ = false;
};

// A change of the sales buffer from inside an event of a running operation is refused the
// same way (the check being printed is built from the buffer).
inline bool SalesChangeRefused(std::string_view export_name) {
  if (!OperationRunning()) return false;
  LogRefusedCall(Driver(), export_name, RefusedInsideEvent());
  return true;
}

// A read from inside an event leaves the running operation's error state as it is; elsewhere it
// clears it, as every successful call does.
inline void ClearErrorAfterRead() {
  if (!OperationRunning()) SetError(Driver(), 0, {});
}

// The barrier's work: logs and reports the exception being handled as driver code 91.
void ReportDriverException(std::string_view export_name) noexcept;

template <typename R>
R DriverExceptionCaught(std::string_view export_name, R result) noexcept {
  DriverLock lock(export_name);
  if (lock.held()) ReportDriverException(export_name);
  return result;
}

}  // namespace vn

// First line of every export's body: the driver lock, or `refused` returned at once.
#define VN_EXPORT_LOCK(name, refused)     \
  ::vn::DriverLock vn_driver_lock_(name); \
  if (!vn_driver_lock_.held()) return refused

// The handler of every export's function-try-block: `failed` is returned after code 91.
#define VN_EXPORT_BARRIER(name, failed)               \
  catch (...) {                                       \
    return ::vn::DriverExceptionCaught(name, failed); \
  }
