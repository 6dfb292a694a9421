// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The main window: its start state, every button of its pages against the register program
// with the boxes it shows, the progress bar, the error event box and the dialogs' close box.
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "demo/LineEdit.h"
#include "demo/List.h"
#include "demo/Main.h"
#include "demo/NumEdit.h"
#include "demo/SaleEdit.h"
#include "demo/CheckParam.h"
#include "demo/ExtraDialogs.h"
#include "demo/uReportX.h"
#include "demo/Emulator.h"
#include "demo/MessageSink.h"
#include "tests/gui/gui_support.h"

namespace {

// The fixed head of the error event's message box; EventBox appends the code, two spaces and the
// text.
const QString kEventPrefix = QStringLiteral("VellNordaLib.dll сгенерировала сообщение об ошибке.\r\nКод ошибки = ");
const QString kOk = QStringLiteral("Операция успешно завершена");

// The error event's box for the driver's current error.
QString EventBox() {
  // Reads the driver's error at the moment of the call, so it must run after the click whose error
  // it checks.
  return kEventPrefix + QString::number(GetErrorCode()) + QStringLiteral("  Текст: ") + gui::DriverMessage();
}

// "@event" and "@driver" in an expected list stand for the error event's box and the driver's
// current message.
QStringList Expand(const QStringList& expected) {
  QStringList out;
  // Any entry other than the two placeholders is kept as written.
  for (const QString& e : expected) out << (e == "@event" ? EventBox() : e == "@driver" ? gui::DriverMessage() : e);
  return out;
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
 public:
  // Counting starts when the counter is built; destroying the counter removes the filter from the
  // widget.
  explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
  int shows = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++shows;
    // Returning false lets the show go on; the filter only counts.
    return false;
  }
};

// Answers the dialog a button opens: "" none, "ok" its OK button, "line:TEXT" the line dialog,
// "close:TEXT" the line dialog left by its close box, "num:N" the number dialog, "xreport:P",
// "cash:AMOUNT" the deposit dialog, "copies:N" the copies dialog.
void PrepareDialog(const QString& action) {
  // An empty action arms nothing, for buttons that open no dialog.
  if (action.isEmpty()) return;
  // section(':', 1) keeps everything after the first colon, so an argument with colons stays
  // whole; e.g. "line:/tmp/a:b" gives "/tmp/a:b".
  const QString arg = action.section(':', 1);
  if (action.startsWith("line:") || action.startsWith("close:")) {
    const bool close_box = action.startsWith("close:");
    // This must be armed before the click: the dialog is modal, and WhenShown's timer acts from
    // inside its loop once the dialog is visible.
    gui::WhenShown(LineEditForm, [arg, close_box] {
      LineEditForm->Edit->setText(arg);
      // "close:" leaves through the close box with the text still typed, to see what the program
      // does with a dialog that was not confirmed.
      if (close_box)
        LineEditForm->close();
      else
        LineEditForm->OkButton->click();
    });
  } else if (action.startsWith("num:")) {
    gui::WhenShown(NumEditForm, [arg] {
      // The argument goes through toInt, so a non-number becomes 0.
      NumEditForm->SpinEdit->setValue(arg.toInt());
      NumEditForm->OkButton->click();
    });
  } else if (action.startsWith("cash:")) {
    gui::WhenShown(CashInOutForm, [arg] {
      CashInOutForm->AmountEdit->setText(arg);
      CashInOutForm->OkButton->click();
    });
  } else if (action.startsWith("copies:")) {
    gui::WhenShown(CopiesForm, [arg] {
      CopiesForm->CopiesEdit->setValue(arg.toInt());
      CopiesForm->OkButton->click();
    });
  } else if (action.startsWith("xreport:")) {
    gui::WhenShown(frmReportX, [arg] {
      frmReportX->edPassword->setText(arg);
      frmReportX->btnOk->click();
    });
  } else if (action == "sale") {
    gui::ClickWhenShown(SaleForm, SaleForm->OkButton);
  } else if (action == "params") {
    gui::ClickWhenShown(CheckParamForm, CheckParamForm->OkButton);
  } else if (action == "list") {
    gui::ClickWhenShown(ListForm, ListForm->CloseButton);
  }
}

// Looks the button up by object name among all of the main window's descendants; it gives null
// when no widget has that name, which buttons() reports with the name.
QPushButton* Button(const QString& name) { return DemoForm->findChild<QPushButton*>(name); }

// ConnectKKM on the register's port must return 1; tests that need a live link call this first
// because earlier tests may have disconnected.
void Connect() { QCOMPARE(ConnectKKM(gui::Register().Port()), 1); }

}  // namespace

// The slots run in declaration order on the shared main window and register, and several rely on
// what the ones before them left, such as the port, the shift state and the sales buffer.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void startState() {
    // The title starts with the application title that main sets.
    QCOMPARE(DemoForm->windowTitle(), QStringLiteral("Демонстрация режима \"Торговый шлюз\" для ККМ Норда-02МК"));
    QVERIFY(DemoForm->btnOpenMoneyBox->isHidden());
    QVERIFY(DemoForm->btnPrintXReport->isHidden());
    QVERIFY(DemoForm->ProgressBar->isHidden());
    // The original's size, widened to show every page caption whole, and the status line
    // under it.
    QCOMPARE(DemoForm->PageControl->geometry().bottom() + 1, 286);
    QVERIFY(DemoForm->width() >= 589);
    QCOMPARE(DemoForm->PageControl->height(), 133);
    QCOMPARE(DemoForm->StatusBar->y(), 286);
    QCOMPARE(DemoForm->height(), 286 + DemoForm->StatusBar->height());
    QCOMPARE(DemoForm->LinkLabel->text(), QStringLiteral("Нет связи с ККМ"));
    QCOMPARE(DemoForm->PageControl->currentWidget(), DemoForm->AdditionTabSheet);
    const QStringList pages{"Управление внутренней базой", "Получение статистики по KKM", "Сервисные функции",
                            "Дополнительно"};
    for (int i = 0; i < pages.size(); ++i) QCOMPARE(DemoForm->PageControl->tabText(i), pages[i]);
    // The code field must hold exactly 16 lowercase hexadecimal digits.
    QVERIFY(QRegularExpression("^[0-9a-f]{16}$").match(DemoForm->CodeEdit->text()).hasMatch());
    QCOMPARE(DemoForm->sePort->value(), 1);
    QVERIFY(!DemoForm->QueryCheckBox->isChecked());
    QVERIFY(!DemoForm->CloseCheckBox->isChecked());
    QVERIFY(DemoForm->ProgressCheckBox->isChecked());
    QVERIFY(DemoForm->ErrorCheckBox->isChecked());

    // Shown so the screenshots are real; the window stays shown for the tests that follow.
    DemoForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(DemoForm));
    const QStringList shots{"main_check_page", "main_common_page", "main_service_page", "main_extra_page"};
    for (int i = 0; i < shots.size(); ++i) {
      DemoForm->PageControl->setCurrentIndex(i);
      gui::Screenshot(DemoForm, shots[i]);
    }
    // The third page is left current for the tests that follow.
    DemoForm->PageControl->setCurrentIndex(2);
  }

  void connectWithoutRegister() {
    gui::MessageCapture boxes;
    // No register listens on port 99, so ConnectKKM fails and two boxes appear: the error event's,
    // then the handler's.
    DemoForm->sePort->setValue(99);
    DemoForm->ConnectButton->click();
    QCOMPARE(boxes.Texts(), Expand({"@event"})
                                << QStringLiteral("Невозможно установить связь  с ККМ: ") + gui::DriverMessage());
    // The register's port is put back so that the connect row of buttons succeeds.
    DemoForm->sePort->setValue(gui::Register().Port());
  }

  // Each row runs after the one before it, on the same register: the boxes it shows, the
  // status line after it ("@driver" stands for the driver's current message) and the tape.
  void buttons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tape");
    // The tape defaults to empty, which means the row does not look at the tape.
    auto row = [](const char* tag, const char* button, const QString& dialog, const QStringList& boxes,
                  const QString& status, const QString& tape = {}) {
      QTest::newRow(tag) << QString(button) << dialog << boxes << status << tape;
    };
    const QString port = QString::number(gui::Register().Port());
    const QString sale = gui::L("cbAddSale: покупка «Новый товар» добавлена; в буфере покупок: 1, на сумму 25,50 р.");
    row("connect", "ConnectButton", "", {"Связь с ККМ успешно установлена"},
        "ConnectKKM: связь с ККМ на порту " + port + " установлена.");
    row("kkm number", "GetKKMNumButton", "", {"Заводской номер ККМ = 123"}, "GetKKMNum: Заводской номер ККМ = 123");
    row("tape number", "GetKLNumButton", "", {"Номер текущей контрольной ленты = 1"},
        "GetKLNum: Номер текущей контрольной ленты = 1");
    // The register answers 2.05; the driver truncates 2.05 x 100 in double precision to 204.
    row("version", "GetKKMVersButton", "", {gui::L("Версия ПО ККМ = 2,04")},
        gui::L("GetKKMVers: Версия ПО ККМ = 2,04"));
    row("shift number", "GetSmenaNumButton", "", {"Номер текущей смены = 1"}, "GetSmenaNum: Номер текущей смены = 1");
    row("shift closed", "GetSmenaStatusButton", "", {"Смена закрыта"}, "GetSmenaStatus: Смена закрыта");
    row("no checks", "GetCheckCountButton", "", {"Количество закрытых чеков в текущей смене = 0"},
        "GetCheckCount: Количество закрытых чеков в текущей смене = 0");
    row("clear display", "ClearIndicatorButton", "", {}, "ClearIndicator: индикатор покупателя очищен.");
    row("feed", "FeedButton", "num:2", {}, "Feed: бумага прогнана, строк: 2.");
    row("lock", "LockButton", "", {kOk}, "Lock: " + kOk);
    row("unlock", "UnLockButton", "", {kOk}, "UnLock: " + kOk);
    row("print line", "PrintStrButton", "line:ABC", {}, "PrintStr: напечатана строка «0 ABC».", "0 ABC\n");
    row("get version", "Button4", "", {gui::L("Версия ККМ: 2,04")}, gui::L("GetVersion: Версия ККМ: 2,04"));
    // The data function runs while the test object lives, so logs_ names a real directory, and the
    // same path is then expected in the status line.
    row("protocol dir", "btnSetProtocolDir", "line:" + logs_.path(), {},
        "SetProtocolDir: журнал пишется в каталог «" + logs_.path() + "».");
    row("cashier password", "btnSetCasherPassword", "line:1", {}, "SetCasherPassword: пароль кассира принят.");
    row("clear sales", "cbClearSalesButton", "", {}, "cbClearSales: буфер покупок очищен.");
    row("add sale", "cbAddSaleButton", "sale", {}, sale);
    row("check params", "CheckParamButton", "params", {},
        gui::L("Параметры чека: продажа, наличные 0,00 р., скидка/надбавка 0%."));
    row("buffer list", "GetCheckButton", "list", {},
        gui::L("Содержимое базы: покупок 1; Чек продажи на сумму 25,50 р."));
    // The buffer holds one sale, so deleting number 5 fails with the error event's box and then
    // the handler's.
    row("delete missing sale", "Button1", "num:5", {"@event", "Покупки с таким номером в КЛ нет"},
        "cbDeleteSale: покупка № 5 не удалена: Покупки с таким номером в КЛ нет");
    row("print check", "PrintCheckButton", "", {}, gui::L("Вывести чек: чек на сумму 25,50 р. напечатан."),
        "ЧЕК ПРОДАЖА");
    // The printed check opened the shift, so this row and the next one see the state it left.
    row("shift open", "GetSmenaStatusButton", "", {"Смена открыта"}, "GetSmenaStatus: Смена открыта");
    row("one check", "GetCheckCountButton", "", {"Количество закрытых чеков в текущей смене = 1"},
        "GetCheckCount: Количество закрытых чеков в текущей смене = 1");
    row("deposit", "btnCashInOut", gui::L("cash:10,5"), {}, gui::L("CashInOut: внесено в кассу 10,50 р."), "ВНЕСЕНИЕ");
    // 36,00 is the 25,50 of the printed check plus the 10,50 deposit.
    row("cash sum", "btnGetCashSum", "", {gui::L("Наличные в кассе = 36,00")},
        gui::L("GetCashSum: Наличные в кассе = 36,00"));
    row("x report", "btnPrintXReportEx", "xreport:30", {}, "PrintXReport: X-отчёт «Итоговый» напечатан.",
        "X-ОТЧЕТ ТИП 0");
    row("money box", "btnOpenMoneyBoxEx", "line:1", {}, "OpenMoneyBox: денежный ящик открыт.");
    row("add another sale", "cbAddSaleButton", "sale", {}, sale);
    row("check with copy", "btnCheckPrintEx", "copies:1", {}, "CheckPrintEx: чек напечатан, копий после него: 1.",
        "ДУБЛИКАТ");
    // The Z report closes the shift; after Disconnect the last two rows expect failing calls.
    row("z report", "btnPrintZReport", "line:30", {}, "PrintZReport: Z-отчёт напечатан, смена закрыта.", "Z-ОТЧЕТ");
    row("disconnect", "Button2", "", {kOk}, "Disconnect: связь с ККМ закрыта.");
    row("version offline", "GetKKMVersButton", "", {"@event", "Версия ПО ККМ = 0"}, "GetKKMVers: Версия ПО ККМ = 0");
    row("get version offline", "Button4", "", {"@event", "@driver"}, "GetVersion: @driver");
  }
  void buttons() {
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    QFETCH(QStringList, boxes);
    QFETCH(QString, status);
    QFETCH(QString, tape);
    // The button is found by the object name given in the row.
    QPushButton* b = Button(button);
    QVERIFY2(b, qPrintable(button));
    // The capture starts before the dialog is armed and the button clicked, so every box the click
    // raises is taken, including those shown from inside the dialog.
    gui::MessageCapture capture;
    PrepareDialog(dialog);
    b->click();
    // Expand runs after the click, so @event and @driver use the error the click left.
    QCOMPARE(capture.Texts(), Expand(boxes));
    QCOMPARE(DemoForm->StatusLabel->text(), QString(status).replace("@driver", gui::DriverMessage()));
    // The tape is checked only for rows that give one; TapeShows waits up to ten seconds for the
    // register's tape to contain it.
    if (!tape.isEmpty()) QVERIFY2(gui::TapeShows(tape), qPrintable(gui::Register().Tape()));
  }

  // The indicator beside the status line: the port after ConnectKKM, "does not answer" once a
  // call found the register silent, nothing after Disconnect.
  void linkIndicator() {
    gui::MessageCapture capture;
    DemoForm->ConnectButton->click();
    QCOMPARE(DemoForm->LinkLabel->text(), "Связь с ККМ: порт " + QString::number(gui::Register().Port()));
    // The control command makes the register go silent for enough requests to cover the next call,
    // and clear ends the fault before the check; the indicator keeps showing the silence until a
    // call is answered.
    gui::Register().Control("fault noreply count=1000");
    DemoForm->GetKKMNumButton->click();
    gui::Register().Control("clear");
    QCOMPARE(DemoForm->LinkLabel->text(), "ККМ не отвечает (порт " + QString::number(gui::Register().Port()) + ")");
    // A call that gets an answer puts the port back in the indicator.
    DemoForm->GetKKMNumButton->click();
    QCOMPARE(DemoForm->LinkLabel->text(), "Связь с ККМ: порт " + QString::number(gui::Register().Port()));
    DemoForm->Button2->click();
    QCOMPARE(DemoForm->LinkLabel->text(), QStringLiteral("Нет связи с ККМ"));
  }

  // A directory that is not there is refused before the driver could lose its log in it.
  void protocolDirMissing() {
    gui::MessageCapture capture;
    // No connection is needed, because the missing directory is refused by the dialog's handler
    // with a single box.
    PrepareDialog("line:/nonexistent/vellnorda-log");
    DemoForm->btnSetProtocolDir->click();
    QCOMPARE(capture.Texts(), QStringList{"Каталог не существует: журнал пишется туда же, что и раньше.\r\n"
                                          "/nonexistent/vellnorda-log"});
  }

  void emptyBufferList() {
    // Cleared first, so the list starts empty whatever earlier tests left in the buffer.
    cbClearSales();
    gui::MessageCapture capture;
    // The screenshot is taken from inside the dialog's modal loop, while the dialog is visible.
    gui::WhenShown(ListForm, [] {
      gui::Screenshot(ListForm, "dialog_list_empty");
      ListForm->CloseButton->click();
    });
    DemoForm->GetCheckButton->click();
    QVERIFY(capture.Texts().isEmpty());
    // The dialog has closed by now; its widgets still hold what it showed.
    QCOMPARE(ListForm->ListView->topLevelItemCount(), 0);
    QCOMPARE(ListForm->CreditLabel->text(), QStringLiteral("НАЛ"));
    QCOMPARE(ListForm->DiscountLabel->text(), QStringLiteral("0%"));
    QCOMPARE(ListForm->TypePanel->text(), gui::L("Чек продажи на сумму 0,00 р."));
  }

  void bufferList() {
    cbClearSales();
    // The sale goes into the buffer through the driver directly, not through the purchase dialog.
    cbAddSaleEx(demo::ToDriver("Хлеб").constData(), 25.5, 2, 3, 0);
    cbSetCreditMode(1);
    cbSetDiscountValue(2.5);
    gui::WhenShown(ListForm, [] {
      gui::Screenshot(ListForm, "dialog_list");
      ListForm->CloseButton->click();
    });
    DemoForm->GetCheckButton->click();
    QCOMPARE(ListForm->ListView->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = ListForm->ListView->topLevelItem(0);
    QCOMPARE((QStringList{item->text(0), item->text(1), item->text(2), item->text(3), item->text(4), item->text(5)}),
             (QStringList{"3", "Хлеб", gui::L("25,50"), gui::L("2,000"), "—", "—"}));  // added around the program
    QCOMPARE(item->toolTip(1), QStringLiteral("Хлеб"));                                // a long name shows whole
    for (int column : {0, 2, 3, 4, 5}) QVERIFY(item->textAlignment(column) & Qt::AlignRight);
    QCOMPARE(ListForm->CreditLabel->text(), QStringLiteral("БЕЗНАЛ"));
    QCOMPARE(ListForm->DiscountLabel->text(), gui::L("2,5%"));
    QVERIFY(ListForm->TypePanel->text().startsWith(QStringLiteral("Чек продажи на сумму ")));
    // Buffer, payment mode and discount are reset so later tests start from the defaults.
    cbClearSales();
    cbSetCreditMode(0);
    cbSetDiscountValue(0);
  }

  void progressBarFollowsPrepareEvents() {
    QProgressBar* bar = DemoForm->ProgressBar;
    // PrepareEventProc is called directly, as the driver would call it: 0 shows the bar, a value
    // in between sets it, and 100 hides it.
    PrepareEventProc(0);
    QVERIFY(!bar->isHidden());
    PrepareEventProc(40);
    QCOMPARE(bar->value(), 40);
    QVERIFY(!bar->isHidden());
    PrepareEventProc(100);
    QVERIFY(bar->isHidden());
    // Clearing the box while the bar is shown hides it at the next event.
    PrepareEventProc(0);
    // With the box cleared while the bar is up, the event at 50 hides it instead of moving it.
    DemoForm->ProgressCheckBox->setChecked(false);
    PrepareEventProc(50);
    QVERIFY(bar->isHidden());
    DemoForm->ProgressCheckBox->setChecked(true);
  }

  void progressBarDuringCheck_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("shows");
    QTest::newRow("box ticked") << true << 1;
    QTest::newRow("box not ticked") << false << 0;
  }
  void progressBarDuringCheck() {
    QFETCH(bool, ticked);
    QFETCH(int, shows);
    DemoForm->show();  // a widget of a hidden window gets no show events
    QVERIFY(QTest::qWaitForWindowExposed(DemoForm));
    Connect();
    DemoForm->ProgressCheckBox->setChecked(ticked);
    cbAddSaleEx(demo::ToDriver("Молоко").constData(), 50, 1, 1, 0);
    // The counter is attached after the box is set, so only shows during the print are counted:
    // one with the box ticked, none without.
    ShowCounter counter(DemoForm->ProgressBar);
    gui::MessageCapture capture;
    DemoForm->PrintCheckButton->click();
    QVERIFY(capture.Texts().isEmpty());
    QCOMPARE(counter.shows, shows);
    // The bar ends hidden either way.
    QVERIFY(DemoForm->ProgressBar->isHidden());
    // Ticked again, as the window starts.
    DemoForm->ProgressCheckBox->setChecked(true);
  }

  // A refused withdrawal stops the prepare events short of 100 percent: the bar goes when the
  // button's work ends, and the next operations do not find it standing.
  void progressBarHiddenAfterAFailure() {
    DemoForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(DemoForm));
    Connect();
    ShowCounter counter(DemoForm->ProgressBar);
    gui::MessageCapture capture;
    // A withdrawal of 1000000 is refused by the register, so the prepare events stop short of 100.
    PrepareDialog("cash:-1000000");
    DemoForm->btnCashInOut->click();
    QVERIFY(!capture.Texts().isEmpty());
    QCOMPARE(capture.Texts().last(), gui::DriverMessage());  // the handler's box after the events'
    // The bar was shown at least once before the refusal.
    QVERIFY(counter.shows >= 1);
    QVERIFY(DemoForm->ProgressBar->isHidden());
    QVERIFY(DemoForm->StatusLabel->text().startsWith(gui::L("CashInOut: выплата 1000000,00 р. не проведена: ")));
  }

  void closeCheckEventBox() {
    // With this box ticked one box appears after the check prints, and no others; the link made by
    // the previous test is still up.
    DemoForm->CloseCheckBox->setChecked(true);
    cbAddSaleEx(demo::ToDriver("Сыр").constData(), 10, 1, 1, 0);
    gui::MessageCapture capture;
    DemoForm->PrintCheckButton->click();
    QCOMPARE(capture.Texts(), QStringList{"Вывод чека успешно завершен."});
    DemoForm->CloseCheckBox->setChecked(false);
  }

  void errorEventBox_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("box ticked") << true << QStringList{"@event", "Покупки с таким номером в КЛ нет"};
    QTest::newRow("box not ticked") << false << QStringList{"Покупки с таким номером в КЛ нет"};
  }
  void errorEventBox() {
    QFETCH(bool, ticked);
    QFETCH(QStringList, boxes);
    // The box only governs the error event's message; the handler's own message shows either way.
    DemoForm->ErrorCheckBox->setChecked(ticked);
    gui::MessageCapture capture;
    PrepareDialog("num:99");
    DemoForm->Button1->click();
    QCOMPARE(capture.Texts(), Expand(boxes));
    // Put back ticked, as the window starts.
    DemoForm->ErrorCheckBox->setChecked(true);
  }

  void errorEventText() {
    gui::MessageCapture capture;
    // Called directly with code 19 and a text in the driver's encoding; the box shows the code,
    // two spaces and the text decoded back.
    ErrorEventProc(19, demo::ToDriver("Недопустимое значение скидки/надбавки").constData());
    QCOMPARE(capture.Texts(), QStringList{kEventPrefix + "19  Текст: Недопустимое значение скидки/надбавки"});
    // The box carries the main window's title as its caption.
    QCOMPARE(capture.messages.front().caption, DemoForm->windowTitle());
  }

  // The password dialog left by its close box calls nothing (a wrong password would fail);
  // the Z report's line dialog left the same way still prints with the text in the field.
  void lineDialogCloseBox_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("cashier password") << "btnSetCasherPassword" << QStringList{};
    QTest::newRow("z report") << "btnPrintZReport" << QStringList{"@event", "@driver"};
  }
  void lineDialogCloseBox() {
    QFETCH(QString, button);
    QFETCH(QStringList, boxes);
    // A live link is needed, because the Z report row expects a failing print rather than a
    // missing connection.
    Connect();
    gui::MessageCapture capture;
    // "wrong" stays typed in the field when the dialog is left through its close box.
    PrepareDialog("close:wrong");
    Button(button)->click();
    QCOMPARE(capture.Texts(), Expand(boxes));
    // The line dialog is left in password mode after either button.
    QVERIFY(LineEditForm->Edit->echoMode() == QLineEdit::Password);
  }

  // The same flows in the process's own locale (the test runs under C and under ru_RU): the
  // numbers show the user's separator and reach the driver as the same values.
  void amountsInTheUserLocale() {
    Connect();
    cbClearSales();
    QString price, quantity;
    // The values shown when the purchase dialog opens are recorded, then accepted unchanged.
    gui::WhenShown(SaleForm, [&] {
      price = SaleForm->PriceEdit->text();
      quantity = SaleForm->QtyEdit->text();
      SaleForm->OkButton->click();
    });
    DemoForm->cbAddSaleButton->click();
    QCOMPARE(price, gui::L("25,50"));
    QCOMPARE(quantity, gui::L("1,000"));
    const char* name = nullptr;
    double p = 0, q = 0;
    int section = 0;
    // cbGetSale reads sale number 1 back from the driver; the values arrive as doubles whatever
    // separator the dialog showed.
    QCOMPARE(cbGetSale(1, &name, &p, &q, &section), 1);
    QCOMPARE(p, 25.5);
    QCOMPARE(q, 1.0);

    // This capture lasts through both dialogs and the version button, so its list grows with each
    // box.
    gui::MessageCapture capture;
    gui::WhenShown(CheckParamForm, [] {
      CheckParamForm->CashEdit->setText(gui::L("100,25"));
      CheckParamForm->EditDiscount->setText(gui::L("2,5"));
      CheckParamForm->OkButton->click();
    });
    DemoForm->CheckParamButton->click();
    QCOMPARE(capture.Texts(), QStringList{});
    // The 100,25 typed in the user's form reaches the driver as 100.25.
    QCOMPARE(cbGetCash(), 100.25);
    QCOMPARE(cbGetDiscountValue(), 2.5);
    QString cash_shown, discount_shown;
    // Opening the dialog again shows the driver's values in the user's form.
    gui::WhenShown(CheckParamForm, [&] {
      cash_shown = CheckParamForm->CashEdit->text();
      discount_shown = CheckParamForm->EditDiscount->text();
      CheckParamForm->OkButton->click();
    });
    DemoForm->CheckParamButton->click();
    QCOMPARE(cash_shown, gui::L("100,25"));
    QCOMPARE(discount_shown, gui::L("2,5"));

    // The version's box is the only one the capture has taken.
    DemoForm->Button4->click();
    QCOMPARE(capture.Texts(), QStringList{gui::L("Версия ККМ: 2,04")});
    // Buffer, cash and discount are reset so later tests start from the defaults.
    cbClearSales();
    cbSetCash(0);
    cbSetDiscountValue(0);
  }

  // A button's driver calls run under the wait cursor; the user's answers under the arrow.
  void waitCursorDuringDriverCalls() {
    QList<int> shapes;
    // A sink of its own records the cursor at each box, or -1 when no override cursor is set.
    const auto previous = demo::SetMessageSink([&](const demo::Message&) {
      shapes << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
    });
    DemoForm->GetKKMNumButton->click();
    // The sink that was in place before is restored.
    demo::SetMessageSink(previous);
    // Exactly one box appeared, under the wait cursor.
    QCOMPARE(shapes, QList<int>{Qt::WaitCursor});
    QVERIFY(!QApplication::overrideCursor());
    int in_dialog = -1;
    gui::WhenShown(NumEditForm, [&] {
      // Inside the dialog an override cursor is set, and it must be the arrow.
      in_dialog = QApplication::overrideCursor()->shape();
      NumEditForm->OkButton->click();
    });
    // The buffer is emptied so the deletion fails, and the capture takes the boxes it shows.
    cbClearSales();
    gui::MessageCapture capture;
    DemoForm->Button1->click();
    QCOMPARE(in_dialog, int(Qt::ArrowCursor));
    QVERIFY(!QApplication::overrideCursor());
  }

  // Message boxes open over the main window or the dialog that asks, never over the tape
  // window, whose newest lines (the check just confirmed there) they would cover.
  void boxesOpenOverTheMainWindow() {
    // The tape window is shown and made the active window, so the choice of parent cannot simply
    // follow the active window.
    demo::TTapeForm tape(&gui::Register());
    tape.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tape));
    tape.activateWindow();
    QApplication::setActiveWindow(&tape);
    // Even with the tape window active, boxes still go over the main window.
    QCOMPARE(demo::BoxParent(), static_cast<QWidget*>(DemoForm));
    QWidget* parent = nullptr;
    gui::WhenShown(NumEditForm, [&] {
      // While the number dialog is open, it is the parent boxes get.
      parent = demo::BoxParent();
      NumEditForm->OkButton->click();
    });
    cbClearSales();
    gui::MessageCapture capture;
    DemoForm->Button1->click();
    QCOMPARE(parent, static_cast<QWidget*>(NumEditForm));
  }

  void closingClearsEventsAndDisconnects() {
    Connect();
    // FormCloseQuery must allow the close, and it leaves the disconnect message in the status
    // line.
    QVERIFY(DemoForm->FormCloseQuery());
    QCOMPARE(DemoForm->StatusLabel->text(), QStringLiteral("Отключение от ККМ…"));
    QVERIFY(!demo::DisconnectAbandoned());
    gui::MessageCapture capture;
    // With the events cleared and the link gone, both calls return 0 and show no box.
    QCOMPARE(cbDeleteSale(99), 0);
    int n = 0;
    QCOMPARE(GetKKMNum(&n), 0);
    QVERIFY(capture.Texts().isEmpty());
    // The three event handlers are registered again, so later test classes and the final close in
    // main see them.
    SetChPrepareEvent(&PrepareEventProc);
    SetErrorEvent(&ErrorEventProc);
    SetCloseCheckEvent(&CloseCheckEventProc);
  }

 private:
  // The temporary directory for the protocol directory row; it lives, and is removed, with the
  // test object.
  QTemporaryDir logs_;
};

// The caller runs the object with QTest::qExec and deletes it.
QObject* NewMainFormTest() { return new MainFormTest; }

#include "main_form_test.moc"
