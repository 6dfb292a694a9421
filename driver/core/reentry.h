// Whether an operation that talks to the register is running. Host events run on the driver's
// own thread in the middle of an operation; a register command started from one would put its
// packets between the operation's request and reply.
#pragma once

namespace vn {

inline int& OperationDepth() {
  static int depth = 0;
  return depth;
}
inline bool OperationRunning() { return OperationDepth() > 0; }

// Marks an operation as running for its lifetime.
class OperationScope {
 public:
  OperationScope() { ++OperationDepth(); }
  ~OperationScope() { --OperationDepth(); }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
};

}  // namespace vn
