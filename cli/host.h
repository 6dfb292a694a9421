// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// What the command-line host does differently on Linux and on Windows: the console, the local
// date, the protocol directory check, the confirmation wait, the built-in register, the help
// text and the commands that differ with the library's extensions (status, ports, --device).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace vn::cli {

// Console output in UTF-8 (Windows switches its console's code page; Linux has nothing to do).
void PrepareConsole();
bool StdoutIsTerminal();
std::tm LocalDate(std::time_t at);
// Why the driver cannot write its protocol in `dir` ("" for the current directory), "" when it can.
std::string LogDirProblem(const std::string& dir);

// Why a command or option ("status", "ports", "--device", "--emulator") does not run on this
// system; nullptr when it does. Checked with the arguments, before any port is opened.
const char* NotOnThisSystem(std::string_view feature);

// The help text as it reads on this system (Windows: COM ports, no device paths, no man page).
std::string UsageText(std::string_view usage);

// The register's status, as text or JSON; false when the register did not answer every query
// (GetErrorCode/GetErrorMsg tell why).
bool PrintStatus(bool json);
// `vellnorda ports`: the serial devices and which of them answer as a register, as text or JSON.
// Exit status.
int ListPorts(bool json);
// ConnectKKM for a device path.
int ConnectDevice(const std::string& path);
// After a failed connect with driver code `code`: what the host found out about the device
// (missing, busy, forbidden, no serial port) with the next step; "" when it can tell no more
// than the driver's message.
std::string ConnectProblem(int com, const std::string& device, int code);
// The protocol directory when --log-dir is not given, with its trailing '/' ("" is the current
// directory); created when missing.
std::string DefaultLogDir();
// The outcome of a document command (--json): what the driver knows of the document and the
// register's counters after it. `error_code`/`error_text` are the command's own (UTF-8);
// `total` is a check's total in kopecks, negative for the other documents.
void PrintDocumentJson(const std::string& command, bool ok, int error_code, const std::string& error_text,
                       long long total);
// After a fiscal command failed: whether its document may have printed (the driver could not
// learn the outcome), as the Linux library's VellNordaLastDocument or, on Windows, the detail the
// driver adds to GetErrorMsg tells.
bool MayHavePrinted();
// Right after connecting: what the driver settled of a document an earlier run left unknown
// (read from its record file in the protocol directory); empty when there was none.
std::string EarlierDocument();
// CheckPrint02MK with the wait shown in the terminal: Ctrl-C cancels, Enter is the built-in
// register's [ИТОГ].
int CheckPrintConfirmed();

// The built-in register (the emulator program on a pseudo-terminal), reached as COM1; its
// directory takes the protocol when `log_dir` is empty. False with a message when it cannot run.
bool StartBuiltinRegister(const char* argv0, std::string* log_dir, std::string* error);
std::string BuiltinRegisterTape();

}  // namespace vn::cli
