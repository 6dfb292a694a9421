// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Who may run driver code now.
// - One thread at a time: every export holds the driver lock for its whole run. A call from a
//   second thread while another export runs is refused at once, never waited for: the driver
//   is not meant for several threads, and waiting could deadlock a host whose other thread
//   holds its own lock.
// - One operation at a time on that thread: host events run in the middle of an operation; a
//   register command started from one would put its packets between the operation's request
//   and reply, and a change of the sales buffer would change the check being printed.
// A refused call writes one log line and leaves the error state and the events alone: the
// running operation's own result is what the host reads afterwards.
#pragma once

#include <atomic>
#include <string_view>

namespace vn {

class TNordaVell;

inline int& OperationDepth() {
  static int depth = 0;
  return depth;
}
inline bool OperationRunning() { return OperationDepth() > 0; }

// Where on the stack the outermost running operation began (the address of a local of its
// entry). A call from a host event runs deeper on the same stack; a call that arrives no deeper
// than that entry cannot be inside it: the host left the operation without returning (a
// longjmp out of an event), which cannot be supported, and the depth it left raised is cleared.
inline const void*& OutermostFrame() {
  static const void* frame = nullptr;
  return frame;
}
inline void EnterOperation(const void* frame) {
  if (OperationDepth()++ == 0) OutermostFrame() = frame;
}
// True (and the depth cleared) when an operation is marked running but `frame` is not inside it.
// The stacks of the supported targets grow downwards.
bool ClearAbandonedOperation(TNordaVell& driver, const void* frame, std::string_view name);

// Marks an operation as running for its lifetime.
class OperationScope {
 public:
  OperationScope() {
    const char here = 0;
    EnterOperation(&here);
  }
  ~OperationScope() { --OperationDepth(); }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
};

// The one line a refused call leaves in the protocol log: "<name>: <reason>".
void LogRefusedCall(TNordaVell& driver, std::string_view name, std::string_view reason);

// Texts of the two refusals.
std::string_view RefusedInsideEvent();  // a call from a host event of a running operation
std::string_view RefusedOtherThread();  // a call from a second thread

// The process-wide driver lock with try-lock semantics. The owning thread may take it again
// (host events and window handlers run inside exports on that thread); another thread is
// refused. An empty name refuses silently (a timer tick that simply waits for the next one).
class DriverLock {
 public:
  explicit DriverLock(std::string_view name);
  ~DriverLock();
  DriverLock(const DriverLock&) = delete;
  DriverLock& operator=(const DriverLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace vn
