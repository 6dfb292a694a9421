// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Exports of the connection and the error state.
#include "driver/interface/export.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/interface/guard.h"
#include "driver/operations/connection.h"

using vn::Driver;

extern "C" {

// Opens the link through vn::Connect, which returns 0 on success; this export maps 0 to 1 and any
// other code to 0.
VN_API int VN_STDCALL ConnectKKM(int port) try {
  // If another thread already holds the driver lock, the call returns 0 at once and touches
  // nothing.
  VN_EXPORT_LOCK("ConnectKKM", 0);
  // kOwnPort keeps only the re-entrancy check. It skips EnterRegisterExport because this call
  // opens the port itself, so nothing should try to reopen or settle first.
  vn::ExportGuard guard("ConnectKKM", vn::ExportGuard::kOwnPort);
  // Refused inside a host event of a running operation: the call returns 0 and leaves that
  // operation's error state as it is.
  if (guard.refused()) return 0;
  return vn::Connect(Driver(), port) == 0 ? 1 : 0;
}
// Any C++ exception thrown above becomes driver code 91 with a log line, and the export returns 0.
VN_EXPORT_BARRIER("ConnectKKM", 0)

VN_API int VN_STDCALL DisconnectKKM(void) try {
  VN_EXPORT_LOCK("DisconnectKKM", 0);
  vn::ExportGuard guard("DisconnectKKM", vn::ExportGuard::kOwnPort);
  if (guard.refused()) return 0;
  vn::Disconnect(Driver());
  // The error state is cleared after the disconnect, and the export returns whatever SetError
  // gives for code 0.
  return vn::SetError(Driver(), 0, {});
}
VN_EXPORT_BARRIER("DisconnectKKM", 0)

VN_API int VN_STDCALL GetErrorCode(void) try {
  VN_EXPORT_LOCK("GetErrorCode", 0);
  // There is no guard and no clearing, so this read also works from inside an event and does not
  // disturb the code it reports.
  return Driver().ErrorCode;
}
VN_EXPORT_BARRIER("GetErrorCode", 0)

VN_API const char* VN_STDCALL GetErrorMsg(void) try {
  VN_EXPORT_LOCK("GetErrorMsg", "");
  // When the lock is refused or an exception is caught, the export returns the literal "" instead,
  // so the host never gets a null pointer.
  return vn::HostErrorMessage(Driver());
}
VN_EXPORT_BARRIER("GetErrorMsg", "")

VN_API int VN_STDCALL SetProtocolDir(const char* directory) try {
  VN_EXPORT_LOCK("SetProtocolDir", 0);
  // A null directory is stored as an empty text. This export always returns 1 after clearing the
  // error state.
  Driver().ProtocolDir = directory ? directory : "";
  vn::SetError(Driver(), 0, {});
  return 1;
}
VN_EXPORT_BARRIER("SetProtocolDir", 0)

VN_API int VN_STDCALL SetErrorEvent(TErrorEvent event) try {
  VN_EXPORT_LOCK("SetErrorEvent", 0);
  // The event setters take no ExportGuard, so a host may change its callbacks even from inside an
  // event; each clears the error state.
  Driver().events.error = event;
  return vn::SetError(Driver(), 0, {});
}
VN_EXPORT_BARRIER("SetErrorEvent", 0)

VN_API int VN_STDCALL SetChPrepareEvent(TChPrepareEvent event) try {
  VN_EXPORT_LOCK("SetChPrepareEvent", 0);
  Driver().events.prepare = event;
  return vn::SetError(Driver(), 0, {});
}
VN_EXPORT_BARRIER("SetChPrepareEvent", 0)

VN_API int VN_STDCALL SetQueryEvent(TQueryEvent event) try {
  VN_EXPORT_LOCK("SetQueryEvent", 0);
  Driver().events.query = event;
  return vn::SetError(Driver(), 0, {});
}
VN_EXPORT_BARRIER("SetQueryEvent", 0)

VN_API int VN_STDCALL SetCloseCheckEvent(TCloseCheckEvent event) try {
  VN_EXPORT_LOCK("SetCloseCheckEvent", 0);
  Driver().events.close_check = event;
  return vn::SetError(Driver(), 0, {});
}
VN_EXPORT_BARRIER("SetCloseCheckEvent", 0)

VN_API void VN_STDCALL SetSupplierCode(const char* code) try {
  // The refused argument is empty so the macro expands to a bare return for this void export. For
  // the same reason, the handler below calls DriverExceptionCaught directly instead of using
  // VN_EXPORT_BARRIER.
  VN_EXPORT_LOCK("SetSupplierCode", );
  // Unlike the event setters, this export does not call SetError, so the error state stays as it
  // was.
  Driver().SupplierCode = code ? code : "";
} catch (...) {
  ::vn::DriverExceptionCaught("SetSupplierCode", 0);
}

#if !defined(_WIN32)
// Connects by device path instead of port number; a null path is passed on as an empty text.
VN_API int VellNordaConnectDevice(const char* path) try {
  VN_EXPORT_LOCK("VellNordaConnectDevice", 0);
  vn::ExportGuard guard("VellNordaConnectDevice", vn::ExportGuard::kOwnPort);
  if (guard.refused()) return 0;
  return vn::ConnectPath(Driver(), path ? path : "") == 0 ? 1 : 0;
}
VN_EXPORT_BARRIER("VellNordaConnectDevice", 0)

VN_API int VellNordaProbeDevice(const char* path, VellNordaDeviceInfo* info) try {
  VN_EXPORT_LOCK("VellNordaProbeDevice", 0);
  // The arguments are checked before the guard, so bad input never reaches the register.
  // info->size must cover at least the leading size field.
  if (!path || !info || info->size < static_cast<int>(sizeof(int))) return 0;
  vn::ExportGuard guard("VellNordaProbeDevice", vn::ExportGuard::kOwnPort);
  if (guard.refused()) return 0;
  vn::DeviceIdentity identity;
  // A nonzero result from ProbeDevice returns 0 and leaves *info untouched.
  if (vn::ProbeDevice(Driver(), path, &identity) != 0) return 0;
  VellNordaDeviceInfo full{};
  full.size = static_cast<int>(sizeof full);
  // The copy is capped at one byte less than the field, so the zero left by full{} stays as the
  // terminator. For example, with a 16-byte field a 20-character name keeps 15 characters.
  const std::size_t model = std::min(sizeof full.model - 1, identity.name.size());
  std::memcpy(full.model, identity.name.data(), model);
  full.factoryNumber = identity.num;
  const std::size_t version = std::min(sizeof full.version - 1, identity.v.size());
  std::memcpy(full.version, identity.v.data(), version);
  // At most the caller's size is copied, and the copy starts after the size field so the caller's
  // own size is kept. For example, a caller size of 8 receives 4 bytes.
  const int size = std::min<int>(info->size, static_cast<int>(sizeof full));
  std::memcpy(reinterpret_cast<char*>(info) + sizeof(int), reinterpret_cast<const char*>(&full) + sizeof(int),
              static_cast<std::size_t>(size) - sizeof(int));
  return 1;
}
VN_EXPORT_BARRIER("VellNordaProbeDevice", 0)
#endif

}  // extern "C"
