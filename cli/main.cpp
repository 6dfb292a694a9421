// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// vellnorda: the command-line host of the driver. Connects to a register (a COM number, a device
// path or the built-in emulator) and prints checks described in a file, deposits, reports, status;
// lists the machine's serial devices and prints the protocol log. Every argument, option and check
// file is checked before any port is opened.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VellNorda02MK.h"
#include "advice.h"
#include "check_file.h"
#include "host.h"
#include "ports.h"
#include "text.h"
#include "sales_buffer.h"
#include "cp1251.h"

namespace {

using vn::cli::Plural;
using vn::cp1251::FromUtf8;
using vn::cp1251::ToUtf8;

// On Windows, UsageText rewrites or drops lines by how they start ("  print ФАЙЛ ", "  --device ",
// some continuation lines). Changing how such a line begins therefore changes the Windows help as
// well.
const char kUsage[] =
    "Использование: vellnorda [ПАРАМЕТРЫ] КОМАНДА [АРГУМЕНТЫ]\n"
    "\n"
    "Команды:\n"
    "  demo                     напечатать образец чека (три покупки, наличные, заголовок, подвал)\n"
    "  print ФАЙЛ               напечатать чек, описанный в ФАЙЛЕ (формат: docs/cli.md, man vellnorda)\n"
    "  deposit СУММА            внесение наличных в кассу, руб. (12.50 или 12,50)\n"
    "  withdraw СУММА           выплата наличных из кассы, руб.\n"
    "  x-report [ПАРОЛЬ] [ВИД]  X-отчёт (пароль администратора, по умолчанию 30; вид 0–255)\n"
    "  z-report [ПАРОЛЬ]        Z-отчёт с закрытием смены\n"
    "  status                   модель, заводской номер, версия, смена, чеки, наличные, часы, ошибки\n"
    "  unlock                   разблокировать клавиатуру ККМ, заблокированную программой (KkmLock)\n"
    "  ports                    последовательные порты этого компьютера и какие из них отвечают как ККМ\n"
    "  log [ГГГГ-ММ-ДД]         протокол драйвера за день (по умолчанию сегодня) в UTF-8\n"
    "\n"
    "Параметры:\n"
    "  --port N                 номер COM-порта, 1–255 (по умолчанию 1): $VELLNORDA_PORTS/COM<N>,\n"
    "                           а без VELLNORDA_PORTS — /dev/ttyS<N-1>\n"
    "  --device ПУТЬ            путь к устройству, например /dev/ttyACM0 или /dev/serial/by-id/...\n"
    "  --emulator               запустить встроенную ККМ (эмулятор) и работать с ней\n"
    "  --log-dir КАТАЛОГ        каталог протокола драйвера (по умолчанию $XDG_STATE_HOME/vellnorda,\n"
    "                           то есть ~/.local/state/vellnorda; со встроенной ККМ — её каталог)\n"
    "  --confirm                печатать после подтверждения на ККМ ([ИТОГ]); Ctrl-C отменяет,\n"
    "                           со встроенной ККМ Enter нажимает [ИТОГ]\n"
    "  --empty                  разрешить печать чека без покупок («Пустой чек»)\n"
    "  --json                   status, ports, print, deposit, withdraw, x-report, z-report:\n"
    "                           вывод в JSON для программ (формат: docs/cli.md)\n"
    "  --version                версия программы\n"
    "  -h, --help               эта справка\n";

// Exit code of a document whose outcome the driver could not learn.
constexpr int kExitMayHavePrinted = 3;

// Argument errors exit with 2, as check-file errors do in main; connection and command failures
// use 1 or 3.
int Usage(const std::string& why) {
  std::fprintf(stderr, "vellnorda: %s\nСправка: vellnorda --help\n", why.c_str());
  return 2;
}

// --- progress and events -------------------------------------------------------------------

bool g_terminal = false;  // stdout is a terminal: the progress bar redraws its line
// -1 means no progress has been shown yet, or the last bar was finished.
int g_last_percent = -1;
FILE* g_info = stdout;  // the progress and the messages; stderr with --json, where stdout is the JSON
bool g_prints = false;  // the command prints a fiscal document (the advice after a lost line)
// Set with SetChPrepareEvent; a repeated percent is ignored. In a terminal, the 30-column bar is
// redrawn on one line, so 50 % fills 50 * 30 / 100 = 15 columns. Otherwise only 100 % prints, as a
// single line. The bar can use printf because g_terminal is never set with --json, so g_info is
// stdout whenever the bar is drawn.
void VN_STDCALL OnPrepare(int percent) {
  if (percent == g_last_percent) return;
  g_last_percent = percent;
  if (g_terminal) {
    const int width = 30, filled = percent * width / 100;
    std::printf("\r  [%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(width - filled, ' ').c_str(),
                percent);
    if (percent >= 100) std::printf("\n");
  } else if (percent >= 100) {
    std::fprintf(g_info, "  чек передан в ККМ\n");
  }
  std::fflush(g_info);
}

void VN_STDCALL OnCloseCheck() { std::fprintf(g_info, "  документ напечатан\n"); }

// A failure: the code and the driver's message, then what to do next.
bool Failed(const char* what) {
  // A bar stopped short of 100 % is ended with a newline before the error goes to stderr.
  // Resetting to -1 lets later progress start afresh, and the flush puts stdout's text out before
  // the message.
  if (g_terminal && g_last_percent >= 0 && g_last_percent < 100) std::printf("\n");  // end the progress line
  g_last_percent = -1;
  std::fflush(stdout);
  const int code = GetErrorCode();
  std::fprintf(stderr, "vellnorda: %s: ошибка %d: %s\nЧто делать: %s\n", what, code, ToUtf8(GetErrorMsg()).c_str(),
               vn::cli::NextStep(code, g_prints).c_str());
  // Returns false so that callers can write return Failed(...).
  return false;
}

bool Check(int ok, const char* what) { return ok ? true : Failed(what); }

// --- commands on a connected register --------------------------------------------------------

bool PrintCheck(const vn::cli::CheckFile& check, bool confirm, long long* total) {
  // LoadSalesBuffer returns the name of the step that failed, or null on success; the driver's
  // error is reported under that name.
  if (const char* step = vn::cli::LoadSalesBuffer(check)) return Failed(step);
  *total = std::llround(cbGetSum() * 100);
  std::fprintf(g_info, "Чек: %s, итог %.2f руб.\n",
               Plural(long(check.items.size()), "покупка", "покупки", "покупок").c_str(), cbGetSum());
  // The confirmed print takes no copy count; main refuses copies together with --confirm.
  if (confirm) return Check(vn::cli::CheckPrintConfirmed(), "печать чека");
  // CheckPrintEx is used only when the file asks for duplicates.
  return Check(check.copies > 0 ? CheckPrintEx(check.copies) : CheckPrint(), "печать чека");
}

// The driver's daily log file name in DIR for a date.
std::string LogFile(const std::string& dir, int year, int month, int day) {
  // Month and day are not zero-padded: month 3 and day 7 end the name in "_3_7.log". dir is either
  // empty or ends in '/', as main ensures.
  return dir + "VellNorda02MK_" + std::to_string(year) + "_" + std::to_string(month) + "_" + std::to_string(day) +
         ".log";
}

bool ParseDate(const std::string& text, std::tm* date) {
  int y = 0, m = 0, d = 0;
  char rest = 0;
  // %c must match nothing, so any trailing character fails the parse. The length check of 10
  // requires a two-digit month and day.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3 || text.size() != 10) return false;
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  // Noon keeps a daylight-saving adjustment in mktime from moving the date.
  t.tm_hour = 12;
  std::tm check = t;
  // mktime rolls a day past the month's end into the next month, which this comparison catches:
  // day 31 of a 30-day month comes back as day 1.
  if (std::mktime(&check) == -1 || check.tm_mday != d || check.tm_mon != m - 1) return false;
  *date = t;
  return true;
}

// found tells whether the file opened; a file that did not open reads as an empty string.
std::string ReadFile(const std::string& path, bool* found = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (found) *found = bool(in);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The log in UTF-8 lines (the file's entries end with CR LF).
std::string LogText(const std::string& cp1251) {
  // Converts cp1251 to UTF-8 and drops every CR, so lines end with LF alone.
  std::string out;
  for (char c : ToUtf8(cp1251))
    if (c != '\r') out += c;
  return out;
}

// Exits with 1 when that day's file is missing, naming the path and the directory searched.
int PrintLog(const std::string& dir, const std::tm& date) {
  const std::string path = LogFile(dir, date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
  bool found = false;
  const std::string text = ReadFile(path, &found);
  if (!found) {
    std::fprintf(stderr,
                 "vellnorda: протокола за %04d-%02d-%02d нет: нет файла %s\n"
                 "Что делать: протокол ищется в каталоге %s (по умолчанию $XDG_STATE_HOME/vellnorda, то есть "
                 "~/.local/state/vellnorda); если программа писала его в другой каталог, укажите его: "
                 "vellnorda --log-dir КАТАЛОГ log\n",
                 date.tm_year + 1900, date.tm_mon + 1, date.tm_mday, path.c_str(), dir.empty() ? "." : dir.c_str());
    return 1;
  }
  std::fputs(LogText(text).c_str(), stdout);
  return 0;
}

std::tm Today() { return vn::cli::LocalDate(std::time(nullptr)); }

// The rest of the last line of today's protocol in `dir` that holds `phrase` (UTF-8); "" when
// there is none. The connect writes what the register answered there before it refuses.
std::string FromTodaysLog(const std::string& dir, const std::string& phrase) {
  // rfind takes the last match, which is the newest entry of the day. The result runs to the end
  // of that line, or to the end of the text when no newline follows.
  const std::tm today = Today();
  const std::string text = LogText(ReadFile(LogFile(dir, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday)));
  const std::size_t at = text.rfind(phrase);
  if (at == std::string::npos) return {};
  const std::size_t from = at + phrase.size();
  return text.substr(from, text.find('\n', from) - from);
}

// The protocol directory missing or not writable is said once; the host works on without a log.
void WarnIfLogUnwritable(const std::string& dir) {
  const std::string problem = vn::cli::LogDirProblem(dir);
  if (!problem.empty()) std::fprintf(stderr, "vellnorda: протокол не пишется: %s\n", problem.c_str());
}

// Parsed by ParseCheckFile like any check file, so the demo follows the same rules.
const char kSampleCheck[] =
    "header ООО \"Ромашка\", касса 1\n"
    "item 45.90 2 1 Хлеб ржаной\n"
    "item 89.50 1 1 Молоко 3,2% 1 л\n"
    "item 312.00 0.45 2 Сыр \"Российский\", кг\n"
    "cash 500\n"
    "footer Спасибо за покупку!\n";

// When connects is false, the command runs without a register, so port options and --confirm are
// refused for it.
struct Command {
  const char* name;
  std::size_t min_args, max_args;
  bool connects;
};
const Command kCommands[] = {
    {"demo", 0, 0, true},     {"print", 1, 1, true},    {"deposit", 1, 1, true}, {"withdraw", 1, 1, true},
    {"x-report", 0, 2, true}, {"z-report", 0, 1, true}, {"status", 0, 0, true},  {"unlock", 0, 0, true},
    {"ports", 0, 0, false},   {"log", 0, 1, false},
};

// The commands whose result --json gives.
bool HasJson(const std::string& command) {
  // Must agree with the help text and with the --json message in main.
  for (const char* name : {"status", "ports", "print", "deposit", "withdraw", "x-report", "z-report"})
    if (command == name) return true;
  return false;
}

// This computer's clock, for the message of a clock difference.
std::string Now() {
  // Local time as dd.mm.YYYY HH:MM, shown next to the register's time for error 27.
  const std::time_t now = std::time(nullptr);
  const std::tm t = vn::cli::LocalDate(now);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &t);
  return text;
}

}  // namespace

// Every argument and file is checked and read first. Only then is the register connected, the
// command run and the result reported, and the connection is closed unless a document's outcome is
// unknown.
int main(int argc, char** argv) {
  vn::cli::PrepareConsole();
  std::string device, log_dir, command;
  std::vector<std::string> args;
  int port = 1;
  bool port_given = false, emulator = false, confirm = false, empty = false, json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and advances i; returns false when none is
    // left.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      std::fputs(vn::cli::UsageText(kUsage).c_str(), stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("vellnorda %s\n", VELLNORDA_VERSION);
      return 0;
    } else if (a == "--port") {
      long long n = 0;
      if (!value(&v)) return Usage("--port: нужен номер порта");
      // ParseScaled's limit of 255 bounds the number from above, and n < 1 rejects 0.
      if (!vn::cli::ParseScaled(v, 0, 255, &n) || n < 1) return Usage("--port: «" + v + "» — нужен номер от 1 до 255");
      port = int(n);
      port_given = true;
    } else if (a == "--device") {
      if (!value(&device) || device.empty()) return Usage("--device: нужен путь к устройству");
    } else if (a == "--log-dir") {
      if (!value(&log_dir) || log_dir.empty()) return Usage("--log-dir: нужен каталог");
    } else if (a == "--emulator") {
      emulator = true;
    } else if (a == "--confirm") {
      confirm = true;
    } else if (a == "--empty") {
      empty = true;
    } else if (a == "--json") {
      json = true;
    } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
      return Usage("неизвестный параметр " + a);
    } else if (command.empty()) {
      command = a;
    } else {
      args.push_back(a);
    }
  }
  if (command.empty()) return Usage("не указана команда");
  const Command* cmd = nullptr;
  for (const auto& c : kCommands)
    if (command == c.name) cmd = &c;
  if (!cmd) return Usage("неизвестная команда " + command);
  if (args.size() < cmd->min_args) return Usage(command + ": не хватает аргументов");
  // args[max_args] is the first argument too many.
  if (args.size() > cmd->max_args) return Usage(command + ": лишний аргумент " + args[cmd->max_args]);
  if (int(port_given) + int(!device.empty()) + int(emulator) > 1)
    return Usage("--port, --device и --emulator исключают друг друга");
  if (json && !HasJson(command))
    return Usage("--json — только для status, ports, print, deposit, withdraw, x-report и z-report");
  if (confirm && command != "demo" && command != "print") return Usage("--confirm — только для demo и print");
  if (empty && command != "print") return Usage("--empty — только для print");
  // ports and log do not connect, but --json stays allowed for ports.
  if (!cmd->connects && (port_given || !device.empty() || emulator || confirm))
    return Usage(command + " не подключается к ККМ: --port, --device и --emulator здесь не нужны");
  // LogFile appends the file name directly, so a non-empty directory must end with '/'.
  if (!log_dir.empty() && log_dir.back() != '/') log_dir += '/';
  // Empty strings stand for options that were not given, and NotOnThisSystem returns null for
  // them. --json is checked for every command except status, the only command Windows allows it
  // for.
  for (const std::string& feature : {command, std::string(device.empty() ? "" : "--device"),
                                     std::string(emulator ? "--emulator" : ""), std::string(json && command != "status" ? "--json" : "")})
    if (const char* why = vn::cli::NotOnThisSystem(feature)) return Usage(why);
  // The built-in register keeps its protocol in its own directory (StartBuiltinRegister).
  if (log_dir.empty() && !emulator) log_dir = vn::cli::DefaultLogDir();

  // Everything a command needs is read and checked here, before any port is opened.
  vn::cli::CheckFile check;
  // kMaxMoney equals the int maximum, so the amount checked below fits in kopecks.
  int kopecks = 0, report_kind = 0;
  // The administrator password that the help text gives as the default.
  std::string password = "30";
  if (command == "demo" || command == "print") {
    // demo keeps the sample text; print replaces it with the file's contents.
    std::string text = kSampleCheck, error;
    const std::string source = command == "print" ? args[0] : "образец";
    if (command == "print" && !vn::cli::ReadCheckFile(args[0], &text, &error)) {
      std::fprintf(stderr, "vellnorda: %s: %s\n", source.c_str(), error.c_str());
      return 2;
    }
    if (!vn::cli::ParseCheckFile(text, &check, &error)) {
      std::fprintf(stderr, "vellnorda: %s: %s\n", source.c_str(), error.c_str());
      return 2;
    }
    // The demo sample always has items, so this only stops print without --empty.
    if (check.items.empty() && !empty) {
      std::fprintf(stderr, "vellnorda: %s: в чеке нет покупок; пустой чек печатается только с --empty\n",
                   source.c_str());
      return 2;
    }
    // CheckPrintConfirmed calls CheckPrint02MK, which is given no copy count.
    if (confirm && check.copies > 0) return Usage("--confirm печатает без копий: уберите copies из файла");
  } else if (command == "deposit" || command == "withdraw") {
    long long amount = 0;
    // Accepts amounts from 0.01 rubles up: "12,50" or "12.50" give 1250, and 0 is refused.
    if (!vn::cli::ParseScaled(args[0], 2, vn::cli::kMaxMoney, &amount) || amount <= 0)
      return Usage(command + ": «" + args[0] + "» — нужна сумма от 0.01 до 21474836.47 руб.");
    kopecks = int(amount);
  } else if (command == "x-report" || command == "z-report") {
    // The password is passed as typed and converted to cp1251 when it is sent.
    if (!args.empty()) password = args[0];
    if (args.size() > 1) {
      long long kind = 0;
      // Only x-report can take a second argument (z-report allows one), hence the name in the
      // message.
      if (!vn::cli::ParseScaled(args[1], 0, 255, &kind) || kind < 0)
        return Usage("x-report: вид отчёта «" + args[1] + "» — нужно число от 0 до 255");
      report_kind = int(kind);
    }
  } else if (command == "log") {
    std::tm date = Today();
    if (!args.empty() && !ParseDate(args[0], &date)) return Usage("log: «" + args[0] + "» — нужна дата ГГГГ-ММ-ДД");
    // log returns here without connecting; its date defaults to today.
    return PrintLog(log_dir, date);
  } else if (command == "ports") {
    SetProtocolDir(log_dir.c_str());  // the probes' failures are logged
    return vn::cli::ListPorts(json);
  }

  // With --json no bar is drawn, which keeps stdout for the JSON.
  g_terminal = vn::cli::StdoutIsTerminal() && !json;
  FILE* const info = g_info = json ? stderr : stdout;  // with --json, stdout carries the JSON alone
  // These commands print fiscal documents, which matters for NextStep's advice after a lost line;
  // x-report, status and unlock are not among them.
  g_prints =
      command == "demo" || command == "print" || command == "deposit" || command == "withdraw" || command == "z-report";
  std::string target;
  if (emulator) {
    std::string error;
    // May set log_dir to the emulator's own directory when no --log-dir was given, since
    // DefaultLogDir was skipped for the emulator.
    if (!vn::cli::StartBuiltinRegister(argv[0], &log_dir, &error)) {
      std::fprintf(stderr, "vellnorda: встроенная ККМ: %s\n", error.c_str());
      return 1;
    }
    // The built-in register is COM1, and its VELLNORDA_PORTS directory lets ConnectKKM(1) find it.
    port = 1;
    target = "встроенная ККМ, " + vn::cli::DescribeComPort(port);
    std::fprintf(info, "Встроенная ККМ запущена (эмулятор НОРДА-02МК)\n");
  } else {
    target = device.empty() ? vn::cli::DescribeComPort(port) : device + " (--device)";
  }
  WarnIfLogUnwritable(log_dir);

  // Set before connecting, so the connect's own entries land in log_dir, where FromTodaysLog looks
  // for them below.
  SetProtocolDir(log_dir.c_str());
  SetChPrepareEvent(OnPrepare);
  SetCloseCheckEvent(OnCloseCheck);
  // Without --device, this connects to the COM number: 1 by default, or the one from --port or the
  // built-in register.
  const int connected = device.empty() ? ConnectKKM(port) : vn::cli::ConnectDevice(device);
  if (!connected) {
    const int code = GetErrorCode();
    const std::string message = ToUtf8(GetErrorMsg());
    std::fprintf(stderr, "vellnorda: нет связи с ККМ: %s: ошибка %d: %s\n", target.c_str(), code, message.c_str());
    // Error 3 means the register that answered is not the supported model; its name is read back
    // from today's protocol.
    if (code == 3) {  // which model answered
      const std::string model = FromTodaysLog(log_dir, "информация о версии ККМ: ККМ: ");
      if (!model.empty())
        std::fprintf(stderr, "vellnorda: ответила ККМ %s; драйвер работает только с НОРДА-02МК\n", model.c_str());
    }
    // Error 27 means the clocks differ; both are shown, with "?" when the log has no register
    // time.
    if (code == 27) {  // both clocks
      const std::string kkm = FromTodaysLog(log_dir, "Установка связи с ККМ - время ККМ: ");
      std::fprintf(stderr, "vellnorda: время ККМ: %s, время компьютера: %s\n", kkm.empty() ? "?" : kkm.c_str(),
                   Now().c_str());
    }
    const std::string problem = vn::cli::ConnectProblem(port, device, code);
    if (!problem.empty()) std::fprintf(stderr, "vellnorda: %s\n", problem.c_str());
    // The port's own text already says what to do; the other codes get the general advice.
    if (problem.empty() || code != 1) std::fprintf(stderr, "Что делать: %s\n", vn::cli::NextStep(code, false).c_str());
    // With --json, the failed connect is still reported as a document that was not printed; a
    // total of -1 leaves the total out.
    if (json && command != "status") vn::cli::PrintDocumentJson(command, false, code, message, -1);
    return 1;
  }
  std::fprintf(info, "Связь с ККМ установлена: %s\n", target.c_str());
  if (const std::string earlier = vn::cli::EarlierDocument(); !earlier.empty())
    std::fprintf(info, "Внимание: %s\n", earlier.c_str());

  bool ok = true;
  // Stays -1 for every command except demo and print, which omits the total from the JSON.
  long long total = -1;  // a check's, in kopecks
  if (command == "demo" || command == "print") {
    ok = PrintCheck(check, confirm, &total);
  } else if (command == "deposit" || command == "withdraw") {
    // CashInOut takes signed kopecks, so a withdrawal is passed as the negative amount.
    ok = Check(CashInOut(command == "deposit" ? kopecks : -kopecks), command == "deposit" ? "внесение" : "выплата");
  } else if (command == "x-report") {
    ok = Check(PrintXReport(FromUtf8(password).c_str(), report_kind), "X-отчёт");
  } else if (command == "z-report") {
    ok = Check(PrintZReport(FromUtf8(password).c_str()), "Z-отчёт");
  } else if (command == "status") {
    // PrintStatus leaves the driver's error set when it fails, so Failed reports it.
    ok = vn::cli::PrintStatus(json) || Failed("состояние ККМ");
  } else if (command == "unlock") {
    ok = Check(UnLock(), "разблокировка ККМ");
    if (ok) std::printf("Клавиатура ККМ разблокирована.\n");
  }
  // Reports the driver's current code and message, even on success.
  if (json && command != "status")
    vn::cli::PrintDocumentJson(command, ok, GetErrorCode(), ToUtf8(GetErrorMsg()), total);
  // The driver's last message follows "Готово:"; this is skipped with --json so stdout holds only
  // the JSON.
  if (ok && !json) std::printf("Готово: %s\n", ToUtf8(GetErrorMsg()).c_str());
  // Only a failed document can have an unknown outcome; status prints no document.
  const bool unknown = !ok && command != "status" && vn::cli::MayHavePrinted();
  if (unknown)
    std::fprintf(stderr,
                 "vellnorda: результат неизвестен: документ мог быть напечатан. Проверьте чековую ленту ККМ и число "
                 "чеков (vellnorda status), прежде чем печатать его снова; следующий запуск vellnorda с тем же "
                 "каталогом протокола сверит счетчики ККМ и скажет, напечатан ли он\n");

  SetChPrepareEvent(nullptr);
  SetCloseCheckEvent(nullptr);
  // A document left unknown is not let go: the next run of this program settles it from the
  // driver's record with the full rules (a disconnect would leave only "nothing moved" decisive).
  if (!unknown) DisconnectKKM();

  // The tape and today's protocol are shown after the session; with --json they are skipped, since
  // they would break the JSON on stdout.
  if (emulator && !json) {
    const std::tm today = Today();
    const std::string log = LogFile(log_dir, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    std::printf("\n--- Лента ККМ ---\n%s", vn::cli::BuiltinRegisterTape().c_str());
    std::printf("\n--- Протокол драйвера (%s) ---\n%s", log.c_str(), LogText(ReadFile(log)).c_str());
  }
  // Exits with 0 on success, 3 when the outcome is unknown and 1 on any other failure; argument
  // and file errors already returned 2.
  return ok ? 0 : unknown ? kExitMayHavePrinted : 1;
}
