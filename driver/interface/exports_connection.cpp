// Exports of the connection and the error state.
#include "driver/interface/export.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/interface/guard.h"

using vn::Driver;

extern "C" {

VN_API int VN_STDCALL ConnectKKM(int port) {
  vn::ExportGuard guard("ConnectKKM", vn::ExportGuard::kOwnPort);
  if (guard.refused()) return 0;
  return Driver().Connect(port) == 0 ? 1 : 0;
}

VN_API int VN_STDCALL DisconnectKKM(void) {
  vn::ExportGuard guard("DisconnectKKM", vn::ExportGuard::kOwnPort);
  if (guard.refused()) return 0;
  Driver().Disconnect();
  return vn::SetError(Driver(), 0, {});
}

VN_API int VN_STDCALL GetErrorCode(void) { return Driver().ErrorCode; }

VN_API const char* VN_STDCALL GetErrorMsg(void) { return vn::ErrorMessage(Driver().ErrorCode); }

VN_API int VN_STDCALL SetProtocolDir(const char* directory) {
  Driver().ProtocolDir = directory ? directory : "";
  vn::SetError(Driver(), 0, {});
  return 1;
}

VN_API int VN_STDCALL SetErrorEvent(TErrorEvent event) {
  Driver().events.error = event;
  return vn::SetError(Driver(), 0, {});
}

VN_API int VN_STDCALL SetChPrepareEvent(TChPrepareEvent event) {
  Driver().events.prepare = event;
  return vn::SetError(Driver(), 0, {});
}

VN_API int VN_STDCALL SetQueryEvent(TQueryEvent event) {
  Driver().events.query = event;
  return vn::SetError(Driver(), 0, {});
}

VN_API int VN_STDCALL SetCloseCheckEvent(TCloseCheckEvent event) {
  Driver().events.close_check = event;
  return vn::SetError(Driver(), 0, {});
}

VN_API void VN_STDCALL SetSupplierCode(const char* code) { Driver().SupplierCode = code ? code : ""; }

#if !defined(_WIN32)
VN_API int VellNordaConnectDevice(const char* path) {
  vn::ExportGuard guard("VellNordaConnectDevice", vn::ExportGuard::kOwnPort);
  if (guard.refused()) return 0;
  return Driver().ConnectPath(path ? path : "") == 0 ? 1 : 0;
}

VN_API int VellNordaProbeDevice(const char* path, VellNordaDeviceInfo* info) {
  if (!path || !info || info->size < static_cast<int>(sizeof(int))) return 0;
  vn::ExportGuard guard("VellNordaProbeDevice", vn::ExportGuard::kOwnPort);
  if (guard.refused()) return 0;
  vn::DeviceIdentity identity;
  if (vn::ProbeDevice(Driver(), path, &identity) != 0) return 0;
  VellNordaDeviceInfo full{};
  full.size = static_cast<int>(sizeof full);
  const std::size_t model = std::min(sizeof full.model - 1, identity.name.size());
  std::memcpy(full.model, identity.name.data(), model);
  full.factoryNumber = identity.num;
  const std::size_t version = std::min(sizeof full.version - 1, identity.v.size());
  std::memcpy(full.version, identity.v.data(), version);
  const int size = std::min<int>(info->size, static_cast<int>(sizeof full));
  std::memcpy(reinterpret_cast<char*>(info) + sizeof(int), reinterpret_cast<const char*>(&full) + sizeof(int),
              static_cast<std::size_t>(size) - sizeof(int));
  return 1;
}
#endif

}  // extern "C"
