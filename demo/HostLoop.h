// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The driver's confirmation wait inside a Qt program: the host pump of CheckPrint02MK's
// loop, the wait dialog the driver asks for (drawn like the library's dialog 101), and the
// driver's timer descriptor watched by the Qt event loop so that StartWait runs its ticks.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace demo {

class TWaitDialog : public QDialog {
 public:
  TWaitDialog(const QString& caption, const QString& text, const QString& button);

  QLabel* Text;
  QPushButton* CancelButton;

  // The dialog shown now, or null.
  static TWaitDialog* Current();

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Esc has no effect
  void closeEvent(QCloseEvent* event) override;   // the close box cancels like the button
};

// Registers the pump, the dialog provider and the timer descriptor's notifier.
void InstallHostLoop();
// Removes what InstallHostLoop registered (before the application object goes).
void RemoveHostLoop();

}  // namespace demo
