// Re-entrancy guard of the exports that talk to the register.
// Every host event runs on the driver's own thread in the middle of an operation; a driver
// call from inside it would put its packets between the operation's request and reply.
// Such a call is refused with driver code 94 instead; calls that only read the error state
// or the sales buffer do not take the guard and stay allowed.
#pragma once

#include <string>
#include <string_view>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/core/reentry.h"
#include "driver/operations/settlement.h"
#include "driver/platform/cp1251.h"

namespace vn {

constexpr int kRefusedReentryCode = 94;

class ExportGuard {
 public:
  // What the export does at its entry besides the guard.
  enum Entry {
    kRegister,  // talks to the connected register: a gone port is reopened (same register only), an unknown document settled
    kOwnPort,   // opens or closes the port itself (connect, disconnect, probe)
  };

  explicit ExportGuard(std::string_view export_name, Entry entry = kRegister) : refused_(OperationRunning()) {
    if (refused_) {
      SetError(Driver(), kRefusedReentryCode,
               std::string(export_name) + ": вызов из обработчика события во время другой операции отклонен"_cp.str());
      return;
    }
    ++OperationDepth();
    entered_ = true;
    if (entry == kRegister && EnterRegisterExport(Driver()) != 0) refused_ = true;
  }
  ~ExportGuard() {
    if (entered_) --OperationDepth();
  }
  ExportGuard(const ExportGuard&) = delete;
  ExportGuard& operator=(const ExportGuard&) = delete;

  bool refused() const { return refused_; }

 private:
  bool refused_;
  bool entered_ = false;
};

}  // namespace vn
