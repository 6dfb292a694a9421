// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Host event procedures, called guarded: whatever a procedure throws (a C++ exception, or on
// Windows a structured exception) is caught and ignored.
#pragma once

#include "VellNorda02MK.h"

namespace vn {

class TNordaVell;

struct HostEvents {
  TChPrepareEvent prepare = nullptr;
  TErrorEvent error = nullptr;
  TQueryEvent query = nullptr;
  TCloseCheckEvent close_check = nullptr;
};

void RaisePrepareEvent(TNordaVell& driver, int percent);
void RaiseErrorEvent(TNordaVell& driver, int code, const char* message);
void RaiseQueryEvent(TNordaVell& driver);
void RaiseCloseCheckEvent(TNordaVell& driver);

}  // namespace vn
