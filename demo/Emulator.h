// The built-in register for "VellNordaDemo --emulator" and the GUI tests: the program
// vellnorda-emulator on a pseudo-terminal, reached by the driver as port N through a
// VELLNORDA_PORTS directory, and a window showing its paper tape.
#pragma once

#include <QFileSystemWatcher>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

class QPlainTextEdit;

namespace demo {

class TEmulatorSession {
 public:
  TEmulatorSession() = default;
  ~TEmulatorSession();
  TEmulatorSession(const TEmulatorSession&) = delete;
  TEmulatorSession& operator=(const TEmulatorSession&) = delete;

  // Starts the emulator with its control input, makes <ports dir>/COM<port> and points
  // VELLNORDA_PORTS at the directory. `extra` are further emulator options.
  bool Start(int port, const QStringList& extra, QString* error);
  void Stop();

  // One line of control input ("itog", "fault ...").
  void Control(const QByteArray& line);

  int Port() const { return port_; }
  QString PtyPath() const { return pty_; }
  QString TapePath() const;
  QString Tape() const;  // the tape text so far (UTF-8 file)

  // The emulator program: beside this build, else on PATH.
  static QString Program();

 private:
  QTemporaryDir dir_;
  QProcess process_;
  QString pty_;
  int port_ = 0;
};

// A window with the paper tape, re-read whenever the tape file changes.
class TTapeForm : public QWidget {
 public:
  explicit TTapeForm(const QString& tape_path);
  QPlainTextEdit* TapeText;
  void Reload();

 private:
  QString path_;
  QFileSystemWatcher watcher_;
};

}  // namespace demo
