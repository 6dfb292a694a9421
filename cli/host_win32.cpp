// The command-line host on Windows: VellNorda02MK.dll has exactly its 56 exports, so what needs
// the Linux library's extensions (status, --device, probing ports, the host-drawn wait) is not
// here; the confirmation wait shows the DLL's own dialog.
#include <windows.h>
#include <io.h>

#include <cstdio>

#include "VellNorda02MK.h"
#include "cli/host.h"
#include "cli/ports.h"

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
  if (feature == "ports")
    return "ports в Windows не работает: опрос устройств (VellNordaProbeDevice) есть только в библиотеке Linux; "
           "порты ККМ — в Диспетчере устройств, подключение — --port N (COMN)";
  if (feature == "--device") return "--device в Windows не работает: укажите номер COM-порта, --port N";
  if (feature == "--emulator")
    return "--emulator в Windows не работает: встроенная ККМ (эмулятор) запускается только в Linux";
  return nullptr;
}

// Not reached on Windows (NotOnThisSystem refuses them first).
bool PrintStatus(bool) { return false; }
int ListPorts() { return 2; }
int ConnectDevice(const std::string&) { return 0; }
bool StartBuiltinRegister(const char*, std::string*, std::string* error) {
  *error = NotOnThisSystem("--emulator");
  return false;
}
std::string BuiltinRegisterTape() { return {}; }

int CheckPrintConfirmed() { return CheckPrint02MK(); }

std::string DescribeComPort(int com) { return "COM" + std::to_string(com); }

}  // namespace vn::cli
