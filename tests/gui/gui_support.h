// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// What the GUI tests share: the program's forms over one register program, the captured
// message boxes, acting inside modal dialogs, and screenshots.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "demo/DemoText.h"
#include "demo/Emulator.h"
#include "demo/MessageSink.h"

namespace gui {

// The register program every test talks to (started by gui_main.cpp).
demo::TEmulatorSession& Register();

// Takes the message boxes' texts while it lives.
class MessageCapture {
 public:
  MessageCapture() {
    previous_ = demo::SetMessageSink([this](const demo::Message& m) { messages.push_back(m); });
  }
  ~MessageCapture() { demo::SetMessageSink(std::move(previous_)); }
  QStringList Texts() const {
    QStringList t;
    for (const auto& m : messages) t << m.text;
    return t;
  }
  QList<demo::Message> messages;

 private:
  demo::MessageSink previous_;
};

// Runs `action` once `dialog` is visible, from inside its modal loop.
inline void WhenShown(QWidget* dialog, std::function<void()> action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, dialog, action] {
    if (!dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action();
  });
  timer->start();
}

// Clicks a dialog button once the dialog shows.
inline void ClickWhenShown(QWidget* dialog, QAbstractButton* button) {
  WhenShown(dialog, [button] { button->click(); });
}

// A text of the expected results where a "," between digits stands for the user's decimal
// separator (other commas are punctuation).
inline QString L(const QString& text) {
  QString s = text;
  for (qsizetype i = 1; i + 1 < s.size(); ++i)
    if (s[i] == QChar(',') && s[i - 1].isDigit() && s[i + 1].isDigit()) s[i] = demo::DecimalSeparator();
  return s;
}

// Saves a picture of the widget as screenshots/<name>.png under the build tree.
void Screenshot(QWidget* widget, const QString& name);

// The driver's current message as the program shows it.
QString DriverMessage();

// Waits (generously) until the tape holds `text`.
bool TapeShows(const QString& text);

}  // namespace gui
