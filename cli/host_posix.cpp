// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The command-line host on Linux: the library's extensions, the terminal and the built-in register.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "VellNorda02MK.h"
#include "builtin_register.h"
#include "host.h"
#include "ports.h"
#include "text.h"
#include "cp1251.h"

namespace vn::cli {

namespace {

using cp1251::ToUtf8;

// Set only by StartBuiltinRegister after the emulator has started. While it is set, the wait
// dialog mentions Enter and HostPump reads stdin.
std::unique_ptr<BuiltinRegister> g_register;  // ends with the program, and the register with it

// --- the confirmation wait in a terminal: the dialog's text is printed; Ctrl-C is its cancel button

volatile sig_atomic_t g_cancel = 0;
// Only sets the flag; HostPump turns it into VellNordaCancelWait on its next call.
void OnInterrupt(int) { g_cancel = 1; }

// Installed by CheckPrintConfirmed as the driver's wait dialog. It prints the caption, text and
// cancel button converted to UTF-8 and returns a non-null handle, which HideDialog ignores.
void* ShowDialog(const char* caption, const char* text, const char* button) {
  std::printf("  %s: %s\n  (Ctrl-C: %s%s)\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str(), ToUtf8(button).c_str(),
              g_register ? "; Enter: [ИТОГ] на встроенной ККМ" : "");
  std::fflush(stdout);
  // Static, so the returned handle stays valid after the call.
  static int box;
  return &box;
}
void HideDialog(void*) {}
// The driver's host pump during the wait. A pending Ctrl-C is cleared and cancels the wait.
// Otherwise, and only with the built-in register, stdin is polled without blocking, and any input
// read (such as the newline from Enter) presses [ИТОГ].
void HostPump() {
  if (g_cancel) {
    g_cancel = 0;
    VellNordaCancelWait();
    return;
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (g_register && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    char buf[64];
    if (read(STDIN_FILENO, buf, sizeof buf) > 0) g_register->PressItog();
  }
}

// A positive value words the register's clock as fast and a negative one as slow; -3 takes
// Plural's form for 3 with the slow wording.
std::string Clock(int seconds) {
  if (seconds == 0) return "совпадают с часами компьютера";
  const std::string amount = Plural(seconds < 0 ? -seconds : seconds, "секунду", "секунды", "секунд");
  return (seconds > 0 ? "спешат на " : "отстают на ") + amount;
}

}  // namespace

void PrepareConsole() {}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::tm LocalDate(std::time_t at) {
  std::tm t{};
  // localtime_r fills the caller's tm instead of a shared static one.
  localtime_r(&at, &t);
  return t;
}

// An empty dir means the current directory, checked and shown as ".". Both write and search
// permission are needed to create the log file inside it.
std::string LogDirProblem(const std::string& dir) {
  const std::string shown = dir.empty() ? "." : dir;
  struct stat st {};
  if (stat(shown.c_str(), &st) != 0) return "каталога " + shown + " нет (" + std::strerror(errno) + ")";
  if (!S_ISDIR(st.st_mode)) return shown + " — не каталог";
  if (access(shown.c_str(), W_OK | X_OK) != 0) return "каталог " + shown + " недоступен для записи";
  return {};
}

const char* NotOnThisSystem(std::string_view) { return nullptr; }

std::string UsageText(std::string_view usage) { return std::string(usage); }

// s.size carries the struct's size into VellNordaStatus. A failed query returns false and leaves
// the reason in GetErrorCode/GetErrorMsg for the caller's Failed.
bool PrintStatus(bool json) {
  VellNordaRegisterStatus s{};
  s.size = sizeof s;
  if (!VellNordaStatus(&s)) return false;
  const int driver_number = GetKKMVers();
  // The register's texts are converted from cp1251 once and then serve both output forms.
  const std::string model = ToUtf8(s.model), version = ToUtf8(s.version), error = ToUtf8(s.hardwareErrorText);
  if (json) {
    std::printf(
        "{\"model\": %s, \"factoryNumber\": %d, \"version\": %s, \"versionNumber\": %d, \"shiftOpen\": %s, "
        "\"shiftNumber\": %d, \"checkCount\": %d, \"drawerCash\": %s, \"shiftTurnover\": %s, "
        "\"clockDifference\": %d, \"hardwareError\": %d, \"hardwareErrorText\": %s, \"linkRetries\": %d}\n",
        JsonString(model).c_str(), s.factoryNumber, JsonString(version).c_str(), driver_number,
        s.shiftOpen ? "true" : "false", s.shiftNumber, s.checkCount, Kopecks(s.drawerCash).c_str(),
        Kopecks(s.shiftTurnover).c_str(), s.clockDifference, s.hardwareError, JsonString(error).c_str(), s.linkRetries);
    return true;
  }
  std::printf("Модель:              %s\n", model.c_str());
  std::printf("Заводской номер:     %d\n", s.factoryNumber);
  std::printf("Версия ККМ:          %s (GetKKMVers: %d)\n", version.c_str(), driver_number);
  std::printf("Смена:               №%d, %s\n", s.shiftNumber, s.shiftOpen ? "открыта" : "закрыта");
  std::printf("Чеков в смене:       %d\n", s.checkCount);
  std::printf("Наличных в кассе:    %s руб.\n", Kopecks(s.drawerCash).c_str());
  std::printf("Выручка смены:       %s руб.\n", Kopecks(s.shiftTurnover).c_str());
  std::printf("Часы ККМ:            %s\n", Clock(s.clockDifference).c_str());
  // A hardware error code of 0 shows "нет"; any other code is printed together with its text.
  std::printf("Ошибка оборудования: %s\n",
              s.hardwareError ? (std::to_string(s.hardwareError) + ": " + error).c_str() : "нет");
  std::printf("Повторов связи:      %d\n", s.linkRetries);
  return true;
}

// Each port found is probed with VellNordaProbeDevice, and a port that does not answer is
// classified by ExaminePort. Text lines are printed and flushed one port at a time, so each
// appears as its probe ends; JSON is gathered and printed once. Returns 0 in every case.
int ListPorts(bool json) {
  const auto ports = ListSerialPorts();
  // With --json, an empty list still prints {"ports": [], "registers": 0}.
  if (ports.empty() && !json) {
    std::printf("Последовательных портов не найдено.\n");
    return 0;
  }
  int registers = 0;
  std::string items;
  for (const auto& port : ports) {
    std::string line = port.path, entry;
    if (!port.target.empty()) line += " → " + port.target;
    if (!port.usb.empty()) line += " (" + port.usb + ")";
    VellNordaDeviceInfo info{};
    info.size = sizeof info;
    // Stays "register" only when the probe succeeds.
    const char* state = "register";
    std::string problem;
    if (VellNordaProbeDevice(port.path.c_str(), &info)) {
      ++registers;
      line += ": ККМ " + ToUtf8(info.model) + " №" + std::to_string(info.factoryNumber) + ", версия " +
              ToUtf8(info.version);
      entry = ", \"register\": {\"model\": " + JsonString(ToUtf8(info.model)) +
              ", \"factoryNumber\": " + std::to_string(info.factoryNumber) +
              ", \"version\": " + JsonString(ToUtf8(info.version)) + "}";
    } else {
      // Taken right after the failed probe, before ExaminePort looks at the port.
      const std::string driver_text = ToUtf8(GetErrorMsg());
      // A port that cannot be opened says nothing of what is behind it: a busy one may well be a
      // register another program is working with.
      const PortState port_state = ExaminePort(port.path);
      if (port_state == PortState::kBusy) {
        state = "busy";
        problem = "занят другой программой (может быть ККМ, с которой работает другая программа)";
      } else if (port_state == PortState::kDenied) {
        state = "denied";
        problem = "нет прав (sudo usermod -aG dialout $USER, затем войти заново)";
      } else if (port_state == PortState::kMissing) {
        state = "missing";
        problem = "устройства нет";
      } else {
        state = "noAnswer";
        problem = "не отвечает как ККМ (" + driver_text + ")";
      }
      line += ": " + problem;
      entry = ", \"register\": null, \"problem\": " + JsonString(problem);
    }
    if (json) {
      if (!items.empty()) items += ", ";
      items += "{\"path\": " + JsonString(port.path) + ", \"target\": " + JsonString(port.target) +
               ", \"usb\": " + JsonString(port.usb) + ", \"state\": \"" + state + "\"" + entry + "}";
    } else {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
  }
  if (json)
    std::printf("{\"ports\": [%s], \"registers\": %d}\n", items.c_str(), registers);
  else
    std::printf("Отвечают как ККМ: %d из %zu.\n", registers, ports.size());
  return 0;
}

int ConnectDevice(const std::string& path) { return VellNordaConnectDevice(path.c_str()); }

// Only code 1 leads to examining the port. The path is the COM number's device unless --device
// gave one.
std::string ConnectProblem(int com, const std::string& device, int code) {
  const std::string path = device.empty() ? ComPortPath(com) : device;
  if (code == 1) return PortStateText(ExaminePort(path), path);
  return {};
}

// XDG_STATE_HOME counts only when it is an absolute path. Otherwise HOME/.local/state is used, and
// with neither set the result is "" (the current directory).
std::string DefaultLogDir() {
  std::string dir;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    dir = state;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  dir += "/vellnorda";
  std::string made;  // mkdir -p, private to the user as XDG asks
  // Creates each prefix in turn, with the search starting past the leading '/'. For
  // "/home/u/.local/state/vellnorda" it makes "/home", "/home/u" and so on, and finally the whole
  // path when find returns npos. Another error stops the loop, and LogDirProblem reports the
  // directory later.
  for (std::size_t at = 1; at != std::string::npos;) {
    at = dir.find('/', at + 1);
    made = dir.substr(0, at);
    // Mode 0700 applies to every directory created here, intermediate ones included.
    if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) break;
  }
  return dir + "/";
}

void PrintDocumentJson(const std::string& command, bool ok, int error_code, const std::string& error_text,
                       long long total) {
  int outcome = ok ? VELLNORDA_PRINTED : VELLNORDA_NOT_PRINTED, shift = 0, checks = 0;
  // When VellNordaLastDocument has no record (it returns 0), the command's own result decides the
  // outcome.
  if (VellNordaLastDocument(&outcome, &shift, &checks) == 0) outcome = ok ? VELLNORDA_PRINTED : VELLNORDA_NOT_PRINTED;
  // Any value other than printed or unknown is reported as notPrinted.
  const char* said = outcome == VELLNORDA_PRINTED ? "printed" : outcome == VELLNORDA_UNKNOWN ? "unknown" : "notPrinted";
  std::string counters = "null";
  VellNordaRegisterStatus s{};
  s.size = sizeof s;
  // The counters are read after the command; if the query fails they are reported as null.
  if (VellNordaStatus(&s))
    counters = "{\"shiftNumber\": " + std::to_string(s.shiftNumber) +
               ", \"shiftOpen\": " + (s.shiftOpen ? "true" : "false") +
               ", \"checkCount\": " + std::to_string(s.checkCount) + ", \"drawerCash\": " + Kopecks(s.drawerCash) +
               ", \"shiftTurnover\": " + Kopecks(s.shiftTurnover) + "}";
  // The total appears only when it is non-negative, so documents other than a check leave it out.
  std::printf("{\"command\": %s, \"outcome\": \"%s\", \"errorCode\": %d, \"errorMessage\": %s, %s\"counters\": %s}\n",
              JsonString(command).c_str(), said, error_code, JsonString(error_text).c_str(),
              total >= 0 ? ("\"total\": " + Kopecks(total) + ", ").c_str() : "", counters.c_str());
}

bool MayHavePrinted() {
  int outcome = 0;
  // True only when the library holds a record whose outcome is unknown.
  return VellNordaLastDocument(&outcome, nullptr, nullptr) == 1 && outcome == VELLNORDA_UNKNOWN;
}

// Tells whether the earlier document needs printing again, based on the outcome the library
// settled.
std::string EarlierDocument() {
  int outcome = 0, shift = 0, checks = 0;
  if (VellNordaLastDocument(&outcome, &shift, &checks) != 1) return {};  // nothing was left unknown
  if (outcome == VELLNORDA_PRINTED)
    return "документ прошлого запуска с неизвестным результатом напечатан (смена " + std::to_string(shift) +
           ", чеков " + std::to_string(checks) + "): повторять его не нужно";
  if (outcome == VELLNORDA_NOT_PRINTED)
    return "документ прошлого запуска с неизвестным результатом не напечатан: его можно напечатать снова";
  return "результат документа прошлого запуска по-прежнему неизвестен: проверьте чековую ленту ККМ, прежде чем "
         "печатать его снова";
}

int CheckPrintConfirmed() {
  VellNordaSetWaitDialog(ShowDialog, HideDialog);
  VellNordaSetHostPump(HostPump);
  // The handler is installed only around CheckPrint02MK; SIG_DFL afterwards gives Ctrl-C its usual
  // effect again.
  signal(SIGINT, OnInterrupt);
  const int ok = CheckPrint02MK();
  signal(SIGINT, SIG_DFL);
  return ok;
}

bool StartBuiltinRegister(const char* argv0, std::string* log_dir, std::string* error) {
  auto builtin = std::make_unique<BuiltinRegister>();
  // The emulator is reached as COM1, which matches port = 1 in main.
  if (!builtin->Start(FindEmulator(argv0), 1, error)) return false;
  // ConnectKKM then looks for COM<N> under this directory, as the help text describes for
  // VELLNORDA_PORTS.
  setenv("VELLNORDA_PORTS", builtin->ports_dir().c_str(), 1);
  // A --log-dir given by the user is kept.
  if (log_dir->empty()) *log_dir = builtin->dir() + "/";
  // Ownership passes to g_register only after a successful start; on failure, builtin is destroyed
  // on return.
  g_register = std::move(builtin);
  return true;
}

std::string BuiltinRegisterTape() { return g_register ? g_register->Tape() : std::string(); }

}  // namespace vn::cli
