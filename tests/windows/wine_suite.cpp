// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The Windows DLL as a point-of-sale host uses it: loaded by file name, every export resolved by
// name, and driven against the register emulator on COM ports of the Wine prefix. The host runs
// with the FPU settings of a Delphi or Free Pascal program (invalid operation, overflow and divide
// by zero unmasked). The i686 build calls every export through a thunk that checks, after each
// call, the stack pointer (stdcall: the callee removes its arguments), the callee-saved registers,
// the FPU control word, MXCSR and the top SEH frame at fs:[0].
//
// usage: wine_suite.exe DLL CONFIRMING_PORT SILENT_PORT LOG_DIR VERSION
//   CONFIRMING_PORT: the operator confirms every wait ([ИТОГ] pressed by the emulator)
//   SILENT_PORT:     nobody confirms; the wait is cancelled through the dialog's button
//   LOG_DIR:         Windows path of an empty directory for the protocol log, ending in '\'
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cp1251.h"

using vn::operator""_cp;

namespace {

int g_failed = 0, g_passed = 0;

using IntVoid = int(WINAPI*)();
using TextVoid = const char*(WINAPI*)();
IntVoid g_error_code = nullptr;
TextVoid g_error_msg = nullptr;

void Check(bool ok, const char* what) {
  static DWORD last = GetTickCount();
  const DWORD now = GetTickCount();
  std::printf("%s %s (%lu ms)\n", ok ? "ok  " : "FAIL", what, static_cast<unsigned long>(now - last));
  last = now;
  if (!ok && g_error_code)
    std::printf("     driver error %d: %s\n", g_error_code(), vn::cp1251::ToUtf8(g_error_msg()).c_str());
  std::fflush(stdout);
  ++(ok ? g_passed : g_failed);
}

// The 56 exports in ordinal order, with the bytes of arguments each removes from the stack on i686.
struct Export {
  const char* name;
  int argument_bytes;
};
const Export kExports[] = {
    {"CashInOut", 4},
    {"?CheckPrint02MK@@YGHXZ", 0},
    {"CheckPrint", 0},
    {"CheckPrintEx", 4},
    {"ClearIndicator", 0},
    {"ConnectKKM", 4},
    {"DisconnectKKM", 0},
    {"Feed", 4},
    {"?GetCashSum@@YGHHPAN@Z", 8},
    {"GetCheckCount", 4},
    {"GetErrorCode", 0},
    {"GetErrorMsg", 0},
    {"GetKKMNum", 4},
    {"GetKKMVers", 0},
    {"GetKLNum", 4},
    {"GetSmenaNum", 4},
    {"GetSmenaStatus", 4},
    {"KKMPrintStr", 4},
    {"?KkmLock@@YGHXZ", 0},
    {"Lock", 0},
    {"OpenMoneyBox", 4},
    {"PrintXReport", 8},
    {"PrintZReport", 4},
    {"SetCasherPassword", 4},
    {"SetChPrepareEvent", 4},
    {"SetCloseCheckEvent", 4},
    {"SetErrorEvent", 4},
    {"SetProtocolDir", 4},
    {"SetQueryEvent", 4},
    {"SetSupplierCode", 4},
    {"?StartWait@@YGHXZ", 0},
    {"?StopWait@@YGHXZ", 0},
    {"UnLock", 0},
    {"cbAddSale", 24},
    {"cbAddSaleEx", 32},
    {"cbClearSales", 0},
    {"cbDeleteSale", 4},
    {"cbGetBottom", 4},
    {"cbGetCash", 0},
    {"cbGetClearBufMode", 0},
    {"cbGetCreditMode", 0},
    {"cbGetDiscountValue", 0},
    {"cbGetNonCash", 0},
    {"cbGetReturnMode", 0},
    {"cbGetSale", 20},
    {"cbGetSalesCount", 0},
    {"cbGetSum", 0},
    {"cbGetTitle", 4},
    {"cbSetBottom", 4},
    {"cbSetCash", 8},
    {"cbSetClearBufMode", 4},
    {"cbSetCreditMode", 4},
    {"cbSetDiscountValue", 8},
    {"cbSetNonCash", 8},
    {"cbSetReturnMode", 4},
    {"cbSetTitle", 4},
};
constexpr int kExportCount = 56;
static_assert(sizeof kExports / sizeof kExports[0] == kExportCount);

using IntInt = int(WINAPI*)(int);
using IntText = int(WINAPI*)(const char*);
using AddSale = int(WINAPI*)(const char*, double, double, int);
using SetDouble = int(WINAPI*)(double);
using ErrorEvent = void(WINAPI*)(int, const char*);
using PlainEvent = void(WINAPI*)();
using SetErrorEventFn = int(WINAPI*)(ErrorEvent);
using SetPlainEventFn = int(WINAPI*)(PlainEvent);

HMODULE g_dll = nullptr;

int Slot(const char* name) {
  for (int i = 0; i < kExportCount; ++i)
    if (std::strcmp(kExports[i].name, name) == 0) return i;
  std::printf("FAIL %s is not an export of the table\n", name);
  std::fflush(stdout);
  ExitProcess(1);
}

}  // namespace

#if defined(__i386__)
// The stack check of every export call. Each export has a stub (mov $slot, %eax; jmp) that enters
// vn_checked_common as if it were the export: it keeps the caller's return address, stack pointer,
// callee-saved registers, x87 control word, MXCSR and fs:[0] in a frame of its own (calls nest:
// an event of the host may call the driver again), calls the export with the caller's arguments,
// then compares. The expected stack pointer is the one at entry plus the export's argument bytes;
// any difference counts as a fault of that export, and the caller gets back what it expects
// anyway, so that one fault does not wreck the rest of the run.
extern "C" {
void* vn_call_targets[kExportCount + 2];  // and the checker's own two faulty functions
int vn_call_arg_bytes[kExportCount + 2];
int vn_call_counts[kExportCount + 2];
int vn_call_faults = 0, vn_call_fault_slot = -1, vn_call_depth = 0;
unsigned char vn_call_frames[16][64];
void vn_checked_common();
int __stdcall vn_fake_cdecl(int);    // leaves its argument on the stack
int __stdcall vn_fake_clobber(int);  // changes ESI
}
__asm__(
    "\t.text\n"
    "\t.globl _vn_checked_common\n"
    "_vn_checked_common:\n"
    "\tmovl _vn_call_depth, %ecx\n"
    "\tincl _vn_call_depth\n"
    "\tshll $6, %ecx\n"
    "\taddl $_vn_call_frames, %ecx\n"
    "\tpopl %edx\n"  // the caller's return address
    "\tmovl %edx, 0(%ecx)\n"
    "\tmovl %esp, 4(%ecx)\n"
    "\tmovl %ebx, 8(%ecx)\n"
    "\tmovl %esi, 12(%ecx)\n"
    "\tmovl %edi, 16(%ecx)\n"
    "\tmovl %ebp, 20(%ecx)\n"
    "\tmovl %eax, 24(%ecx)\n"
    "\tfnstcw 32(%ecx)\n"
    "\tstmxcsr 36(%ecx)\n"
    "\tmovl %fs:0, %edx\n"
    "\tmovl %edx, 40(%ecx)\n"
    "\tincl _vn_call_counts(,%eax,4)\n"
    "\tcall *_vn_call_targets(,%eax,4)\n"
    "\tmovl _vn_call_depth, %ecx\n"
    "\tdecl %ecx\n"
    "\tmovl %ecx, _vn_call_depth\n"
    "\tshll $6, %ecx\n"
    "\taddl $_vn_call_frames, %ecx\n"
    "\tmovl %esp, 28(%ecx)\n"
    "\tpushl %eax\n"  // the result (a double stays in st(0), untouched here)
    "\tpushl %edx\n"
    "\tmovl 24(%ecx), %eax\n"
    "\tmovl _vn_call_arg_bytes(,%eax,4), %edx\n"
    "\taddl 4(%ecx), %edx\n"
    "\tcmpl %edx, 28(%ecx)\n"
    "\tmovl %edx, 28(%ecx)\n"
    "\tjne 1f\n"
    "\tcmpl %ebx, 8(%ecx)\n"
    "\tjne 1f\n"
    "\tcmpl %esi, 12(%ecx)\n"
    "\tjne 1f\n"
    "\tcmpl %edi, 16(%ecx)\n"
    "\tjne 1f\n"
    "\tcmpl %ebp, 20(%ecx)\n"
    "\tjne 1f\n"
    "\tfnstcw 44(%ecx)\n"
    "\tmovw 44(%ecx), %dx\n"
    "\tcmpw %dx, 32(%ecx)\n"
    "\tjne 1f\n"
    "\tstmxcsr 48(%ecx)\n"
    "\tmovl 48(%ecx), %edx\n"
    "\txorl 36(%ecx), %edx\n"
    "\tandl $0xffc0, %edx\n"  // the exception flags may change, the settings may not
    "\tjne 1f\n"
    "\tmovl %fs:0, %edx\n"
    "\tcmpl %edx, 40(%ecx)\n"
    "\tjne 1f\n"
    "\tjmp 2f\n"
    "1:\n"
    "\tincl _vn_call_faults\n"
    "\tmovl %eax, _vn_call_fault_slot\n"
    "2:\n"
    "\tpopl %edx\n"
    "\tpopl %eax\n"
    "\tmovl 8(%ecx), %ebx\n"
    "\tmovl 12(%ecx), %esi\n"
    "\tmovl 16(%ecx), %edi\n"
    "\tmovl 20(%ecx), %ebp\n"
    "\tmovl 28(%ecx), %esp\n"
    "\tpushl 0(%ecx)\n"
    "\tret\n"
    "\t.globl _vn_fake_cdecl@4\n"
    "_vn_fake_cdecl@4:\n"
    "\tmovl $1, %eax\n"
    "\tret\n"
    "\t.globl _vn_fake_clobber@4\n"
    "_vn_fake_clobber@4:\n"
    "\tmovl $0x5a5a5a5a, %esi\n"
    "\tmovl $1, %eax\n"
    "\tret $4\n");

namespace {
unsigned char* g_stubs = nullptr;  // 10 bytes per export: mov $slot, %eax; jmp vn_checked_common

void MakeCheckedStubs() {
  g_stubs = static_cast<unsigned char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  const auto common = reinterpret_cast<uintptr_t>(&vn_checked_common);
  for (int i = 0; i < kExportCount + 2; ++i) {
    if (i < kExportCount) {
      vn_call_targets[i] = reinterpret_cast<void*>(GetProcAddress(g_dll, kExports[i].name));
      vn_call_arg_bytes[i] = kExports[i].argument_bytes;
    } else {
      vn_call_targets[i] = reinterpret_cast<void*>(i == kExportCount ? &vn_fake_cdecl : &vn_fake_clobber);
      vn_call_arg_bytes[i] = 4;
    }
    unsigned char* stub = g_stubs + 10 * i;
    const int32_t slot = i;
    const int32_t jump = int32_t(common - reinterpret_cast<uintptr_t>(stub + 10));
    stub[0] = 0xB8;
    std::memcpy(stub + 1, &slot, 4);
    stub[5] = 0xE9;
    std::memcpy(stub + 6, &jump, 4);
  }
  FlushInstructionCache(GetCurrentProcess(), g_stubs, 10 * (kExportCount + 2));
}

// The checker on two faulty functions of its own, both called as stdcall functions of one
// argument: one that leaves the argument on the stack (a C-convention function), one that changes a
// callee-saved register. Each counts as one fault, and the caller goes on unharmed.
bool CheckerCatchesFaults() {
  using Fn = int(WINAPI*)(int);
  const int before = vn_call_faults;
  const int a = reinterpret_cast<Fn>(reinterpret_cast<void*>(g_stubs + 10 * kExportCount))(7);
  const bool cdecl_caught = vn_call_faults == before + 1 && vn_call_fault_slot == kExportCount;
  const int b = reinterpret_cast<Fn>(reinterpret_cast<void*>(g_stubs + 10 * (kExportCount + 1)))(7);
  const bool clobber_caught = vn_call_faults == before + 2 && vn_call_fault_slot == kExportCount + 1;
  vn_call_faults = before;
  vn_call_fault_slot = -1;
  return a == 1 && b == 1 && cdecl_caught && clobber_caught;
}
}  // namespace
#endif

namespace {

// An export as the host calls it: through its checking stub on i686.
template <typename F>
F Get(const char* name) {
#if defined(__i386__)
  return reinterpret_cast<F>(reinterpret_cast<void*>(g_stubs + 10 * Slot(name)));
#else
  Slot(name);
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_dll, name)));
#endif
}
template <typename F>
F Entry(const char* name) {  // the export's own address
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_dll, name)));
}

// What a Delphi or Free Pascal program runs with: x87 control word $1332 and MXCSR $1900, i.e.
// invalid operation, divide by zero and overflow unmasked (the driver must trap on none of them).
constexpr unsigned short kDelphiControlWord = 0x1332;
constexpr unsigned kDelphiMxcsr = 0x1900;
void UseDelphiFpuSettings() {
  const unsigned short cw = kDelphiControlWord;
  const unsigned mxcsr = kDelphiMxcsr;
  __asm__ __volatile__("fnclex\n\tfldcw %0\n\tldmxcsr %1" : : "m"(cw), "m"(mxcsr) : "memory");
}
bool DelphiFpuSettingsKept() {
  unsigned short cw = 0;
  unsigned mxcsr = 0;
  __asm__ __volatile__("fnstcw %0\n\tstmxcsr %1" : "=m"(cw), "=m"(mxcsr) : : "memory");
  // Bit 6 of the control word is reserved (it reads back as 1); MXCSR's bits 0-5 are flags.
  const bool kept = (cw & 0x1f3f) == kDelphiControlWord && (mxcsr & 0xffc0) == kDelphiMxcsr;
  if (!kept) std::printf("     x87 control word %04x, MXCSR %08x\n", cw, mxcsr);
  return kept;
}

// An FP exception (or any other) that leaves the DLL: the run ends with its code.
LONG WINAPI Unhandled(EXCEPTION_POINTERS* exception) {
  std::printf("FAIL an exception left the DLL: %08lx at %p\n",
              static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
              exception->ExceptionRecord->ExceptionAddress);
  std::fflush(stdout);
  ExitProcess(3);
}

std::vector<int> g_errors;
int g_closed_checks = 0;
void WINAPI OnError(int code, const char*) { g_errors.push_back(code); }
void WINAPI OnCloseCheck() { ++g_closed_checks; }

// Event procedures of a host that fails in them the way Delphi and MSVC programs do: an OS
// exception (RaiseException), caught by the host's own frame handler or not at all, or an
// access violation.
enum class HostFault { kRaise, kRaiseOwnHandler, kAccessViolation };
HostFault g_fault = HostFault::kRaise;
int g_event_calls = 0, g_own_handled = 0;
constexpr DWORD kHostException = 0x0EEDFADE;

}  // namespace

// The host's own handler: a frame-based handler around its RaiseException (x86-64: a scope
// table entry of the function's unwind data; i686: a record registered on fs:[0], as Delphi and
// MSVC programs do).
#if defined(__x86_64__)
extern "C" LONG HostOwnFilter(EXCEPTION_POINTERS* exception, void*) {
  if (exception->ExceptionRecord->ExceptionCode != kHostException) return EXCEPTION_CONTINUE_SEARCH;
  ++g_own_handled;
  return EXCEPTION_EXECUTE_HANDLER;
}

extern "C" __attribute__((noinline, noclone)) void HostRaiseWithOwnHandler() {
  __asm__ __volatile__(
      ".l_host_start:\n"
      "\t.seh_handler __C_specific_handler, @except\n"
      "\t.seh_handlerdata\n"
      "\t.long 1\n"
      "\t.rva .l_host_start, .l_host_end, HostOwnFilter, .l_host_end\n"
      "\t.text\n" ::
          : "memory");
  RaiseException(kHostException, 0, 0, nullptr);
  __asm__ __volatile__("\tnop\n.l_host_end:\n\tnop\n" ::: "memory");
}
#elif defined(__i386__)
struct HostFrame {
  EXCEPTION_REGISTRATION_RECORD record;  // first: the handler gets its address
  void* resume[5];                       // __builtin_setjmp buffer
};

extern "C" EXCEPTION_DISPOSITION __cdecl HostOwnHandler(EXCEPTION_RECORD* exception, void* established, CONTEXT*,
                                                        void*) {
  if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (exception->ExceptionCode != kHostException) return ExceptionContinueSearch;
  ++g_own_handled;
  RtlUnwind(established, nullptr, exception, nullptr);
  __builtin_longjmp(static_cast<HostFrame*>(established)->resume, 1);
}

extern "C" __attribute__((noinline, noclone)) void HostRaiseWithOwnHandler() {
  HostFrame frame;
  EXCEPTION_REGISTRATION_RECORD* top;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(top) : : "memory");
  frame.record.Next = top;
  frame.record.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&HostOwnHandler);
  if (__builtin_setjmp(frame.resume) == 0) {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&frame.record) : "memory");
    RaiseException(kHostException, 0, 0, nullptr);
  }
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(top) : "memory");
}
#endif

namespace {

void HostFails() {
  ++g_event_calls;
  switch (g_fault) {
    case HostFault::kRaise:
      RaiseException(kHostException, 0, 0, nullptr);
      break;
    case HostFault::kRaiseOwnHandler:
      HostRaiseWithOwnHandler();
      break;
    case HostFault::kAccessViolation: {
      int* volatile nowhere = nullptr;
      *nowhere = 1;
      break;
    }
  }
}
void WINAPI FailingPrepare(int) { HostFails(); }
void WINAPI FailingQuery() { HostFails(); }
void WINAPI FailingCloseCheck() {
  ++g_closed_checks;
  HostFails();
}
void WINAPI FailingError(int code, const char*) {
  g_errors.push_back(code);
  HostFails();
}

// A host window handler (here a thread timer of the host) that runs during CheckPrint02MK's
// wait: a second CheckPrint02MK (a double click), then StopWait.
using IntVoidFn = int(WINAPI*)();
IntVoidFn g_check_print_02mk = nullptr, g_stop_wait = nullptr;
int g_nested_result = -1;
VOID CALLBACK HostStopsTheWait(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_nested_result = g_check_print_02mk();
  g_stop_wait();
}

// The operator's hand on the wait dialog: finds it by its caption, then clicks "Отменить" or
// closes the box with its close box.
struct DialogSeen {
  DWORD host_thread = 0;  // posts a quit message to it before the click when set
  bool use_close_box = false;
  bool found = false, centred = false;
  std::wstring button;
};
DWORD WINAPI OperatorHand(void* param) {
  auto* seen = static_cast<DialogSeen*>(param);
  for (int i = 0; i < 3000; ++i) {  // about a minute
    HWND box = FindWindowW(L"#32770", L"Информация");
    if (box && IsWindowVisible(box)) {
      seen->found = true;
      wchar_t text[64] = {};
      GetDlgItemTextW(box, IDCANCEL, text, 64);
      seen->button = text;
      RECT r{}, screen{};
      GetWindowRect(box, &r);
      GetWindowRect(GetDesktopWindow(), &screen);
      const HWND owner = GetWindow(box, GW_OWNER);
      if (owner) GetWindowRect(owner, &screen);
      seen->centred = r.left == screen.left + (screen.right - screen.left - (r.right - r.left)) / 2 &&
                      r.top == screen.top + (screen.bottom - screen.top - (r.bottom - r.top)) / 2;
      if (seen->host_thread) PostThreadMessageW(seen->host_thread, WM_QUIT, 42, 0);
      if (seen->use_close_box)
        SendMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
      else
        SendMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
      return 0;
    }
    Sleep(20);
  }
  // The wait would never end: this run has failed.
  std::printf("FAIL the wait dialog never appeared\n");
  std::fflush(stdout);
  ExitProcess(1);
}

bool Contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: wine_suite.exe DLL CONFIRMING_PORT SILENT_PORT LOG_DIR VERSION\n");
    return 2;
  }
  const int confirming_port = std::atoi(argv[2]), silent_port = std::atoi(argv[3]);
  const std::string log_dir = argv[4], version = argv[5];

  g_dll = LoadLibraryA(argv[1]);
  Check(g_dll != nullptr, "the DLL loads by its file name");
  if (!g_dll) return 1;

  int resolved = 0;
  for (const Export& e : kExports) {
    if (GetProcAddress(g_dll, e.name))
      ++resolved;
    else
      std::printf("     missing export %s\n", e.name);
  }
  Check(resolved == kExportCount, "all 56 exports resolve by name");
  if (resolved != kExportCount) return 1;
  Check(Entry<void*>("GetKLNum") == Entry<void*>("GetSmenaNum"), "GetKLNum and GetSmenaNum share one entry");
  Check(Entry<void*>("?KkmLock@@YGHXZ") == Entry<void*>("Lock"), "?KkmLock@@YGHXZ and Lock share one entry");
#if defined(__i386__)
  MakeCheckedStubs();
  Check(CheckerCatchesFaults(),
        "the stack check catches a function that leaves its arguments and one that changes ESI");
#endif
  SetUnhandledExceptionFilter(Unhandled);
  UseDelphiFpuSettings();

  const auto GetErrorCode = Get<IntVoid>("GetErrorCode");
  const auto ConnectKKM = Get<IntInt>("ConnectKKM");
  const auto DisconnectKKM = Get<IntVoid>("DisconnectKKM");
  const auto cbClearSales = Get<IntVoid>("cbClearSales");
  const auto cbAddSale = Get<AddSale>("cbAddSale");
  const auto cbSetCash = Get<SetDouble>("cbSetCash");
  const auto cbGetSalesCount = Get<IntVoid>("cbGetSalesCount");
  const auto CheckPrintEx = Get<IntInt>("CheckPrintEx");
  const auto PrintZReport = Get<IntText>("PrintZReport");
  const auto CheckPrint02MK = Get<IntVoid>("?CheckPrint02MK@@YGHXZ");
  const auto SetProtocolDir = Get<IntText>("SetProtocolDir");
  const auto GetErrorMsg = Get<TextVoid>("GetErrorMsg");

  g_error_code = GetErrorCode;
  g_error_msg = GetErrorMsg;
  Check(GetErrorCode() == 0, "GetErrorCode is 0 after loading");
  SetProtocolDir(log_dir.c_str());
  Get<SetErrorEventFn>("SetErrorEvent")(OnError);
  Get<SetPlainEventFn>("SetCloseCheckEvent")(OnCloseCheck);

  // Connect, a check of three purchases with one duplicate, the Z report.
  Check(ConnectKKM(confirming_port) == 1, "ConnectKKM on the COM port mapped to the emulator");
  cbClearSales();
  cbAddSale("Хлеб ржаной"_cp.c_str(), 45.50, 2, 1);
  cbAddSale("Молоко 3,2%"_cp.c_str(), 89.90, 1, 1);
  cbAddSale("Сыр"_cp.c_str(), 120.00, 0.350, 2);
  cbSetCash(300.00);
  Check(cbGetSalesCount() == 3, "three purchases in the sales buffer");
  g_closed_checks = 0;
  Check(CheckPrintEx(1) == 1 && GetErrorCode() == 0, "CheckPrintEx(1): the check and one duplicate print");
  Check(g_closed_checks == 2, "the close-check event fires for the check and for its duplicate");
  Check(PrintZReport("30") == 1 && GetErrorCode() == 0, "PrintZReport closes the shift");

  // Every event procedure fails with an OS exception: the driver's operations go on to their end.
  const auto SetPrepare = Get<int(WINAPI*)(void(WINAPI*)(int))>("SetChPrepareEvent");
  const auto SetQuery = Get<SetPlainEventFn>("SetQueryEvent");
  const auto SetClose = Get<SetPlainEventFn>("SetCloseCheckEvent");
  const auto SetError = Get<SetErrorEventFn>("SetErrorEvent");
  const auto GetKKMNum = Get<int(WINAPI*)(int*)>("GetKKMNum");
  const struct {
    HostFault fault;
    const char* name;
  } faults[] = {{HostFault::kRaise, "RaiseException without a handler of the host"},
                {HostFault::kRaiseOwnHandler, "RaiseException caught by the host's own handler"},
                {HostFault::kAccessViolation, "an access violation"}};
  for (const auto& f : faults) {
    g_fault = f.fault;
    SetPrepare(FailingPrepare);
    SetQuery(FailingQuery);
    SetClose(FailingCloseCheck);
    SetError(FailingError);
    g_event_calls = g_own_handled = g_closed_checks = 0;
    g_errors.clear();
    cbClearSales();
    cbAddSale("Хлеб ржаной"_cp.c_str(), 45.50, 1, 1);
    cbSetCash(50.00);
    std::string what = std::string(" (") + f.name + ")";
    Check(CheckPrintEx(0) == 1 && GetErrorCode() == 0, ("a check prints although every event fails" + what).c_str());
    Check(g_closed_checks == 1 && g_event_calls > 3,
          ("its prepare, query and close-check events all ran" + what).c_str());
    Check(PrintZReport("31") == 0 && GetErrorCode() == 93 && !g_errors.empty() && g_errors.back() == 93,
          ("a wrong Z password still ends with 93 through a failing error event" + what).c_str());
    if (f.fault == HostFault::kRaiseOwnHandler)
      Check(g_own_handled == g_event_calls, "the host's own handler saw every one of its exceptions first");
    int number = 0;
    Check(GetKKMNum(&number) == 1 && number > 0, ("the next call works" + what).c_str());
    cbClearSales();
    cbAddSale("Чай"_cp.c_str(), 60.00, 1, 1);
    cbSetCash(60.00);
    g_closed_checks = 0;
    Check(CheckPrint02MK() == 1 && GetErrorCode() == 0 && g_closed_checks == 1,
          ("CheckPrint02MK ends and prints through failing events" + what).c_str());
  }
  SetPrepare(nullptr);
  SetQuery(nullptr);
  SetError(OnError);
  SetClose(OnCloseCheck);

  // The rest of the exports, as a host calls them: queries, service commands, the buffer's
  // getters and setters, a deposit, a direct check and the wait driven by the host's own loop.
  {
    using IntOut = int(WINAPI*)(int*);
    using TextOut = int(WINAPI*)(const char**);
    int value = -1, shift = -1, kl = -1, open = -1, checks = -1;
    double cash = -1;
    Check(Get<IntOut>("GetSmenaNum")(&shift) == 1 && Get<IntOut>("GetKLNum")(&kl) == 1 && shift == kl && shift > 0,
          "GetSmenaNum and GetKLNum: the same shift number");
    Check(Get<IntOut>("GetSmenaStatus")(&open) == 1 && (open == 0 || open == 1), "GetSmenaStatus: 0 or 1");
    Check(Get<IntOut>("GetCheckCount")(&checks) == 1 && checks >= 0, "GetCheckCount");
    Check(Get<IntVoid>("GetKKMVers")() > 0 && GetErrorCode() == 0, "GetKKMVers: the version × 100");
    Check(Get<IntInt>("CashInOut")(12345) == 1 && GetErrorCode() == 0, "CashInOut: a deposit of 123.45");
    Check(Get<int(WINAPI*)(int, double*)>("?GetCashSum@@YGHHPAN@Z")(0, &cash) == 1 && cash >= 123.45,
          "?GetCashSum@@YGHHPAN@Z: the drawer holds the deposit");
    Check(Get<IntVoid>("ClearIndicator")() == 1 && Get<IntInt>("Feed")(1) == 1 &&
              Get<IntText>("KKMPrintStr")("Строка"_cp.c_str()) == 1,
          "ClearIndicator, Feed and KKMPrintStr");
    Check(Get<IntVoid>("Lock")() == 1 && Get<IntVoid>("UnLock")() == 1 && Get<IntVoid>("?KkmLock@@YGHXZ")() == 1 &&
              Get<IntVoid>("UnLock")() == 1,
          "Lock, UnLock and ?KkmLock@@YGHXZ");
    // Calls with a password: whatever the register decides, the result agrees with GetErrorCode.
    const struct {
      const char* name;
      int (*run)();
    } password_calls[] = {
        {"OpenMoneyBox", [] { return Get<IntText>("OpenMoneyBox")("30"); }},
        {"SetCasherPassword", [] { return Get<IntText>("SetCasherPassword")("1"); }},
        {"PrintXReport", [] { return Get<int(WINAPI*)(const char*, int)>("PrintXReport")("30", 0); }},
    };
    for (const auto& c : password_calls) {
      const int result = c.run();
      Check(result == (GetErrorCode() == 0 ? 1 : 0),
            (std::string(c.name) + ": the result agrees with GetErrorCode").c_str());
    }
    const char* no_name = nullptr;
    double no_price = 0, no_quantity = 0;
    int no_section = 0;
    Get<int(WINAPI*)(int, const char**, double*, double*, int*)>("cbGetSale")(0, &no_name, &no_price, &no_quantity,
                                                                              &no_section);
    Get<void(WINAPI*)(const char*)>("SetSupplierCode")("12345");
    Check(GetErrorCode() == 10, "SetSupplierCode leaves the error state as it was");

    const char* text = nullptr;
    Get<IntText>("cbSetTitle")("Заголовок"_cp.c_str());
    Get<IntText>("cbSetBottom")("Подвал"_cp.c_str());
    Check(Get<TextOut>("cbGetTitle")(&text) == 1 && text && std::strcmp(text, "Заголовок"_cp.c_str()) == 0 &&
              Get<TextOut>("cbGetBottom")(&text) == 1 && text && std::strcmp(text, "Подвал"_cp.c_str()) == 0,
          "cbSetTitle/cbGetTitle and cbSetBottom/cbGetBottom keep the texts");
    Get<IntInt>("cbSetReturnMode")(1);
    const int returning = Get<IntVoid>("cbGetReturnMode")();
    Get<IntInt>("cbSetCreditMode")(1);
    const int credit = Get<IntVoid>("cbGetCreditMode")(), return_after = Get<IntVoid>("cbGetReturnMode")();
    Get<IntInt>("cbSetCreditMode")(0);
    Check(returning == 1 && credit == 1 && return_after == 0 && Get<IntVoid>("cbGetCreditMode")() == 0,
          "the return and credit modes exclude each other");
    Check(Get<IntInt>("cbSetClearBufMode")(2) == 0 && Get<IntVoid>("cbGetClearBufMode")() == 0 &&
              Get<IntInt>("cbSetClearBufMode")(1) == 1 && Get<IntVoid>("cbGetClearBufMode")() == 1,
          "cbSetClearBufMode/cbGetClearBufMode");
    cbClearSales();
    cbAddSale("Хлеб ржаной"_cp.c_str(), 45.50, 2, 1);
    cbAddSale("Сыр"_cp.c_str(), 120.00, 0.5, 2);
    cbAddSale("Молоко 3,2%"_cp.c_str(), 89.90, 1, 1);
    Check(Get<IntInt>("cbDeleteSale")(2) == 1 && cbGetSalesCount() == 2, "cbDeleteSale removes the second purchase");
    Check(Get<double(WINAPI*)()>("cbGetSum")() == 180.90, "cbGetSum: 91.00 + 89.90");
    Get<SetDouble>("cbSetNonCash")(180.90);
    Check(Get<double(WINAPI*)()>("cbGetNonCash")() == 180.90, "cbSetNonCash/cbGetNonCash");
    cbSetCash(0);
    g_closed_checks = 0;
    Check(Get<IntVoid>("CheckPrint")() == 1 && GetErrorCode() == 0 && g_closed_checks == 1,
          "CheckPrint prints the buffer");
    Check(GetKKMNum(&value) == 1 && value > 0, "GetKKMNum after the check");

    // StartWait, then the host's own message loop until the operator has confirmed the check.
    cbClearSales();
    cbAddSale("Чай"_cp.c_str(), 60.00, 1, 1);
    Get<SetDouble>("cbSetNonCash")(0);
    cbSetCash(60.00);
    g_closed_checks = 0;
    const int started = Get<IntVoid>("?StartWait@@YGHXZ")();
    const DWORD since = GetTickCount();
    MSG msg;
    while (started == 1 && g_closed_checks == 0 && GetTickCount() - since < 60000) {  // hang guard
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
      else
        Sleep(10);
    }
    Check(started == 1 && g_closed_checks == 1 && GetErrorCode() == 0,
          "?StartWait@@YGHXZ: the host's message loop runs the wait to the printed check");
  }

  // The confirmation wait, confirmed by the operator on the register.
  cbClearSales();
  cbAddSale("Чай"_cp.c_str(), 60.00, 1, 1);
  cbSetCash(60.00);
  g_closed_checks = 0;
  Check(CheckPrint02MK() == 1 && GetErrorCode() == 0, "CheckPrint02MK prints once the operator confirms");
  Check(g_closed_checks == 1, "the confirmed check raised the close-check event");
  HWND hidden = FindWindowW(L"#32770", L"Информация");
  Check(hidden == nullptr || !IsWindowVisible(hidden), "the wait dialog is hidden after the confirmation");
  DisconnectKKM();

  // The confirmation wait, cancelled through the dialog's button.
  Check(ConnectKKM(silent_port) == 1, "ConnectKKM on the second register");
  cbClearSales();
  cbAddSale("Кофе"_cp.c_str(), 150.00, 1, 1);
  cbSetCash(150.00);
  DialogSeen seen;
  seen.host_thread = GetCurrentThreadId();
  HANDLE operator_hand = CreateThread(nullptr, 0, OperatorHand, &seen, 0, nullptr);
  g_errors.clear();
  const int printed = CheckPrint02MK();
  WaitForSingleObject(operator_hand, INFINITE);
  CloseHandle(operator_hand);
  Check(seen.found, "the wait dialog \"Информация\" is shown");
  Check(seen.button == L"Отменить", "its button 2 reads \"Отменить\"");
  Check(seen.centred, "the dialog is centred over its owner (the screen without one)");
  Check(printed == 0 && GetErrorCode() == 34, "Cancel ends CheckPrint02MK with 0 and code 34");
  Check(!g_errors.empty() && g_errors.back() == 34, "the error event reports 34");
  Check(std::strcmp(GetErrorMsg(), "Оператор отменил вывод чека"_cp.c_str()) == 0,
        "GetErrorMsg: \"Оператор отменил вывод чека\"");
  hidden = FindWindowW(L"#32770", L"Информация");
  Check(hidden == nullptr || !IsWindowVisible(hidden), "the wait dialog is hidden after Cancel");
  MSG quit{};
  Check(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && quit.wParam == 42,
        "the host's quit message posted during the wait is posted again when the wait ends");

  // The host's own handler during the wait: a second CheckPrint02MK is refused, StopWait ends the
  // wait with 34 and the box goes.
  g_check_print_02mk = CheckPrint02MK;
  g_stop_wait = Get<IntVoid>("?StopWait@@YGHXZ");
  SetTimer(nullptr, 0, 300, HostStopsTheWait);
  g_errors.clear();
  const int stopped = CheckPrint02MK();
  Check(g_nested_result == 0, "a second CheckPrint02MK from the host's handler during the wait is refused");
  Check(stopped == 0 && GetErrorCode() == 34 && g_errors == std::vector<int>{34},
        "StopWait from the host's handler ends CheckPrint02MK with 0 and code 34");
  hidden = FindWindowW(L"#32770", L"Информация");
  Check(hidden == nullptr || !IsWindowVisible(hidden), "the wait dialog is hidden after StopWait");

  // The close box acts like "Отменить".
  DialogSeen closed;
  closed.use_close_box = true;
  operator_hand = CreateThread(nullptr, 0, OperatorHand, &closed, 0, nullptr);
  g_errors.clear();
  const int printed_after_close = CheckPrint02MK();
  WaitForSingleObject(operator_hand, INFINITE);
  CloseHandle(operator_hand);
  Check(closed.found && printed_after_close == 0 && GetErrorCode() == 34 && !g_errors.empty() && g_errors.back() == 34,
        "the close box cancels the wait like the button: code 34");
  DisconnectKKM();

  // Amounts a host computed wrongly (NaN, infinities, sizes no field holds) under the Delphi FPU
  // settings: each amount-taking export refuses them with its own code and no exception, and
  // GetErrorCode tells that call's refusal (not the code left by the call before).
  {
    const auto cbAddSaleEx = Get<int(WINAPI*)(const char*, double, double, int, double)>("cbAddSaleEx");
    const auto cbSetNonCash = Get<SetDouble>("cbSetNonCash");
    const auto cbSetDiscountValue = Get<SetDouble>("cbSetDiscountValue");
    const auto cbGetSale = Get<int(WINAPI*)(int, const char**, double*, double*, int*)>("cbGetSale");
    const auto cbGetCash = Get<double(WINAPI*)()>("cbGetCash");
    const auto cbGetDiscountValue = Get<double(WINAPI*)()>("cbGetDiscountValue");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
      double value;
      const char* name;
    } bad[] = {{std::numeric_limits<double>::quiet_NaN(), "NaN"},
               {-std::numeric_limits<double>::quiet_NaN(), "-NaN (Delphi's 0/0)"},
               {inf, "+inf"},
               {-inf, "-inf"},
               {std::numeric_limits<double>::max(), "DBL_MAX"},
               {-std::numeric_limits<double>::max(), "-DBL_MAX"},
               {1e300, "1e300"},
               {1e12, "1e12 (beyond 32 bits once scaled)"}};
    const struct {
      const char* call;
      int code;
      int (*run)(double);
    } takers[] = {
        {"cbSetCash", 13, [](double v) { return Get<SetDouble>("cbSetCash")(v); }},
        {"cbSetNonCash", 13, [](double v) { return Get<SetDouble>("cbSetNonCash")(v); }},
        {"cbAddSale price", 14, [](double v) { return Get<AddSale>("cbAddSale")("x", v, 1, 1); }},
        {"cbAddSale quantity", 15, [](double v) { return Get<AddSale>("cbAddSale")("x", 1, v, 1); }},
        {"cbAddSaleEx price", 14,
         [](double v) {
           return Get<int(WINAPI*)(const char*, double, double, int, double)>("cbAddSaleEx")("x", v, 1, 1, 0);
         }},
        {"cbAddSaleEx quantity", 15,
         [](double v) {
           return Get<int(WINAPI*)(const char*, double, double, int, double)>("cbAddSaleEx")("x", 1, v, 1, 0);
         }},
        {"cbAddSaleEx discount", 19,
         [](double v) {
           return Get<int(WINAPI*)(const char*, double, double, int, double)>("cbAddSaleEx")("x", 1, 1, 1, v);
         }},
        {"cbSetDiscountValue", 19, [](double v) { return Get<SetDouble>("cbSetDiscountValue")(v); }},
    };
    cbClearSales();
    cbSetCash(12.34);
    cbSetNonCash(0);
    cbSetDiscountValue(5);
    for (const auto& t : takers) {
      std::string wrong;
      for (const auto& b : bad) {
        const char* out_name = nullptr;
        double price = 0, quantity = 0;
        int section = 0;
        cbGetSale(0, &out_name, &price, &quantity, &section);  // leaves code 10 behind
        const int result = t.run(b.value);
        const int code = GetErrorCode();
        if (result != 0 || code != t.code || !DelphiFpuSettingsKept())
          wrong += std::string(" ") + b.name + ": " + std::to_string(result) + "/" + std::to_string(code);
      }
      Check(wrong.empty(),
            (std::string(t.call) + ": NaN, ±inf and huge amounts refused with code " + std::to_string(t.code) + wrong)
                .c_str());
    }
    Check(cbGetSalesCount() == 0 && cbGetCash() == 12.34 && cbGetDiscountValue() == 5,
          "the refused amounts left the buffer as it was");
    Check(cbAddSaleEx("Чай"_cp.c_str(), 60.00, 1, 1, -2.5) == 1 && GetErrorCode() == 0 && cbGetSalesCount() == 1,
          "a sound amount is taken under the same FPU settings");
    cbClearSales();
    cbSetDiscountValue(0);
  }
  Check(DelphiFpuSettingsKept(), "the host's FPU settings are unchanged after every call");

  // The protocol log of today: CRLF lines, cp1251 texts, the library version from VERSIONINFO.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char name[64];
  std::snprintf(name, sizeof name, "VellNorda02MK_%d_%d_%d.log", now.wYear, now.wMonth, now.wDay);
  const std::string log = ReadFileBytes(log_dir + name);
  Check(!log.empty(), "the protocol log exists in the protocol directory");
  bool crlf = !log.empty() && log.back() == '\n';
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i] == '\n' && (i == 0 || log[i - 1] != '\r')) crlf = false;
  Check(crlf, "every log line ends with CR LF");
  Check(Contains(log, std::string("(версия библиотеки "_cp.view()) + version + ")"),
        "the connect entry names the library version read from VERSIONINFO");
  Check(Contains(log, "Установка связи с ККМ успешна завершена"_cp), "the connect entries are cp1251 text");
  Check(Contains(log, "Ошибка(34): Оператор отменил вывод чека()"_cp), "the cancel is logged as error 34");

#if defined(__i386__)
  int uncalled = 0, calls = 0;
  for (int i = 0; i < kExportCount; ++i) {
    calls += vn_call_counts[i];
    if (vn_call_counts[i] == 0) {
      std::printf("     never called: %s\n", kExports[i].name);
      ++uncalled;
    }
  }
  std::printf("     %d export calls through the stack check\n", calls);
  Check(uncalled == 0, "every one of the 56 exports was called through the stack check");
  if (vn_call_faults) std::printf("     last fault: %s\n", kExports[vn_call_fault_slot].name);
  Check(vn_call_faults == 0,
        "stack pointer, callee-saved registers, FPU control word, MXCSR and fs:[0] intact after every call");
#endif

  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
