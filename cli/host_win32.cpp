// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The command-line host on Windows: VellNorda02MK.dll has exactly its 56 exports, so what needs
// the Linux library's extensions (--device, probing ports, the host-drawn wait, the register's
// clock and hardware errors in `status`) is not here; `status` reads what the 56 exports give,
// `ports` lists the COM names, the confirmation wait shows the DLL's own dialog, and --help
// speaks of COM ports.
#include <windows.h>
#include <io.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include <string>

#include "VellNorda02MK.h"
#include "cp1251.h"
#include "host.h"
#include "ports.h"
#include "text.h"

namespace vn::cli {

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);  // the host writes UTF-8
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

std::tm LocalDate(std::time_t at) {
  std::tm t{};
  localtime_s(&t, &at);
  return t;
}

std::string LogDirProblem(const std::string& dir) {
  const std::string shown = dir.empty() ? "." : dir;
  const DWORD attributes = GetFileAttributesA(shown.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "каталога " + shown + " нет";
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return shown + " — не каталог";
  return {};
}

const char* NotOnThisSystem(std::string_view feature) {
  if (feature == "--json")
    return "--json в Windows — только для status: счётчики ККМ и исход документа читаются функциями библиотеки Linux";
  if (feature == "--device") return "--device в Windows не работает: укажите номер COM-порта, --port N";
  if (feature == "--emulator")
    return "--emulator в Windows не работает: встроенная ККМ (эмулятор) запускается только в Linux";
  return nullptr;
}

// The COM names the system knows, with the device behind each (\\Device\\Serial0, a USB
// adapter's \\Device\\VCP0 …). Nothing is opened: asking a device whether it is a register needs
// the Linux library's read-only identity query, and a port opened here could be the one a
// point-of-sale program is about to take.
int ListPorts(bool) {
  constexpr int kLastCom = 256;
  int found = 0;
  for (int com = 1; com <= kLastCom; ++com) {
    const std::string name = "COM" + std::to_string(com);
    char target[1024];
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) == 0) continue;
    ++found;
    std::printf("%s → %s\n", name.c_str(), target);
  }
  if (found == 0) std::printf("COM-портов не найдено.\n");
  std::printf("Отвечает ли на порту ККМ, в Windows не проверяется: опрос устройств есть только в библиотеке Linux.\n");
  return 0;
}

// The register's state from the 56 exports: factory number, software version, the shift, its
// checks and the drawer's cash. The model is the one ConnectKKM accepts; the register's clock,
// its hardware errors and the shift's turnover need the Linux library's VellNordaStatus.
bool PrintStatus(bool json) {
  int number = 0, open = 0, shift = 0, checks = 0;
  double cash = 0;
  const int version = GetKKMVers();
  if (version == 0 || !GetKKMNum(&number) || !GetSmenaStatus(&open) || !GetSmenaNum(&shift) ||
      !GetCheckCount(&checks) || !GetCashSum(0, &cash) || !std::isfinite(cash) || std::fabs(cash) > 1e15)
    return false;
  const std::string drawer = Kopecks(std::llround(cash * 100));
  char shown_version[16];
  std::snprintf(shown_version, sizeof shown_version, "%d.%02d", version / 100, version % 100);
  if (json) {
    std::printf(
        "{\"factoryNumber\": %d, \"version\": %s, \"versionNumber\": %d, \"shiftOpen\": %s, "
        "\"shiftNumber\": %d, \"checkCount\": %d, \"drawerCash\": %s}\n",
        number, JsonString(shown_version).c_str(), version, open ? "true" : "false", shift, checks, drawer.c_str());
    return true;
  }
  std::printf("Заводской номер:     %d\n", number);
  std::printf("Версия ККМ:          %s (GetKKMVers: %d)\n", shown_version, version);
  std::printf("Смена:               №%d, %s\n", shift, open ? "открыта" : "закрыта");
  std::printf("Чеков в смене:       %d\n", checks);
  std::printf("Наличных в кассе:    %s руб.\n", drawer.c_str());
  return true;
}

// The help as it reads on Windows: COM ports only, no device paths, no built-in register, no
// man page. Lines of the common text that do not hold here are replaced or left out.
std::string UsageText(std::string_view usage) {
  static const struct {
    std::string_view starts;
    const char* windows;  // nullptr: the line is left out
  } kRewrites[] = {
      {"  print ФАЙЛ ", "  print ФАЙЛ               напечатать чек, описанный в ФАЙЛЕ (формат: docs\\cli.md)"},
      {"  status ", "  status                   заводской номер, версия ККМ, смена, чеки, наличные в кассе"},
      {"  ports ", "  ports                    COM-порты этого компьютера (устройства не опрашиваются)"},
      {"  --port N ",
       "  --port N                 номер COM-порта, 1–255 (по умолчанию 1): COM<N>; ККМ на USB —\n"
       "                           виртуальный COM-порт (его номер — в диспетчере устройств)"},
      {"                           а без VELLNORDA_PORTS", nullptr},
      {"  --device ", nullptr},
      {"  --emulator ", nullptr},
      {"  --confirm ",
       "  --confirm                печатать после подтверждения на ККМ ([ИТОГ]); кнопка «Отменить»\n"
       "                           в окне драйвера «Информация» отменяет"},
      {"                           со встроенной ККМ", nullptr},
  };
  std::string out;
  std::istringstream lines{std::string(usage)};
  for (std::string line; std::getline(lines, line);) {
    bool rewritten = false;
    for (const auto& r : kRewrites) {
      if (line.compare(0, r.starts.size(), r.starts) != 0) continue;
      if (r.windows) out.append(r.windows).append("\n");
      rewritten = true;
      break;
    }
    if (!rewritten) out.append(line).append("\n");
  }
  return out;
}

int ConnectDevice(const std::string&) { return 0; }
// The driver adds its detail to the message of an outcome it could not learn.
bool MayHavePrinted() {
  return GetErrorCode() == 2 &&
         std::string(GetErrorMsg()).find(vn::cp1251::FromUtf8("мог быть напечатан")) != std::string::npos;
}
std::string EarlierDocument() { return {}; }
bool StartBuiltinRegister(const char*, std::string*, std::string* error) {
  *error = NotOnThisSystem("--emulator");
  return false;
}
std::string BuiltinRegisterTape() { return {}; }

int CheckPrintConfirmed() { return CheckPrint02MK(); }

std::string DescribeComPort(int com) { return "COM" + std::to_string(com); }

std::string ConnectProblem(int, const std::string&, int) { return {}; }
std::string DefaultLogDir() { return {}; }  // the current directory, as the DLL's own default
void PrintDocumentJson(const std::string&, bool, int, const std::string&, long long) {}

}  // namespace vn::cli
