// VellNordaDemo: the demonstration program of the НОРДА-02МК driver.
//   VellNordaDemo [--emulator] [--screenshot FILE]
// --emulator starts the software register on a pseudo-terminal as port 1 and shows its tape;
// --screenshot saves a picture of the screen once the windows are up, then quits.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <memory>

#include "demo/Emulator.h"
#include "demo/HostLoop.h"
#include "demo/Main.h"
#include "demo/MessageSink.h"

namespace {
// This is the port asked of the emulator session. The spin box shows the port the session reports.
constexpr int kEmulatorPort = 1;
// The delay gives the windows time to appear before the screen is grabbed.
constexpr int kScreenshotDelayMs = 1500;
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  demo::ApplicationTitle() = QStringLiteral("Демонстрация режима");

  const QStringList args = QCoreApplication::arguments();
  const bool with_emulator = args.contains(QStringLiteral("--emulator"));
  const int shot = args.indexOf(QStringLiteral("--screenshot"));
  // shot > 0 skips argument 0, the program path. A missing file name after "--screenshot" means no
  // screenshot is taken.
  const QString screenshot = shot > 0 && shot + 1 < args.size() ? args[shot + 1] : QString();

  std::unique_ptr<demo::TEmulatorSession> emulator;
  if (with_emulator) {
    emulator = std::make_unique<demo::TEmulatorSession>();
    QString error;
    // When the emulator fails to start, its error is shown and main returns 1 before any form
    // exists.
    if (!emulator->Start(kEmulatorPort, {}, &error)) {
      QMessageBox::critical(nullptr, demo::ApplicationTitle(), error);
      return 1;
    }
  }

  // Setup and teardown mirror each other: the host loop is installed before the forms are created
  // and removed only after they are destroyed.
  demo::InstallHostLoop();
  demo::CreateForms();
  std::unique_ptr<demo::TTapeForm> tape;
  if (emulator) {
    DemoForm->sePort->setValue(emulator->Port());
    tape = std::make_unique<demo::TTapeForm>(emulator->TapePath());
  }
  DemoForm->show();
  if (tape) {
    // The tape window sits 8 pixels right of the main frame and is made at least as tall as it.
    const QRect main = DemoForm->frameGeometry();
    tape->move(main.right() + 8, main.top());
    tape->resize(tape->width(), std::max(tape->height(), main.height()));
    tape->show();
  }
  if (!screenshot.isEmpty()) {
    // The lambda captures by reference; this works because it can only run inside app.exec(),
    // while main's locals still exist. The whole primary screen is grabbed, or only the form when
    // there is no screen.
    QTimer::singleShot(kScreenshotDelayMs, [&] {
      if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(screenshot);
      else DemoForm->grab().save(screenshot);
      DemoForm->close();
      QCoreApplication::quit();
    });
  }
  // The tape window is released as soon as the last window closes. The reset after exec() then
  // finds nothing to release.
  QObject::connect(&app, &QApplication::lastWindowClosed, [&] { tape.reset(); });
  const int code = app.exec();
  tape.reset();
  demo::DestroyForms();
  demo::RemoveHostLoop();
  return code;
}
