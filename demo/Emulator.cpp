// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "Emulator.h"
#include "core/Texts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace demo {

namespace {
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;
constexpr int kTapeColumns = 38;  // the longest document line; longer free lines scroll
constexpr int kTapeHeight = 480;
constexpr int kKeyPadding = 10;  // each side of a key's caption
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
  QStringList args{QStringLiteral("--ports-dir"), dir_.path(), QStringLiteral("--com"),    QString::number(port),
                   QStringLiteral("--tape"),      TapePath(),  QStringLiteral("--control")};
  args += extra;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The register must not outlive the program that shows its tape (a crash or a kill
  // included): the kernel sends it SIGTERM when this process ends.
  const pid_t parent = getpid();
  process_.setChildProcessModifier([parent] {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);  // the parent ended before the signal was armed
  });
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

TTapeForm::TTapeForm(TEmulatorSession* session) : session_(session), path_(session->TapePath()) {
  setObjectName("TapeForm");
  setWindowTitle(QString::fromUtf8(demo::core::text::kTapeTitle));  // short: whole in a narrow title bar
  setWindowFlags(Qt::Window);
  setAttribute(Qt::WA_QuitOnClose, false);  // closing the main window ends the program
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  TapeText = new QPlainTextEdit(this);
  TapeText->setObjectName("TapeText");
  TapeText->setReadOnly(true);
  TapeText->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont paper_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  paper_font.setPointSizeF(paper_font.pointSizeF() - 1);  // narrow, like the register's paper
  TapeText->setFont(paper_font);
  TapeText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The paper's width in the tape font, the scroll bar and the frame.
  const int paper = TapeText->fontMetrics().horizontalAdvance(QString(kTapeColumns, QChar('0')));
  TapeText->setMinimumWidth(paper + TapeText->verticalScrollBar()->sizeHint().width() + 2 * TapeText->frameWidth() +
                            2 * int(TapeText->document()->documentMargin()));
  layout->addWidget(TapeText, 1);

  auto key = [this](const char* name, const QString& caption, const QByteArray& command, const QString& tip) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    // The style's least button width would make four keys wider than the paper.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(caption) + 2 * kKeyPadding);
    connect(b, &QPushButton::clicked, this, [this, command] { session_->Control(command); });
    return b;
  };
  ItogButton = key("ItogButton", QStringLiteral("ИТОГ"), "itog", QStringLiteral("Клавиша [ИТОГ] на ККМ"));
  FcButton = key("FcButton", QStringLiteral("ФЦ"), "fc", QStringLiteral("Клавиша [ФЦ] на ККМ"));
  OneButton = key("OneButton", QStringLiteral("1"), "1", QStringLiteral("Клавиша [1] на ККМ"));
  BbButton = key("BbButton", QStringLiteral("ВВ"), "bb", QStringLiteral("Клавиша [ВВ] на ККМ"));
  StateLabel = new QLabel(this);
  StateLabel->setObjectName("StateLabel");
  StateLabel->setWordWrap(true);
  StateLabel->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));
  StateLabel->hide();
  layout->addWidget(StateLabel);
  layout->addWidget(new QLabel(QStringLiteral("Клавиши ККМ:"), this));
  auto* keys = new QHBoxLayout;
  keys->setSpacing(4);
  keys->addWidget(ItogButton, 2);
  keys->addWidget(FcButton, 1);
  keys->addWidget(OneButton, 1);
  keys->addWidget(BbButton, 1);
  layout->addLayout(keys);
  resize(TapeText->minimumWidth() + layout->contentsMargins().left() + layout->contentsMargins().right(), kTapeHeight);
  // A register that has gone must not look alive: the keys go grey and the window says so.
  connect(session->Process(), &QProcess::finished, this, [this] {
    StateLabel->setText(QStringLiteral("Эмулятор ККМ остановлен: касса не отвечает."));
    StateLabel->show();
    for (QPushButton* b : {ItogButton, FcButton, OneButton, BbButton}) b->setEnabled(false);
  });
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
