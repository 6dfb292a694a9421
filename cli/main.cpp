// vellnorda: a command-line host of the driver. Connects to a register (a port, a device path
// or the built-in emulator), prints checks described in a file, deposits, reports, status.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "VellNorda02MK.h"
#include "cli/builtin_register.h"
#include "cli/check_file.h"
#include "cli/sales_buffer.h"
#include "driver/platform/cp1251.h"

namespace {

using vn::cp1251::FromUtf8;
using vn::cp1251::ToUtf8;

const char kUsage[] =
    "usage: vellnorda [--port N | --device PATH | --emulator] [--log-dir DIR] [--confirm] COMMAND\n"
    "commands:\n"
    "  demo                    print a sample check (three purchases, cash, header, footer)\n"
    "  print FILE              print the check described in FILE (see cli/check_file.h)\n"
    "  deposit AMOUNT          put cash into the drawer (roubles)\n"
    "  withdraw AMOUNT         take cash out of the drawer (roubles)\n"
    "  x-report [PASSWORD] [KIND]\n"
    "  z-report [PASSWORD]     print the Z report and close the shift\n"
    "  status                  register number, version, shift, checks, cash\n"
    "options:\n"
    "  --port N                COM port number (default 1)\n"
    "  --device PATH           a device path such as /dev/serial/by-id/...\n"
    "  --emulator              start the built-in register and use it\n"
    "  --log-dir DIR           directory of the protocol log (default: the current one)\n"
    "  --confirm               print after the operator confirms on the register ([ИТОГ]);\n"
    "                          Ctrl-C cancels; with --emulator, Enter presses [ИТОГ]\n";

volatile sig_atomic_t g_cancel = 0;
void OnInterrupt(int) { g_cancel = 1; }

int g_last_percent = -1;
void VN_STDCALL OnPrepare(int percent) {
  if (percent == g_last_percent) return;
  g_last_percent = percent;
  const int width = 30, filled = percent * width / 100;
  std::printf("\r  [%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(), percent);
  if (percent >= 100) std::printf("\n");
  std::fflush(stdout);
}

void VN_STDCALL OnCloseCheck() { std::printf("  документ напечатан\n"); }

bool Failed(const char* what) {
  if (g_last_percent >= 0 && g_last_percent < 100) std::printf("\n");  // end the progress line
  g_last_percent = -1;
  std::fflush(stdout);
  std::fprintf(stderr, "vellnorda: %s: ошибка %d: %s\n", what, GetErrorCode(), ToUtf8(GetErrorMsg()).c_str());
  return false;
}

bool Check(int ok, const char* what) { return ok ? true : Failed(what); }

bool ParseAmount(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);  // the C locale is in force: "25.50"
  return end && *end == '\0' && std::isfinite(*value);
}

// The confirmation wait in a terminal: the dialog's text is printed; Ctrl-C is its cancel button.
const vn::cli::BuiltinRegister* g_register = nullptr;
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

bool PrintCheck(const vn::cli::CheckFile& check, bool confirm) {
  if (const char* step = vn::cli::LoadSalesBuffer(check)) return Failed(step);
  std::printf("Чек: %zu покупок, итог %.2f руб.\n", check.items.size(), cbGetSum());
  if (confirm) {
    VellNordaSetWaitDialog(ShowDialog, HideDialog);
    VellNordaSetHostPump(HostPump);
    signal(SIGINT, OnInterrupt);
    const int ok = CheckPrint02MK();
    signal(SIGINT, SIG_DFL);
    return Check(ok, "печать чека");
  }
  return Check(check.copies > 0 ? CheckPrintEx(check.copies) : CheckPrint(), "печать чека");
}

bool Status() {
  int number = 0, shift = 0, open = 0, checks = 0;
  double cash = 0;
  if (!Check(GetKKMNum(&number), "номер ККМ")) return false;
  const int version = GetKKMVers();
  if (!version) return Failed("версия ККМ");
  if (!Check(GetSmenaNum(&shift), "номер смены") || !Check(GetSmenaStatus(&open), "состояние смены") ||
      !Check(GetCheckCount(&checks), "число чеков") || !Check(GetCashSum(0, &cash), "наличные в кассе"))
    return false;
  std::printf("ККМ №%d, GetKKMVers %d\nСмена %d: %s, чеков %d, наличных в кассе %.2f руб.\n", number, version, shift,
              open ? "открыта" : "закрыта", checks, cash);
  return true;
}

std::string LogFile(const std::string& dir) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return dir + "VellNorda02MK_" + std::to_string(t.tm_year + 1900) + "_" + std::to_string(t.tm_mon + 1) + "_" +
         std::to_string(t.tm_mday) + ".log";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char kSampleCheck[] =
    "header ООО \"Ромашка\", касса 1\n"
    "item 45.90 2 1 Хлеб ржаной\n"
    "item 89.50 1 1 Молоко 3,2% 1 л\n"
    "item 312.00 0.45 2 Сыр \"Российский\", кг\n"
    "cash 500\n"
    "footer Спасибо за покупку!\n";

}  // namespace

int main(int argc, char** argv) {
  std::string device, log_dir, command;
  std::vector<std::string> args;
  int port = 1;
  bool emulator = false, confirm = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vellnorda: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") port = std::atoi(value().c_str());
    else if (a == "--device") device = value();
    else if (a == "--emulator") emulator = true;
    else if (a == "--log-dir") log_dir = value();
    else if (a == "--confirm") confirm = true;
    else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (command.empty()) command = a;
    else args.push_back(a);
  }
  if (command.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!log_dir.empty() && log_dir.back() != '/') log_dir += '/';

  vn::cli::BuiltinRegister builtin;
  if (emulator) {
    std::string error;
    if (!builtin.Start(vn::cli::FindEmulator(argv[0]), 1, &error)) {
      std::fprintf(stderr, "vellnorda: встроенная ККМ: %s\n", error.c_str());
      return 1;
    }
    setenv("VELLNORDA_PORTS", builtin.ports_dir().c_str(), 1);
    g_register = &builtin;
    port = 1;
    if (log_dir.empty()) log_dir = builtin.dir() + "/";
    std::printf("Встроенная ККМ запущена (эмулятор НОРДА-02МК)\n");
  }

  SetProtocolDir(log_dir.c_str());
  SetChPrepareEvent(OnPrepare);
  SetCloseCheckEvent(OnCloseCheck);
  const int connected = device.empty() ? ConnectKKM(port) : VellNordaConnectDevice(device.c_str());
  if (!connected) {
    Failed("подключение");
    return 1;
  }
  std::printf("Связь с ККМ установлена\n");

  bool ok = true;
  if (command == "demo" || command == "print") {
    std::string text = kSampleCheck, error;
    if (command == "print") {
      if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      std::ifstream in(args[0], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "vellnorda: cannot read %s\n", args[0].c_str());
        return 1;
      }
      text = ReadFile(args[0]);
    }
    vn::cli::CheckFile check;
    if (!vn::cli::ParseCheckFile(text, &check, &error)) {
      std::fprintf(stderr, "vellnorda: %s: %s\n", command == "print" ? args[0].c_str() : "sample", error.c_str());
      return 1;
    }
    ok = PrintCheck(check, confirm);
  } else if (command == "deposit" || command == "withdraw") {
    double amount = 0;
    if (args.empty() || !ParseAmount(args[0], &amount) || amount < 0) {
      std::fprintf(stderr, "vellnorda: %s needs an amount in roubles\n", command.c_str());
      return 2;
    }
    const int kopecks = int(std::floor(amount * 100 + 0.5));
    ok = Check(CashInOut(command == "deposit" ? kopecks : -kopecks), command.c_str());
  } else if (command == "x-report") {
    const std::string password = FromUtf8(args.size() > 0 ? args[0] : "30");
    ok = Check(PrintXReport(password.c_str(), args.size() > 1 ? std::atoi(args[1].c_str()) : 0), "X-отчёт");
  } else if (command == "z-report") {
    const std::string password = FromUtf8(args.size() > 0 ? args[0] : "30");
    ok = Check(PrintZReport(password.c_str()), "Z-отчёт");
  } else if (command == "status") {
    ok = Status();
  } else {
    std::fprintf(stderr, "vellnorda: unknown command %s\n%s", command.c_str(), kUsage);
    ok = false;
  }
  if (ok) std::printf("Готово: %s\n", ToUtf8(GetErrorMsg()).c_str());

  SetChPrepareEvent(nullptr);
  SetCloseCheckEvent(nullptr);
  DisconnectKKM();

  if (emulator) {
    std::printf("\n--- Лента ККМ ---\n%s", builtin.Tape().c_str());
    std::printf("\n--- Протокол драйвера (%s) ---\n%s", LogFile(log_dir).c_str(),
                ToUtf8(ReadFile(LogFile(log_dir))).c_str());
  }
  return ok ? 0 : 1;
}
