// The single driver object every export works on.
#pragma once

#include <memory>
#include <string>

#include "driver/core/events.h"
#include "driver/core/sales_buffer.h"
#include "driver/link/link.h"

struct VellNordaCounters;

namespace vn {

// A host's document hook (a POSIX extension): told the counters around each fiscal document.
struct DocumentHook {
  int (*call)(int stage, const ::VellNordaCounters* counters, void* context) = nullptr;
  void* context = nullptr;
};

// The connected register, as read_device_info (driver/commands/identity.h) describes it.
struct DeviceIdentity {
  std::string name;  // cp1251, compared byte for byte
  int32_t num = 0;
  std::string v;  // version cut to its first two dot-separated parts
  std::string d;
};

// The confirmation wait's timer (made by the first wait; owned by the driver object).
class WaitTimer {
 public:
  virtual ~WaitTimer() = default;
  // Ends the wait: no further tick runs and nothing more is sent for it.
  virtual void Stop() = 0;
};

// The register's own counters, read with get_shift_state: they tell whether a document printed.
struct RegisterCounters {
  uint32_t shift_number = 0;
  bool shift_open = false;
  uint32_t check_count = 0;
  int32_t cash = 0;  // kopecks in the drawer
};

// A fiscal document whose print command went out but whose outcome the register could not be
// asked about (the line died): settled from the counters at the next export.
struct PendingDocument {
  enum class Kind { kNone, kCheck, kDeposit, kZReport };
  Kind kind = Kind::kNone;
  RegisterCounters before;
  int32_t amount = 0;  // a deposit's kopecks
  SalesBuffer sale;    // the buffer a check was printed from
};

// The settlement of a check whose outcome was unknown, kept until the next check export: the
// same sale asked again must not print a second document.
struct SettledCheck {
  bool valid = false;
  bool printed = false;
  SalesBuffer sale;
};

// What the last fiscal export left on the tape, as the register's counters show it.
struct LastDocument {
  static constexpr int kUnknown = -1;
  static constexpr int kNotPrinted = 0;
  static constexpr int kPrinted = 1;
  bool ran = false;  // a fiscal export has run since load
  int outcome = kNotPrinted;
  uint32_t shift_number = 0;
  uint32_t check_count = 0;
};

class TNordaVell {
 public:
  TNordaVell();
  virtual ~TNordaVell();
  TNordaVell(const TNordaVell&) = delete;
  TNordaVell& operator=(const TNordaVell&) = delete;

  LinkState link;
  SalesBuffer sales;
  std::string SupplierCode;
  void* wait_dialog = nullptr;
  HostEvents events;
  DocumentHook document_hook;
  bool ClearBufMode = true;
  std::string ProtocolDir;
  int ErrorCode = 0;
  int ErrorLinkCode = 0;  // the link code ErrorCode was reported for, 0 when it came from elsewhere
  std::string ErrorText;
  DeviceIdentity identity;
  LastDocument last_document;
  PendingDocument pending;
  SettledCheck settled_check;
  std::unique_ptr<WaitTimer> timer;
};

// The library's driver object.
TNordaVell& Driver();
// "%d.%d.%d.%d" of the library file, read at load.
const std::string& LibraryVersion();
void LoadLibraryVersion();

}  // namespace vn
