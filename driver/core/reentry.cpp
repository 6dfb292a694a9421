// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/core/reentry.h"

#include <functional>
#include <string>

#include "driver/core/driver.h"
#include "driver/core/log.h"
#include "cp1251.h"

namespace vn {

namespace {

std::atomic<const void*> g_owner{nullptr};
int g_depth = 0;  // touched only by the owning thread

const void* ThisThread() {
  static thread_local const char tag = 0;
  return &tag;
}

// The protocol directory as the last export left it. A refused thread logs with this copy: the
// driver object belongs to the thread that holds the lock.
std::atomic_flag g_directory_busy = ATOMIC_FLAG_INIT;
std::string g_directory;

class DirectoryAccess {
 public:
  DirectoryAccess() {
    while (g_directory_busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~DirectoryAccess() { g_directory_busy.clear(std::memory_order_release); }
};

void PublishDirectory(const std::string& directory) {
  DirectoryAccess access;
  if (g_directory != directory) g_directory = directory;
}

void LogFromOtherThread(std::string_view name) {
  std::string directory;
  {
    DirectoryAccess access;
    directory = g_directory;
  }
  platform::Platform& p = platform::Current();
  const platform::LocalTime now = p.clock->Now();
  std::string text(name);
  text += ": ";
  text += RefusedOtherThread();
  p.files->Append(LogFileName(directory, now), LogEntry(now, text));
}

}  // namespace

std::string_view RefusedInsideEvent() {
  static const std::string text = "вызов из обработчика события во время другой операции отклонен"_cp.str();
  return text;
}

std::string_view RefusedOtherThread() {
  static const std::string text = "вызов из другого потока во время работы драйвера отклонен"_cp.str();
  return text;
}

bool ClearAbandonedOperation(TNordaVell& driver, const void* frame, std::string_view name) {
  if (!OperationRunning() || !OutermostFrame()) return false;
  if (std::less<const void*>()(frame, OutermostFrame())) return false;  // deeper: a call from an event
  OperationDepth() = 0;
  OutermostFrame() = nullptr;
  std::string text(name);
  text += ": ";
  text +=
      "предыдущая операция не завершилась (выход из обработчика события без возврата, например longjmp); "
      "счетчик вложенности сброшен"_cp.str();
  WriteLog(driver, text);
  return true;
}

void LogRefusedCall(TNordaVell& driver, std::string_view name, std::string_view reason) {
  std::string text(name);
  text += ": ";
  text += reason;
  WriteLog(driver, text);
}

DriverLock::DriverLock(std::string_view name) {
  const void* self = ThisThread();
  const void* free = nullptr;
  if (g_owner.load(std::memory_order_acquire) == self) {
    held_ = true;
  } else if (g_owner.compare_exchange_strong(free, self, std::memory_order_acquire)) {
    held_ = true;
  } else {
    if (!name.empty()) {
      try {
        LogFromOtherThread(name);
      } catch (...) {
        // A refusal must stay a refusal, whatever its log line costs.
      }
    }
    return;
  }
  ++g_depth;
}

DriverLock::~DriverLock() {
  if (!held_) return;
  if (--g_depth > 0) return;
  try {
    PublishDirectory(Driver().ProtocolDir);
  } catch (...) {
  }
  g_owner.store(nullptr, std::memory_order_release);
}

}  // namespace vn
