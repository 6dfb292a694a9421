// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The built-in register for "VellNordaDemo --emulator" and the GUI tests: the program
// vellnorda-emulator on a pseudo-terminal, reached by the driver as port N through a
// VELLNORDA_PORTS directory, and a window showing its paper tape.
#pragma once

#include <QFileSystemWatcher>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace demo {

class TEmulatorSession {
 public:
  TEmulatorSession() = default;
  ~TEmulatorSession();
  TEmulatorSession(const TEmulatorSession&) = delete;
  TEmulatorSession& operator=(const TEmulatorSession&) = delete;

  // Starts the emulator with its control input, makes <ports dir>/COM<port> and points
  // VELLNORDA_PORTS at the directory. `extra` are further emulator options. The emulator gets
  // a parent-death signal: it ends with this process, however this process ends.
  bool Start(int port, const QStringList& extra, QString* error);
  void Stop();

  // One line of control input ("itog", "fc", "1", "bb", "fault ...").
  void Control(const QByteArray& line);

  int Port() const { return port_; }
  QString PtyPath() const { return pty_; }
  QString TapePath() const;
  QString Tape() const;  // the tape text so far (UTF-8 file)
  qint64 ProcessId() const { return process_.processId(); }
  QProcess* Process() { return &process_; }

  // The emulator program: beside this build, else on PATH.
  static QString Program();

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QString pty_;
  int port_ = 0;
};

// A window with the paper tape, re-read whenever the tape file changes, and the register's
// keys the driver's confirmation wait asks for: [ИТОГ], or [ФЦ] [1] [ВВ] one after another.
class TTapeForm : public QWidget {
 public:
  explicit TTapeForm(TEmulatorSession* session);
  QPlainTextEdit* TapeText;
  QPushButton* ItogButton;
  QPushButton* FcButton;
  QPushButton* OneButton;
  QPushButton* BbButton;
  QLabel* StateLabel;  // says so when the register program has ended
  void Reload();

 private:
  TEmulatorSession* session_;
  QString path_;
  QFileSystemWatcher watcher_;
};

}  // namespace demo
