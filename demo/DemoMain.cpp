// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// VellNordaDemo: the demonstration program of the НОРДА-02МК driver.
//   VellNordaDemo [--emulator] [--sample-check] [--screenshot FILE]
// --emulator starts the software register on a pseudo-terminal as port 1 and shows its tape;
// --sample-check then connects and prints one sample check on it;
// --screenshot saves a picture of both windows once they are up, then quits.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "DemoText.h"
#include "Emulator.h"
#include "HostLoop.h"
#include "Main.h"
#include "MessageSink.h"
#include "Placement.h"
#include "core/Texts.h"

namespace {
constexpr int kEmulatorPort = 1;
constexpr int kScreenshotDelayMs = 4500;  // after the last placement (Placement.cpp) and the drawing
constexpr int kScreenshotMargin = 12;

// The sample check of --sample-check: two purchases, paid in cash.
void PrintSampleCheck(int port) {
  if (ConnectKKM(port) != 1) return;
  demo::DemoActions().NoteConnected(port);
  cbClearSales();
  cbAddSaleEx(demo::ToDriver(QStringLiteral("Хлеб ржаной")).constData(), 45.9, 1, 1, 0);
  cbAddSaleEx(demo::ToDriver(QStringLiteral("Молоко 1 л")).constData(), 79.5, 2, 1, 0);
  cbSetCash(250);
  CheckPrint();
}

// The screen around both windows, frames included; the whole screen where nothing is placed.
void SaveScreenshot(const QString& file, QWidget* tape) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    DemoForm->grab().save(file);
    return;
  }
  QRect area = DemoForm->frameGeometry();
  if (tape) area |= tape->frameGeometry();
  area =
      area.adjusted(-kScreenshotMargin, -kScreenshotMargin, kScreenshotMargin, kScreenshotMargin) & screen->geometry();
  screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) {  // before Qt: needs no display
      std::printf("VellNordaDemo %s\n", VELLNORDA_VERSION);
      return 0;
    }
  QApplication app(argc, argv);
  demo::ApplicationTitle() = QString::fromUtf8(demo::core::text::kTitle);

  const QStringList args = QCoreApplication::arguments();
  const bool with_emulator = args.contains(QStringLiteral("--emulator"));
  const bool sample_check = args.contains(QStringLiteral("--sample-check"));
  const int shot = args.indexOf(QStringLiteral("--screenshot"));
  const QString screenshot = shot > 0 && shot + 1 < args.size() ? args[shot + 1] : QString();

  std::unique_ptr<demo::TEmulatorSession> emulator;
  if (with_emulator) {
    emulator = std::make_unique<demo::TEmulatorSession>();
    QString error;
    if (!emulator->Start(kEmulatorPort, {}, &error)) {
      QMessageBox::critical(nullptr, demo::ApplicationTitle(), error);
      return 1;
    }
  }

  demo::InstallHostLoop();
  demo::CreateForms();
  std::unique_ptr<demo::TTapeForm> tape;
  if (emulator) {
    DemoForm->sePort->setValue(emulator->Port());
    tape = std::make_unique<demo::TTapeForm>(emulator.get());
  }
  DemoForm->show();
  if (tape) {
    tape->show();
    DemoForm->activateWindow();  // the main window keeps the focus
  }
  demo::PlaceWindows(DemoForm, tape.get());
  if (emulator && sample_check) QTimer::singleShot(0, [&] { PrintSampleCheck(emulator->Port()); });
  if (!screenshot.isEmpty()) {
    QTimer::singleShot(kScreenshotDelayMs, [&] {
      if (tape) tape->Reload();
      QTimer::singleShot(200, [&] {
        SaveScreenshot(screenshot, tape.get());
        DemoForm->close();
        QCoreApplication::quit();
      });
    });
  }
  QObject::connect(&app, &QApplication::lastWindowClosed, [&] { tape.reset(); });
  const int code = app.exec();
  if (demo::DisconnectAbandoned()) {
    // A disconnect still waits on a silent line inside the library: its unload would wait
    // for it too. The process ends here; the system closes the port.
    std::fflush(nullptr);
    _exit(code);
  }
  tape.reset();
  demo::DestroyForms();
  demo::RemoveHostLoop();
  return code;
}
