// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// CheckPrint02MK from the page "Дополнительно": the program's wait dialog, the operator's
// confirmation on the register, and the dialog's cancel paths (code 34).
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include "demo/Emulator.h"
#include "demo/HostLoop.h"
#include "demo/Main.h"
#include "tests/gui/gui_support.h"

namespace {

// The driver's text for code 34; cancelled() expects it twice, once after the library's error
// header and once alone.
const QString kCancelled = QStringLiteral("Оператор отменил вывод чека");

// Acts on the wait dialog once the driver shows it.
void WhenWaitDialogShown(std::function<void(demo::TWaitDialog*)> action) {
  // The click on btnCheckPrint02MK does not return until the dialog is gone, so this timer is
  // armed before the click and its ticks run while the dialog is on screen. It has no parent and
  // is freed by deleteLater once it has acted.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    demo::TWaitDialog* dialog = demo::TWaitDialog::Current();
    // Current() can return a dialog that is not shown yet; acting only on a visible one makes the
    // captions, the screenshot and the keys land on the live window.
    if (!dialog || !dialog->isVisible()) return;
    // Stopping before the action makes it run exactly once. deleteLater is needed because the
    // timer is still inside its own timeout handler.
    timer->stop();
    timer->deleteLater();
    action(dialog);
  });
  timer->start();
}

// Clicks the tape window's keys, one after another, until the wait dialog has gone.
void PressTapeKeys(QList<QPushButton*> keys) {
  auto* timer = new QTimer;
  timer->setInterval(50);
  // Shared, so the press counter lasts across ticks even though the lambda holds it by copy.
  auto next = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, keys, next] {
    if (!demo::TWaitDialog::Current()) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    // The counter runs on past the list and the modulo wraps it: with three keys, presses 0, 1, 2,
    // 3 hit the first, second, third and first key again. With one key, every tick presses it.
    keys[*next % keys.size()]->click();
    ++*next;
  });
  timer->start();
}

// Presses [ИТОГ] on the register until the wait dialog has gone.
void ConfirmOnRegister() {
  auto* timer = new QTimer;
  timer->setInterval(50);
  // Presses again every 50 ms rather than once; the timer stops itself only when Current() is
  // null, so it never outlives the dialog.
  QObject::connect(timer, &QTimer::timeout, [timer] {
    if (!demo::TWaitDialog::Current()) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    gui::Register().Control("itog");
  });
  timer->start();
}

}  // namespace

class WaitDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // The connection is made once for the whole class, and the page is switched to the tab that
  // holds btnCheckPrint02MK and btnStartWait.
  void initTestCase() {
    QCOMPARE(ConnectKKM(gui::Register().Port()), 1);
    DemoForm->PageControl->setCurrentWidget(DemoForm->ExtraTabSheet);
  }
  // Before every test the buffer holds one sale: price 120, quantity 1, section 2, no discount.
  void init() { cbAddSaleEx(demo::ToDriver("Кофе").constData(), 120, 1, 2, 0); }
  // Clearing after each test keeps the next test's receipt to the single sale from init().
  void cleanup() { cbClearSales(); }

  void confirmedOnTheRegister() {
    const int checks_before = gui::Register().Tape().count(QStringLiteral("ЧЕК ПРОДАЖА"));
    QString caption, text, button;
    // The lambda captures by reference; that is sound because it runs before click() returns and
    // these locals are still alive.
    WhenWaitDialogShown([&](demo::TWaitDialog* dialog) {
      caption = dialog->windowTitle();
      text = dialog->Text->text();
      button = dialog->CancelButton->text();
      gui::Screenshot(dialog, "dialog_wait");
      ConfirmOnRegister();
    });
    // The capture starts after the timer is armed and before the click, so it sees every message
    // the check raises.
    gui::MessageCapture capture;
    DemoForm->btnCheckPrint02MK->click();
    QCOMPARE(capture.Texts(), QStringList{});
    QCOMPARE(caption, QStringLiteral("Информация"));
    QCOMPARE(text, QStringLiteral("Для вывода чека на ККМ нажмите клавишу [ИТОГ] или последовательно клавиши "
                                  "[ФЦ],[1],[BB]"));
    QCOMPARE(button, QStringLiteral("Отменить"));
    QVERIFY(!demo::TWaitDialog::Current());
    QCOMPARE(gui::Register().Tape().count(QStringLiteral("ЧЕК ПРОДАЖА")), checks_before + 1);
  }

  // The operator's keys on the built-in register are the tape window's buttons: [ИТОГ], or
  // [ФЦ] [1] [ВВ] in turn; the page says what happened.
  void confirmedByTheTapeWindowKeys_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("ИТОГ") << QStringList{"ItogButton"};
    QTest::newRow("ФЦ 1 ВВ") << QStringList{"FcButton", "OneButton", "BbButton"};
  }
  void confirmedByTheTapeWindowKeys() {
    QFETCH(QStringList, keys);
    demo::TTapeForm tape(&gui::Register());
    tape.show();
    QList<QPushButton*> buttons;
    // The keys are looked up by object name; a misspelt name yields null, which the next check
    // catches.
    for (const QString& k : keys) buttons << tape.findChild<QPushButton*>(k);
    QVERIFY(!buttons.contains(nullptr));
    const int checks_before = gui::Register().Tape().count(QStringLiteral("ЧЕК ПРОДАЖА"));
    QString status_while_waiting;
    // The status label is read while the dialog is up, to check the page is already telling the
    // operator which key to press.
    WhenWaitDialogShown([&](demo::TWaitDialog*) {
      status_while_waiting = DemoForm->StatusLabel->text();
      PressTapeKeys(buttons);
    });
    gui::MessageCapture capture;
    DemoForm->btnCheckPrint02MK->click();
    QCOMPARE(capture.Texts(), QStringList{});
    QVERIFY(status_while_waiting.contains(QStringLiteral("[ИТОГ]")));
    QCOMPARE(DemoForm->StatusLabel->text(), QStringLiteral("CheckPrint02MK: чек подтверждён на ККМ и напечатан."));
    QCOMPARE(gui::Register().Tape().count(QStringLiteral("ЧЕК ПРОДАЖА")), checks_before + 1);
    // The tape window fills asynchronously, so this polls for up to 10 s until it matches the
    // register's tape.
    QVERIFY(QTest::qWaitFor([&] { return tape.TapeText->toPlainText() == gui::Register().Tape(); }, 10000));
    gui::Screenshot(&tape, "tape_window_after_check");
  }

  // A register program that has ended does not look alive in its tape window.
  void tapeWindowOfAStoppedRegister() {
    // A separate session is used, so stopping it leaves the shared register untouched for the
    // later tests.
    demo::TEmulatorSession session;
    QString error;
    QVERIFY2(session.Start(8, {}, &error), qPrintable(error));
    demo::TTapeForm tape(&session);
    tape.show();
    QVERIFY(tape.StateLabel->isHidden());
    QVERIFY(tape.ItogButton->isEnabled());
    session.Stop();
    // The window notices the stop on its own; this waits up to 10 s for the label to appear.
    QVERIFY(QTest::qWaitFor([&] { return !tape.StateLabel->isHidden(); }, 10000));
    QCOMPARE(tape.StateLabel->text(), QStringLiteral("Эмулятор ККМ остановлен: касса не отвечает."));
    QVERIFY(!tape.ItogButton->isEnabled());
    // Points VELLNORDA_PORTS at the directory of the shared register's tape file before the
    // following tests run.
    qputenv("VELLNORDA_PORTS", QFile::encodeName(QFileInfo(gui::Register().TapePath()).path()));
  }

  // The button and the close box cancel; Esc does nothing.
  void cancelled_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("button") << false;
    QTest::newRow("close box") << true;
  }
  void cancelled() {
    QFETCH(bool, closeBox);
    const QString tape_before = gui::Register().Tape();
    bool open_after_esc = false;
    WhenWaitDialogShown([&](demo::TWaitDialog* dialog) {
      // Esc is sent first, and the visibility read right after it shows that Esc left the dialog
      // open. The row then closes the dialog either by the close box or by the button.
      QTest::keyClick(dialog, Qt::Key_Escape);
      open_after_esc = dialog->isVisible();
      if (closeBox)
        dialog->close();
      else
        dialog->CancelButton->click();
    });
    gui::MessageCapture capture;
    DemoForm->btnCheckPrint02MK->click();
    QVERIFY(open_after_esc);
    // Both cancel paths must end with code 34 and must leave the tape unchanged.
    QCOMPARE(GetErrorCode(), 34);
    QCOMPARE(
        capture.Texts(),
        (QStringList{QStringLiteral("VellNordaLib.dll сгенерировала сообщение об ошибке.\r\nКод ошибки = 34  Текст: ") +
                         kCancelled,
                     kCancelled}));
    QVERIFY(!demo::TWaitDialog::Current());
    QCOMPARE(gui::Register().Tape(), tape_before);
    QVERIFY(DemoForm->StatusLabel->text().startsWith(QStringLiteral("CheckPrint02MK: чек не напечатан. ")));
  }

  // StartWait runs its ticks from the program's own event loop through the driver's descriptor.
  void startWaitInTheEventLoop() {
    const int checks_before = gui::Register().Tape().count(QStringLiteral("ЧЕК ПРОДАЖА"));
    // The box is ticked only for this test and cleared again after the loop, so the later tests
    // see it unticked.
    DemoForm->CloseCheckBox->setChecked(true);
    gui::MessageCapture capture;
    // Unlike CheckPrint02MK, this click returns at once, and the wait goes on from the program's
    // event loop.
    DemoForm->btnStartWait->click();
    QVERIFY(capture.messages.isEmpty());
    QVERIFY(DemoForm->StatusLabel->text().startsWith(QStringLiteral("StartWait: ожидание запущено.")));
    bool printed = false;
    // Up to 200 presses, each followed by up to 50 ms for a message, give the wait about 10 s to
    // print.
    for (int press = 0; press < 200 && !printed; ++press) {
      gui::Register().Control("itog");
      printed = QTest::qWaitFor([&] { return !capture.messages.isEmpty(); }, 50);
    }
    DemoForm->CloseCheckBox->setChecked(false);
    QCOMPARE(capture.Texts(), QStringList{"Вывод чека успешно завершен."});
    QCOMPARE(gui::Register().Tape().count(QStringLiteral("ЧЕК ПРОДАЖА")), checks_before + 1);
    QVERIFY(DemoForm->StatusLabel->text().endsWith(QStringLiteral("чек напечатан.")));
    // StopWait is clicked after the print, and the test checks that the page reports it.
    DemoForm->btnStopWait->click();
    QVERIFY(DemoForm->StatusLabel->text().startsWith(QStringLiteral("StopWait: ")));
  }
};

// Returns a new test object, which the caller owns.
QObject* NewWaitDialogTest() { return new WaitDialogTest; }

#include "wait_dialog_test.moc"
