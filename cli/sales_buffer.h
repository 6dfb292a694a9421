// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Loading a check into the driver's sales buffer: the one mapping from a check description to
// driver calls, shared by the command-line host and the register service so that the same check
// puts the same bytes on the wire from either.
#pragma once

#include "check_file.h"

namespace vn::cli {

// Clears the buffer and loads purchases, mode, discount, payment, header and footer (texts are
// converted from UTF-8 to cp1251). Returns nullptr on success, else the failed step's name
// (UTF-8); GetErrorCode()/GetErrorMsg() tell why.
const char* LoadSalesBuffer(const CheckFile& check);

}  // namespace vn::cli
