// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The two levels of error codes: link codes set by the exchange and the command operations,
// driver codes reported to the host, and the fixed map between them.
#pragma once

#include <string>
#include <string_view>

namespace vn {

class TNordaVell;
struct LinkState;

// Table text of a driver code; for a code without text a composed text in library storage,
// valid until the next call.
[[nodiscard]] const char* ErrorMessage(int code);
// Table text of a link code ("Сообщение для ошибки не определено" for codes without text).
[[nodiscard]] const char* LinkErrorText(int code);
// Link-table text of the link state's LinkErrorCode.
[[nodiscard]] const char* LinkErrorName(const LinkState& link);
// "<code>, <link-table text>" of the link state, as the log lines and detail texts show a link error.
[[nodiscard]] std::string LinkErrorSummary(const LinkState& link);
// The driver code a link code is reported as.
[[nodiscard]] int DriverCodeForLink(int link_code);

// Stores the error state; logs and raises the error event for a non-zero code. Returns code.
// The link state's code is kept with it when it is the one the code is reported for.
int SetError(TNordaVell& driver, int code, std::string_view text);
// SetError for the outcomes the host must see explained (a document that may have printed, a
// retry refused, a check whose duplicates did not all print): GetErrorMsg and the error event
// give the code's table text followed by the detail. Returns code.
int ShowError(TNordaVell& driver, int code, std::string_view detail);
// The final store of an export's code (a second time, with an empty text), keeping a detail the
// host must read. Returns code.
int StoreFinalError(TNordaVell& driver, int code);
// What GetErrorMsg returns: the table text of the driver's code, with the shown detail after it.
[[nodiscard]] const char* HostErrorMessage(TNordaVell& driver);
// Reports the link state's error as a driver error with the step's text; returns the driver code.
int ReportLinkFailure(TNordaVell& driver, std::string_view text);

}  // namespace vn
