#include "demo/Emulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace demo {

namespace {
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;
}  // namespace

QString TEmulatorSession::Program() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/vellnorda-emulator");
  if (QFileInfo(beside).isExecutable()) return beside;
#ifdef VELLNORDA_EMULATOR_PATH
  if (QFileInfo(QStringLiteral(VELLNORDA_EMULATOR_PATH)).isExecutable()) return QStringLiteral(VELLNORDA_EMULATOR_PATH);
#endif
  return QStandardPaths::findExecutable(QStringLiteral("vellnorda-emulator"));
}

TEmulatorSession::~TEmulatorSession() { Stop(); }

bool TEmulatorSession::Start(int port, const QStringList& extra, QString* error) {
  const QString program = Program();
  if (program.isEmpty()) {
    *error = QStringLiteral("vellnorda-emulator not found");
    return false;
  }
  if (!dir_.isValid()) {
    *error = QStringLiteral("no temporary directory");
    return false;
  }
  port_ = port;
  QFile tape(TapePath());
  tape.open(QIODevice::WriteOnly | QIODevice::Truncate);  // the tape window watches an existing file
  tape.close();
  QStringList args{QStringLiteral("--ports-dir"), dir_.path(), QStringLiteral("--com"), QString::number(port),
                   QStringLiteral("--tape"),      TapePath(),  QStringLiteral("--control")};
  args += extra;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(program, args);
  if (!process_.waitForStarted(kStartTimeoutMs)) {
    *error = QStringLiteral("cannot start %1: %2").arg(program, process_.errorString());
    return false;
  }
  // The first line on its output is the pseudo-terminal; the COM link exists by then.
  QDeadlineTimer deadline(kStartTimeoutMs);
  while (!process_.canReadLine() && !deadline.hasExpired() && process_.state() == QProcess::Running)
    process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
  if (!process_.canReadLine()) {
    *error = QStringLiteral("the emulator announced no pseudo-terminal");
    Stop();
    return false;
  }
  pty_ = QString::fromUtf8(process_.readLine()).trimmed();
  qputenv("VELLNORDA_PORTS", QFile::encodeName(dir_.path()));
  return true;
}

void TEmulatorSession::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("quit\n");
  process_.waitForBytesWritten(kStopTimeoutMs);
  if (!process_.waitForFinished(kStopTimeoutMs)) {
    process_.terminate();
    if (!process_.waitForFinished(kStopTimeoutMs)) process_.kill();
    process_.waitForFinished(kStopTimeoutMs);
  }
}

void TEmulatorSession::Control(const QByteArray& line) {
  process_.write(line + "\n");
  process_.waitForBytesWritten(kStopTimeoutMs);
}

QString TEmulatorSession::TapePath() const { return dir_.filePath(QStringLiteral("tape.txt")); }

QString TEmulatorSession::Tape() const {
  QFile f(TapePath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

TTapeForm::TTapeForm(const QString& tape_path) : path_(tape_path) {
  setObjectName("TapeForm");
  setWindowTitle(QStringLiteral("Контрольная лента эмулятора НОРДА-02МК"));
  setWindowFlags(Qt::Window);
  setAttribute(Qt::WA_QuitOnClose, false);  // closing the main window ends the program
  resize(340, 420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  TapeText = new QPlainTextEdit(this);
  TapeText->setObjectName("TapeText");
  TapeText->setReadOnly(true);
  TapeText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(TapeText);
  watcher_.addPath(path_);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
    if (!watcher_.files().contains(path_)) watcher_.addPath(path_);  // replaced files drop out
    Reload();
  });
  Reload();
}

void TTapeForm::Reload() {
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return;
  TapeText->setPlainText(QString::fromUtf8(f.readAll()));
  TapeText->verticalScrollBar()->setValue(TapeText->verticalScrollBar()->maximum());
}

}  // namespace demo
