// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Runs the GUI test classes over one set of forms and one register program, as the program
// itself has them: the driver is one object per process.
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include "demo/HostLoop.h"
#include "demo/Main.h"
#include "demo/VellNordaHeader.h"
#include "tests/gui/gui_support.h"

QObject* NewDialogsTest();
QObject* NewMainFormTest();
QObject* NewWaitDialogTest();
QObject* NewLayoutTest();

namespace gui {

namespace {
demo::TEmulatorSession* g_register = nullptr;
}

demo::TEmulatorSession& Register() { return *g_register; }

void Screenshot(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(VELLNORDA_SCREENSHOT_DIR "/") + QLocale::system().name();
  QDir().mkpath(dir);
  QVERIFY(widget->grab().save(QStringLiteral("%1/%2.png").arg(dir, name)));
}

QString DriverMessage() { return demo::FromDriver(GetErrorMsg()); }

bool TapeShows(const QString& text) {
  return QTest::qWaitFor([&] { return Register().Tape().contains(text); }, 10000);
}

}  // namespace gui

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir logs;
  SetProtocolDir(demo::ToDriver(logs.path()).constData());

  demo::TEmulatorSession session;
  QString error;
  constexpr int kPort = 7;
  if (!session.Start(kPort, {}, &error)) {
    std::fprintf(stderr, "cannot start the register program: %s\n", qPrintable(error));
    return 1;
  }
  gui::g_register = &session;

  demo::ApplicationTitle() = QStringLiteral("Демонстрация режима");
  demo::InstallHostLoop();
  demo::CreateForms();

  int failed = 0;
  for (QObject* test : {NewMainFormTest(), NewDialogsTest(), NewWaitDialogTest(), NewLayoutTest()}) {
    failed += QTest::qExec(test, argc, argv);
    delete test;
  }

  DemoForm->close();  // FormCloseQuery: the events cleared, the register disconnected
  demo::DestroyForms();
  demo::RemoveHostLoop();
  session.Stop();
  return failed;
}
