// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "MessageSink.h"

#include <QApplication>
#include <QPointer>

#include "Cursor.h"

namespace demo {

namespace {

// A function-local static, so the pointer exists before first use; being a QPointer, it turns null
// when the registered window is destroyed, and BoxParent then falls through to the active window.
QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> window;
  return window;
}

// The caller's "\r\n" line ends become "\n" only here, at display time, so a sink still receives
// the text unchanged.
void ShowBox(const Message& m) {
  QString text = m.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  TCursorScope arrow(Qt::ArrowCursor);
  QMessageBox box(m.icon, m.caption, text, QMessageBox::Ok, BoxParent());
  box.exec();
}

MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

// An empty std::function tests false, so clearing the sink with an empty function brings the
// message boxes back.
void Deliver(const Message& m) {
  if (Sink())
    Sink()(m);
  else
    ShowBox(m);
}

}  // namespace

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

QString& ApplicationTitle() {
  static QString title;
  return title;
}

void ShowMessage(const QString& text) { Deliver({QMessageBox::NoIcon, ApplicationTitle(), text}); }

void ShowErrorBox(const QString& caption, const QString& text) { Deliver({QMessageBox::Critical, caption, text}); }

void SetMainWindow(QWidget* window) { MainWindow() = window; }

// The asking dialog comes first, so the box stays above it. If the main window was never
// registered or is gone, the active window is used, which may be null.
QWidget* BoxParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (MainWindow()) return MainWindow();
  return QApplication::activeWindow();
}

}  // namespace demo
