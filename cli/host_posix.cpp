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

std::unique_ptr<BuiltinRegister> g_register;  // ends with the program, and the register with it

// --- the confirmation wait in a terminal: the dialog's text is printed; Ctrl-C is its cancel button

volatile sig_atomic_t g_cancel = 0;
void OnInterrupt(int) { g_cancel = 1; }

void* ShowDialog(const char* caption, const char* text, const char* button) {
  std::printf("  %s: %s\n  (Ctrl-C: %s%s)\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str(), ToUtf8(button).c_str(),
              g_register ? "; Enter: [ИТОГ] на встроенной ККМ" : "");
  std::fflush(stdout);
  static int box;
  return &box;
}
void HideDialog(void*) {}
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
  localtime_r(&at, &t);
  return t;
}

std::string LogDirProblem(const std::string& dir) {
  const std::string shown = dir.empty() ? "." : dir;
  struct stat st {};
  if (stat(shown.c_str(), &st) != 0) return "каталога " + shown + " нет (" + std::strerror(errno) + ")";
  if (!S_ISDIR(st.st_mode)) return shown + " — не каталог";
  if (access(shown.c_str(), W_OK | X_OK) != 0) return "каталог " + shown + " недоступен для записи";
  return {};
}

const char* NotOnThisSystem(std::string_view) { return nullptr; }

bool PrintStatus(bool json) {
  VellNordaRegisterStatus s{};
  s.size = sizeof s;
  if (!VellNordaStatus(&s)) return false;
  const int driver_number = GetKKMVers();
  const std::string model = ToUtf8(s.model), version = ToUtf8(s.version), error = ToUtf8(s.hardwareErrorText);
  if (json) {
    std::printf(
        "{\"model\": %s, \"factory_number\": %d, \"version\": %s, \"version_number\": %d, \"shift_open\": %s, "
        "\"shift_number\": %d, \"checks\": %d, \"drawer_cash\": %s, \"shift_turnover\": %s, "
        "\"clock_difference_s\": %d, \"hardware_error\": %d, \"hardware_error_text\": %s, \"link_retries\": %d}\n",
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
  std::printf("Ошибка оборудования: %s\n",
              s.hardwareError ? (std::to_string(s.hardwareError) + ": " + error).c_str() : "нет");
  std::printf("Повторов связи:      %d\n", s.linkRetries);
  return true;
}

int ListPorts() {
  const auto ports = ListSerialPorts();
  if (ports.empty()) {
    std::printf("Последовательных портов не найдено.\n");
    return 0;
  }
  int registers = 0;
  for (const auto& port : ports) {
    std::string line = port.path;
    if (!port.target.empty()) line += " → " + port.target;
    if (!port.usb.empty()) line += " (" + port.usb + ")";
    VellNordaDeviceInfo info{};
    info.size = sizeof info;
    if (VellNordaProbeDevice(port.path.c_str(), &info)) {
      ++registers;
      line += ": ККМ " + ToUtf8(info.model) + " №" + std::to_string(info.factoryNumber) + ", версия " +
              ToUtf8(info.version);
    } else {
      line += ": не ККМ или не отвечает (" + ToUtf8(GetErrorMsg()) + ")";
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  std::printf("Отвечают как ККМ: %d из %zu.\n", registers, ports.size());
  return 0;
}

int ConnectDevice(const std::string& path) { return VellNordaConnectDevice(path.c_str()); }

bool MayHavePrinted() {
  int outcome = 0;
  return VellNordaLastDocument(&outcome, nullptr, nullptr) == 1 && outcome == VELLNORDA_UNKNOWN;
}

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
  signal(SIGINT, OnInterrupt);
  const int ok = CheckPrint02MK();
  signal(SIGINT, SIG_DFL);
  return ok;
}

bool StartBuiltinRegister(const char* argv0, std::string* log_dir, std::string* error) {
  auto builtin = std::make_unique<BuiltinRegister>();
  if (!builtin->Start(FindEmulator(argv0), 1, error)) return false;
  setenv("VELLNORDA_PORTS", builtin->ports_dir().c_str(), 1);
  if (log_dir->empty()) *log_dir = builtin->dir() + "/";
  g_register = std::move(builtin);
  return true;
}

std::string BuiltinRegisterTape() { return g_register ? g_register->Tape() : std::string(); }

}  // namespace vn::cli
