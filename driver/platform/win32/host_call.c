// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
/* A frame-based structured exception handler around each call of a host procedure.
 * Not a vectored handler: that would run before the host's own handlers.
 * Every exception but this compiler's own C++ exceptions (which the caller's catch clause
 * handles, with their clean-ups) is caught; the host's frames are unwound and the call returns.
 * The function registers nothing else and holds no resources: nothing of the driver lies
 * between the handler and the host's code. */
#include <windows.h>

#include "driver/platform/host_call.h"

/* GCC's C++ exceptions on Windows ("GCC" and its unwinding variants). */
static int IsOwnCxxException(DWORD code) { return (code & 0x20FFFFFFu) == 0x20474343u; }

#if defined(__x86_64__)

/* The filter of the scope-table entry below, run by __C_specific_handler in the first pass. */
LONG vn_host_call_filter(EXCEPTION_POINTERS* exception, void* frame) {
  (void)frame;
  return IsOwnCxxException(exception->ExceptionRecord->ExceptionCode) ? EXCEPTION_CONTINUE_SEARCH
                                                                      : EXCEPTION_EXECUTE_HANDLER;
}

/* One scope-table entry covering the call; the handler resumes after it (mingw-w64's
 * __try1/__except1, with a memory clobber so that nothing moves across the bounds). */
__attribute__((noinline, noclone)) void vn_call_host_procedure(void (*call)(void*), void* context) {
  __asm__ __volatile__(
      ".l_vn_host_start:\n"
      "\t.seh_handler __C_specific_handler, @except\n"
      "\t.seh_handlerdata\n"
      "\t.long 1\n"
      "\t.rva .l_vn_host_start, .l_vn_host_end, vn_host_call_filter, .l_vn_host_end\n"
      "\t.text\n" ::
          : "memory");
  call(context);
  __asm__ __volatile__("\tnop\n.l_vn_host_end:\n\tnop\n" ::: "memory");
}

#elif defined(__i386__)

/* This compiler unwinds C++ with DWARF tables, so the call gets an SEH frame of its own:
 * an EXCEPTION_REGISTRATION record on fs:[0] whose handler unwinds the host's frames
 * (RtlUnwind runs their handlers and leaves this record on top) and resumes this function. */
struct HostCallFrame {
  EXCEPTION_REGISTRATION_RECORD record; /* first: the handler gets its address */
  void* resume[5];                      /* __builtin_setjmp buffer */
};

static EXCEPTION_DISPOSITION __cdecl HostCallHandler(EXCEPTION_RECORD* exception, void* established, CONTEXT* context,
                                                     void* dispatcher) {
  (void)context;
  (void)dispatcher;
  if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (IsOwnCxxException(exception->ExceptionCode)) return ExceptionContinueSearch;
  struct HostCallFrame* frame = (struct HostCallFrame*)established;
  RtlUnwind(established, 0, exception, 0);
  __builtin_longjmp(frame->resume, 1);
}

static inline EXCEPTION_REGISTRATION_RECORD* TopFrame(void) {
  EXCEPTION_REGISTRATION_RECORD* top;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(top) : : "memory");
  return top;
}

static inline void SetTopFrame(EXCEPTION_REGISTRATION_RECORD* top) {
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(top) : "memory");
}

__attribute__((noinline, noclone)) void vn_call_host_procedure(void (*call)(void*), void* context) {
  struct HostCallFrame frame;
  frame.record.Handler = (PEXCEPTION_ROUTINE)HostCallHandler;
  frame.record.Next = TopFrame();
  if (__builtin_setjmp(frame.resume) == 0) {
    SetTopFrame(&frame.record);
    call(context);
  }
  /* After a return or a caught exception alike: this record is on top; take it off. */
  SetTopFrame(frame.record.Next);
}

#else
#error "the host call needs an SEH frame for this architecture"
#endif
