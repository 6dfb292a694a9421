// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The mouse cursor says whether the program is busy: the wait cursor while a button's driver
// calls run, the arrow again while a dialog or message asks the user something meanwhile.
#pragma once

#include <QApplication>
#include <QCursor>

namespace demo {

class TCursorScope {
 public:
  explicit TCursorScope(Qt::CursorShape shape) { QApplication::setOverrideCursor(QCursor(shape)); }
  ~TCursorScope() { QApplication::restoreOverrideCursor(); }
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;
};

}  // namespace demo
