// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Every message box of the program goes through one sink, so a test can take the texts
// instead of a box appearing.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

namespace demo {

struct Message {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
  QString text;  // exactly as the program builds it ("\r\n" included)
};

using MessageSink = std::function<void(const Message&)>;

// Replaces the sink; an empty function restores the message boxes. Returns the previous one.
MessageSink SetMessageSink(MessageSink sink);

// The application title (caption of the simple boxes and of the main window).
QString& ApplicationTitle();

// The simple message box: the text, an OK button, the application title as caption.
void ShowMessage(const QString& text);
// A box with the error icon and the given caption.
void ShowErrorBox(const QString& caption, const QString& text);

// The window a box opens over: the dialog that asks now, else the main window (never the
// tape window, whose newest lines the box would cover).
void SetMainWindow(QWidget* window);
QWidget* BoxParent();

}  // namespace demo
