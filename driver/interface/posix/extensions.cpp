// POSIX extension exports: a host's own loop, pump and wait dialog for the confirmation wait.
#include "driver/interface/export.h"

#include "driver/core/driver.h"
#include "driver/operations/confirmation_wait.h"
#include "driver/platform/platform.h"

extern "C" {

VN_API int VellNordaEventFd(void) { return vn::platform::Current().pump->EventFd(); }

VN_API int VellNordaDispatch(void) { return vn::platform::Current().pump->DispatchPending(); }

VN_API int VellNordaSetHostPump(void (*pump)(void)) {
  vn::platform::Current().pump->host_pump = pump;
  return 1;
}

VN_API int VellNordaSetWaitDialog(void* (*show)(const char* caption, const char* text, const char* button),
                                  void (*hide)(void* dialog)) {
  vn::platform::Current().dialog->SetProvider(show, hide);
  return 1;
}

VN_API int VellNordaCancelWait(void) {
  vn::CancelWait(vn::Driver());
  return 1;
}

}  // extern "C"
