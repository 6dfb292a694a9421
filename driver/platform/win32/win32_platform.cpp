// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Win32 platform: COM ports through the communications API, the local clock and tick counter,
// log appends, real thread timers with the thread's message queue, the wait dialog from the
// library's resources and the library's own version resource.
#include "driver/platform/win32/win32_platform.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/platform/platform.h"

namespace vn::platform {
namespace win32 {
namespace {
HINSTANCE g_instance = nullptr;
CancelHook g_cancel_hook = nullptr;
}  // namespace

void SetLibraryInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE LibraryInstance() { return g_instance; }
void SetWaitCancelHook(CancelHook hook) { g_cancel_hook = hook; }

}  // namespace win32

namespace {

constexpr DWORD kWriteBudgetMs = 1000;  // a write never blocks longer, whatever the line does
constexpr uint8_t kXon = 0x11, kXoff = 0x13;
constexpr WORD kXonXoffLimit = 100;
constexpr DWORD kOpenSpeed = 9600;

class Win32Clock : public Clock {
 public:
  LocalTime Now() override {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
  }
  // GetTickCount wraps after 49.7 days; the high part keeps the counter monotonic.
  uint64_t TickMs() override {
    const DWORD now = GetTickCount();
    if (now < last_) high_ += uint64_t(1) << 32;
    last_ = now;
    return high_ | now;
  }
  void SleepMs(uint32_t ms) override { Sleep(ms); }

 private:
  DWORD last_ = 0;
  uint64_t high_ = 0;
};

// The register's line: every DCB field set, so nothing of a previous user of the port remains.
DCB RegisterLineSettings() {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = kOpenSpeed;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;  // NUL bytes are data
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;  // a line error must not fail every later read and write
  dcb.XonLim = kXonXoffLimit;
  dcb.XoffLim = kXonXoffLimit;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = char(kXon);
  dcb.XoffChar = char(kXoff);
  return dcb;
}

// SetCommState succeeds for settings a driver adjusted on its own: the port is read back.
bool LineTaken(HANDLE handle, const DCB& wanted) {
  DCB back{};
  back.DCBlength = sizeof back;
  return GetCommState(handle, &back) && back.BaudRate == wanted.BaudRate && back.ByteSize == wanted.ByteSize &&
         back.Parity == wanted.Parity && back.StopBits == wanted.StopBits && back.fBinary &&
         back.fOutX == wanted.fOutX && back.fInX == wanted.fInX && back.fOutxCtsFlow == wanted.fOutxCtsFlow;
}

// Reads take what is queued and return at once. A wait is a read of the missing bytes whose
// total time-out is the rest of the budget: it returns as soon as they have all arrived, or with
// what came when the budget is spent.
COMMTIMEOUTS Timeouts(DWORD read_wait_ms) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = read_wait_ms == 0 ? MAXDWORD : 0;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = read_wait_ms;
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = kWriteBudgetMs;
  return t;
}

class Win32Serial : public SerialDevice {
 public:
  Win32Serial(HANDLE handle, const DCB& saved, const COMMTIMEOUTS& saved_timeouts)
      : handle_(handle), saved_(saved), saved_timeouts_(saved_timeouts) {
    SetReadWait(0);
  }
  ~Win32Serial() override { Close(); }

  bool SetLineSpeed(int baud) override {
    if (!Open()) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_, &dcb)) return false;
    dcb.BaudRate = DWORD(baud);
    return SetCommState(handle_, &dcb) && LineTaken(handle_, dcb);
  }

  void SetQueueSizes(std::size_t input, std::size_t output) override {
    if (Open()) SetupComm(handle_, DWORD(input), DWORD(output));
  }

  void PurgeInput() override {
    read_ahead_.clear();
    if (Open()) PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
  }

  int Queued() override {
    COMSTAT stat{};
    if (!Status(&stat)) return -1;
    return int(read_ahead_.size() + stat.cbInQue);
  }

  std::size_t Read(uint8_t* buffer, std::size_t max) override {
    if (!Open() || max == 0) return 0;
    std::size_t done = std::min(max, read_ahead_.size());
    std::copy_n(read_ahead_.begin(), done, buffer);
    read_ahead_.erase(read_ahead_.begin(), read_ahead_.begin() + std::ptrdiff_t(done));
    if (done < max) {
      SetReadWait(0);
      DWORD n = 0;
      if (ReadFile(handle_, buffer + done, DWORD(max - done), &n, nullptr)) {
        done += n;
        COMSTAT stat{};
        Status(&stat);  // clears the line errors again
      } else {
        Failed();
      }
    }
    return done;
  }

  bool Write(const uint8_t* data, std::size_t size) override {
    if (!Open()) return false;
    DWORD n = 0;
    if (!WriteFile(handle_, data, DWORD(size), &n, nullptr)) {
      Failed();
      return false;
    }
    COMSTAT stat{};
    Status(&stat);
    return n == size;
  }

  bool WaitOutputEmpty(uint32_t budget_ms) override {
    const DWORD start = GetTickCount();
    for (;;) {
      COMSTAT stat{};
      if (!Status(&stat)) return false;
      if (stat.cbOutQue == 0) return true;
      if (GetTickCount() - start >= budget_ms) return false;
      Sleep(1);
    }
  }

  uint32_t WaitQueued(std::size_t count, uint32_t budget_ms) override {
    const DWORD start = GetTickCount();
    for (;;) {
      const int queued = Queued();
      if (queued < 0 || std::size_t(queued) >= count) break;
      const DWORD spent = GetTickCount() - start;
      if (spent >= budget_ms) break;
      // The read waits for the missing bytes, never past the budget; what it takes is kept for
      // the next Read.
      SetReadWait(budget_ms - spent);
      uint8_t chunk[256];
      const DWORD missing = DWORD(std::min(count - std::size_t(queued), sizeof chunk));
      DWORD n = 0;
      if (!ReadFile(handle_, chunk, missing, &n, nullptr)) {
        Failed();
        break;
      }
      read_ahead_.insert(read_ahead_.end(), chunk, chunk + n);
    }
    SetReadWait(0);
    return std::min<uint32_t>(GetTickCount() - start, budget_ms);
  }

  void RestoreSettings() override {
    if (Open()) SetCommState(handle_, &saved_);
  }

  bool Alive() override { return Open(); }

 private:
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }

  // ClearCommError: clears pending line errors and reports the queue counts. A port whose
  // status can no longer be read has gone (a USB adapter pulled out): it is closed.
  bool Status(COMSTAT* stat) {
    if (!Open()) return false;
    DWORD errors = 0;
    if (ClearCommError(handle_, &errors, stat)) return true;
    Close();
    return false;
  }

  // After a failed read or write: is the port still there?
  void Failed() {
    COMSTAT stat{};
    Status(&stat);
  }

  void SetReadWait(DWORD ms) {
    if (!Open() || ms == read_wait_ms_) return;
    COMMTIMEOUTS t = Timeouts(ms);
    if (SetCommTimeouts(handle_, &t)) read_wait_ms_ = ms;
  }

  void Close() {
    if (!Open()) return;
    SetCommTimeouts(handle_, &saved_timeouts_);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    read_ahead_.clear();
  }

  HANDLE handle_;
  DCB saved_;
  COMMTIMEOUTS saved_timeouts_;
  DWORD read_wait_ms_ = MAXDWORD;  // none set yet
  std::vector<uint8_t> read_ahead_;
};

class Win32Ports : public Ports {
 public:
  std::string PortPath(int number) override {
    char path[32];
    std::snprintf(path, sizeof path, "\\\\.\\COM%d", number);
    return path;
  }

  std::unique_ptr<SerialDevice> Open(const std::string& path, OpenResult* result) override {
    *result = OpenResult::kMissing;
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) *result = OpenResult::kBusy;
      return nullptr;
    }
    DCB saved{};
    saved.DCBlength = sizeof saved;
    COMMTIMEOUTS saved_timeouts{};
    if (!GetCommState(handle, &saved) || !GetCommTimeouts(handle, &saved_timeouts)) {  // not a port
      CloseHandle(handle);
      return nullptr;
    }
    DCB line = RegisterLineSettings();
    // The queue sizes follow from Serial::Open (SetupComm).
    if (!SetCommState(handle, &line) || !LineTaken(handle, line)) {
      SetCommState(handle, &saved);
      CloseHandle(handle);
      *result = OpenResult::kRefused;
      return nullptr;
    }
    *result = OpenResult::kOk;
    return std::make_unique<Win32Serial>(handle, saved, saved_timeouts);
  }
};

// Append-only access: every write lands at the end, so entries of several processes stay whole.
// Only a disk file: a pipe or a device at the name is not written to.
HANDLE OpenForAppend(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

class Win32Files : public Files {
 public:
  std::FILE* OpenAppend(const std::string& path) override {
    const HANDLE file = OpenForAppend(path);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(intptr_t(file), _O_APPEND | _O_BINARY);
    if (fd < 0) {
      CloseHandle(file);
      return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "ab");
    if (!stream) _close(fd);
    return stream;
  }
  bool Append(const std::string& path, const std::string& bytes) override {
    const HANDLE file = OpenForAppend(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
  }
};

// Thread timers without a window: the system chooses the identifier, and the timer message
// runs OnTimer when the arming thread dispatches it.
class Win32Pump : public MessagePump {
 public:
  Win32Pump() { instance_ = this; }

  uint32_t ArmTimer(uint32_t ms, TimerProc proc) override {
    const UINT_PTR id = SetTimer(nullptr, 0, ms, OnTimer);
    if (id == 0) return 0;
    procs_[uint32_t(id)] = proc;
    return uint32_t(id);
  }

  void KillTimer(uint32_t id) override {
    // Only the driver's own timers: the host's thread timers share the identifier space.
    if (procs_.erase(id) != 0) ::KillTimer(nullptr, id);
  }

  int DispatchPending() override {
    int dispatched = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The host's quit request is for its own loop: kept and posted again when this one ends.
      if (msg.message == WM_QUIT) {
        quit_pending_ = true;
        quit_code_ = int(msg.wParam);
        continue;
      }
      DispatchMessageA(&msg);
      ++dispatched;
    }
    return dispatched;
  }

  void LoopEnded() override {
    if (!quit_pending_) return;
    quit_pending_ = false;
    PostQuitMessage(quit_code_);
  }

  void WaitForMessages(uint32_t max_ms) override {
    MsgWaitForMultipleObjectsEx(0, nullptr, max_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }

 private:
  static VOID CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    Win32Pump* self = instance_;
    const auto it = self->procs_.find(uint32_t(id));
    if (it == self->procs_.end()) return;  // killed after its message was queued
    const TimerProc proc = it->second;
    self->procs_.erase(it);
    ::KillTimer(nullptr, id);  // one-shot
    try {
      proc();
    } catch (...) {
      // Nothing may unwind through the system's dispatching.
    }
  }

  static inline Win32Pump* instance_ = nullptr;
  std::map<uint32_t, TimerProc> procs_;
  bool quit_pending_ = false;
  int quit_code_ = 0;
};

INT_PTR CALLBACK WaitDialogProc(HWND, UINT message, WPARAM wparam, LPARAM) {
  // Cancel button and close box (the default processing turns closing into IDCANCEL).
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL && win32::g_cancel_hook) {
    try {
      win32::g_cancel_hook();
    } catch (...) {
    }
  }
  return FALSE;  // every message also gets the default dialog processing
}

// Dialog 101 of the library's resources; its texts come from the resource.
class Win32WaitDialog : public WaitDialog {
 public:
  void* Show(const char*, const char*, const char*) override {
    DestroyHidden();
    const HWND owner = GetForegroundWindow();
    // A Unicode window: its Russian texts show whatever the system's ANSI code page is.
    const HWND box =
        CreateDialogParamW(win32::g_instance, MAKEINTRESOURCEW(win32::kWaitDialogResource), owner, WaitDialogProc, 0);
    if (!box) return nullptr;
    RECT area{}, rect{};
    // With no foreground window the box is centred on the screen.
    if (!owner || !GetWindowRect(owner, &area)) GetWindowRect(GetDesktopWindow(), &area);
    GetWindowRect(box, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int left = area.left + (area.right - area.left - width) / 2;
    const int top = area.top + (area.bottom - area.top - height) / 2;
    MoveWindow(box, left, top, width, height, TRUE);
    UpdateWindow(box);
    ShowWindow(box, SW_SHOW);
    UpdateWindow(box);
    return box;
  }

  // Hidden, not destroyed: this can run inside the box's own procedure. The next box
  // destroys it.
  void Hide(void* dialog) override {
    if (!dialog) return;
    ShowWindow(static_cast<HWND>(dialog), SW_HIDE);
    hidden_.push_back(static_cast<HWND>(dialog));
  }

 private:
  void DestroyHidden() {
    for (HWND box : hidden_) DestroyWindow(box);
    hidden_.clear();
  }
  std::vector<HWND> hidden_;
};

HMODULE OwnModule() {
  if (win32::g_instance) return win32::g_instance;
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

}  // namespace

Platform& Native() {
  static Win32Clock clock;
  static Win32Ports ports;
  static Win32Files files;
  static Win32Pump pump;
  static Win32WaitDialog dialog;
  static Platform platform{&clock, &ports, &files, &pump, &dialog};
  return platform;
}

std::string OwnVersion() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(OwnModule(), path.data(), DWORD(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof *info || info->dwSignature != VS_FFI_SIGNATURE)
    return {};
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(HIWORD(info->dwFileVersionMS)),
                int(LOWORD(info->dwFileVersionMS)), int(HIWORD(info->dwFileVersionLS)),
                int(LOWORD(info->dwFileVersionLS)));
  return text;
}

}  // namespace vn::platform
