// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "HostLoop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>

#include "DemoText.h"
#include "VellNordaHeader.h"

namespace demo {

namespace {

// Dialog 101 is 186 x 60 dialog units in MS Shell Dlg 8 pt; one unit is 1.5 x 1.625 pixels
// at 96 dpi.
QRect DialogUnits(double x, double y, double w, double h) {
  return QRect(int(x * 1.5), int(y * 1.625), int(w * 1.5), int(h * 1.625));
}

QPointer<TWaitDialog>& Shown() {
  static QPointer<TWaitDialog> dialog;
  return dialog;
}

QSocketNotifier*& Notifier() {
  static QSocketNotifier* notifier = nullptr;
  return notifier;
}

void HostPump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void* ShowWaitDialog(const char* caption, const char* text, const char* button) {
  auto* dialog = new TWaitDialog(FromDriver(caption), FromDriver(text), FromDriver(button));
  // Centred over the foreground window.
  if (QWidget* front = QApplication::activeWindow())
    dialog->move(front->frameGeometry().center() - dialog->rect().center());
  QApplication::setOverrideCursor(Qt::ArrowCursor);  // the operator may press Cancel; undone on hide
  dialog->show();
  dialog->raise();
  Shown() = dialog;
  return dialog;
}

void HideWaitDialog(void* handle) {
  auto* dialog = static_cast<TWaitDialog*>(handle);
  if (Shown() == dialog) Shown() = nullptr;
  dialog->hide();
  QApplication::restoreOverrideCursor();
  dialog->deleteLater();  // never shown again; each wait creates a new one
}

void DispatchDriverTimers() {
  QSocketNotifier* n = Notifier();
  // A driver event that pumps messages must not run the timers again from inside a tick.
  if (n) n->setEnabled(false);
  VellNordaDispatch();
  if (n) n->setEnabled(true);
}

}  // namespace

TWaitDialog::TWaitDialog(const QString& caption, const QString& text, const QString& button) {
  setObjectName("WaitDialog");
  setWindowTitle(caption);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(DialogUnits(0, 0, 186, 60).size());
  Text = new QLabel(text, this);
  Text->setObjectName("Text");
  Text->setAlignment(Qt::AlignCenter);
  Text->setWordWrap(true);
  Text->setGeometry(DialogUnits(7, 7, 172, 30));
  CancelButton = new QPushButton(button, this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setAutoDefault(false);
  CancelButton->setGeometry(DialogUnits(67, 39, 50, 14));
  connect(CancelButton, &QPushButton::clicked, this, [] { VellNordaCancelWait(); });
}

TWaitDialog* TWaitDialog::Current() { return Shown(); }

void TWaitDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TWaitDialog::closeEvent(QCloseEvent* event) {
  event->ignore();  // the driver hides the dialog through its cancel path
  VellNordaCancelWait();
}

void InstallHostLoop() {
  VellNordaSetHostPump(&HostPump);
  VellNordaSetWaitDialog(&ShowWaitDialog, &HideWaitDialog);
  const int fd = VellNordaEventFd();
  if (fd >= 0 && !Notifier()) {
    Notifier() = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(Notifier(), &QSocketNotifier::activated, [] { DispatchDriverTimers(); });
  }
}

void RemoveHostLoop() {
  VellNordaSetHostPump(nullptr);
  VellNordaSetWaitDialog(nullptr, nullptr);
  delete Notifier();
  Notifier() = nullptr;
}

}  // namespace demo
