// The command-line host on Windows: VellNorda02MK.dll has exactly its 56 exports, so what needs
// the Linux library's extensions (status, --device, probing ports, the host-drawn wait) is not
// here; `ports` lists the COM names, and the confirmation wait shows the DLL's own dialog.
#include <windows.h>
#include <io.h>

#include <cstdio>

#include <string>

#include "VellNorda02MK.h"
#include "cp1251.h"
#include "host.h"
#include "ports.h"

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
  if (feature == "status")
    return "status в Windows не работает: библиотека Windows не содержит VellNordaStatus "
           "(только 56 функций); состояние ККМ — в программе Linux";
  if (feature == "--device") return "--device в Windows не работает: укажите номер COM-порта, --port N";
  if (feature == "--emulator")
    return "--emulator в Windows не работает: встроенная ККМ (эмулятор) запускается только в Linux";
  return nullptr;
}

// The COM names the system knows, with the device behind each (\\Device\\Serial0, a USB
// adapter's \\Device\\VCP0 …). Nothing is opened: asking a device whether it is a register needs
// the Linux library's read-only identity query, and a port opened here could be the one a
// point-of-sale program is about to take.
int ListPorts() {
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

// Not reached on Windows (NotOnThisSystem refuses them first).
bool PrintStatus(bool) { return false; }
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

}  // namespace vn::cli
