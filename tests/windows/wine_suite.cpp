// The Windows DLL as a point-of-sale host uses it: loaded by file name, every export resolved by
// name, and driven against the register emulator on COM ports of the Wine prefix.
//
// usage: wine_suite.exe DLL CONFIRMING_PORT SILENT_PORT LOG_DIR VERSION
//   CONFIRMING_PORT: the operator confirms every wait ([ИТОГ] pressed by the emulator)
//   SILENT_PORT:     nobody confirms; the wait is cancelled through the dialog's button
//   LOG_DIR:         Windows path of an empty directory for the protocol log, ending in '\'
#include <windows.h>

#include <cstdio>
#include <cstring>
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

// The 56 exports in ordinal order.
const char* const kExports[] = {
    "CashInOut",
    "?CheckPrint02MK@@YGHXZ",
    "CheckPrint",
    "CheckPrintEx",
    "ClearIndicator",
    "ConnectKKM",
    "DisconnectKKM",
    "Feed",
    "?GetCashSum@@YGHHPAN@Z",
    "GetCheckCount",
    "GetErrorCode",
    "GetErrorMsg",
    "GetKKMNum",
    "GetKKMVers",
    "GetKLNum",
    "GetSmenaNum",
    "GetSmenaStatus",
    "KKMPrintStr",
    "?KkmLock@@YGHXZ",
    "Lock",
    "OpenMoneyBox",
    "PrintXReport",
    "PrintZReport",
    "SetCasherPassword",
    "SetChPrepareEvent",
    "SetCloseCheckEvent",
    "SetErrorEvent",
    "SetProtocolDir",
    "SetQueryEvent",
    "SetSupplierCode",
    "?StartWait@@YGHXZ",
    "?StopWait@@YGHXZ",
    "UnLock",
    "cbAddSale",
    "cbAddSaleEx",
    "cbClearSales",
    "cbDeleteSale",
    "cbGetBottom",
    "cbGetCash",
    "cbGetClearBufMode",
    "cbGetCreditMode",
    "cbGetDiscountValue",
    "cbGetNonCash",
    "cbGetReturnMode",
    "cbGetSale",
    "cbGetSalesCount",
    "cbGetSum",
    "cbGetTitle",
    "cbSetBottom",
    "cbSetCash",
    "cbSetClearBufMode",
    "cbSetCreditMode",
    "cbSetDiscountValue",
    "cbSetNonCash",
    "cbSetReturnMode",
    "cbSetTitle",
};
static_assert(sizeof kExports / sizeof kExports[0] == 56);

using IntInt = int(WINAPI*)(int);
using IntText = int(WINAPI*)(const char*);
using AddSale = int(WINAPI*)(const char*, double, double, int);
using SetDouble = int(WINAPI*)(double);
using ErrorEvent = void(WINAPI*)(int, const char*);
using PlainEvent = void(WINAPI*)();
using SetErrorEventFn = int(WINAPI*)(ErrorEvent);
using SetPlainEventFn = int(WINAPI*)(PlainEvent);

HMODULE g_dll = nullptr;
template <typename F>
F Get(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_dll, name)));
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

// The host's own handler: a frame-based handler around its RaiseException.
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
  for (const char* name : kExports) {
    if (GetProcAddress(g_dll, name))
      ++resolved;
    else
      std::printf("     missing export %s\n", name);
  }
  Check(resolved == 56, "all 56 exports resolve by name");
  if (resolved != 56) return 1;
  Check(Get<void*>("GetKLNum") == Get<void*>("GetSmenaNum"), "GetKLNum and GetSmenaNum share one entry");
  Check(Get<void*>("?KkmLock@@YGHXZ") == Get<void*>("Lock"), "?KkmLock@@YGHXZ and Lock share one entry");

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

  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
