// Exports of the connection and the error state.
#include "driver/interface/export.h"

#include <string>

#include "driver/core/driver.h"
#include "driver/core/errors.h"
#include "driver/interface/guard.h"

using vn::Driver;

extern "C" {

VN_API int VN_STDCALL ConnectKKM(int port) {
  vn::ExportGuard guard("ConnectKKM");
  if (guard.refused()) return 0;
  return Driver().Connect(port) == 0 ? 1 : 0;
}

VN_API int VN_STDCALL DisconnectKKM(void) {
  vn::ExportGuard guard("DisconnectKKM");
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
  vn::ExportGuard guard("VellNordaConnectDevice");
  if (guard.refused()) return 0;
  return Driver().ConnectPath(path ? path : "") == 0 ? 1 : 0;
}
#endif

}  // extern "C"
