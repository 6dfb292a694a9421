// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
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
  int64_t turnover = 0;  // kopecks: the shift's sales and credits less its returns
  int32_t cash = 0;      // kopecks in the drawer
};

// The document records of fiscal attempts (driver/operations/document_record.h), made by the
// first fiscal export and owned by the driver object.
class RecordBook {
 public:
  virtual ~RecordBook() = default;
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
  // A detail the host reads with the code's table text (GetErrorMsg, the error event): set only
  // for the outcomes a host must see explained (ShowError), cleared by every other SetError.
  std::string ShownDetail;
  DeviceIdentity identity;
  LastDocument last_document;
  std::unique_ptr<RecordBook> records;
  std::unique_ptr<WaitTimer> timer;
};

// The library's driver object.
TNordaVell& Driver();
// "%d.%d.%d.%d" of the library file, read at load.
const std::string& LibraryVersion();
void LoadLibraryVersion();

}  // namespace vn
