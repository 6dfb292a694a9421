// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// What the operator does next after a failure: one line per driver error code, in the words of
// the command that failed. Portable: the Linux and the Windows host print the same advice.
#pragma once

#include <string>

namespace vn::cli {

// `prints` is true for the commands that print a fiscal document (a check, a deposit or a
// withdrawal, a Z report): after a lost line their document may be on the tape.
std::string NextStep(int code, bool prints);

}  // namespace vn::cli
