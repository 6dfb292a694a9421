// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Every caption of every window and dialog shows whole: labels, buttons, check boxes, group
// titles and the page tabs fit their widgets in the fonts of this machine, and no widget
// reaches past its window. Also the screenshots of each window.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

#include "demo/CheckParam.h"
#include "demo/ExtraDialogs.h"
#include "demo/FormBase.h"
#include "demo/HostLoop.h"
#include "demo/LineEdit.h"
#include "demo/List.h"
#include "demo/Main.h"
#include "demo/NumEdit.h"
#include "demo/Placement.h"
#include "demo/SaleEdit.h"
#include "demo/uReportX.h"
#include "tests/gui/gui_support.h"

namespace {

// Labels a finding with the widget's object name, the quoted text (empty for a finding about
// position only) and the object name of its window, so one failure message can list every finding
// readably.
QString Name(const QWidget* w, const QString& text) {
  return QStringLiteral("%1 \"%2\" in %3").arg(w->objectName(), text, w->window()->objectName());
}

// What does not fit, one line each.
QStringList Clipped(QWidget* window) {
  QStringList out;
  // Activating the layout first makes every child's geometry current before it is measured; a
  // window without a layout is measured as it stands.
  if (window->layout()) window->layout()->activate();
  // findChildren walks all descendants, not only direct children, so widgets inside group boxes
  // and on tab pages are checked too.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Qt's own parts of compound widgets and the pages of a page control lay out themselves.
    if (w->isHidden() || w->isWindow() || w->objectName().startsWith(QStringLiteral("qt_"))) continue;
    if (w->window() != window) continue;  // a dialog of this window is checked on its own
    const QFontMetrics fm = w->fontMetrics();
    // A widget whose rectangle leaves its parent's rectangle is reported; children of Qt's
    // internal parts are left out because those parts size themselves.
    if (w->parentWidget() && !w->parentWidget()->objectName().startsWith(QStringLiteral("qt_")) &&
        !w->parentWidget()->rect().contains(w->geometry()))
      out << QStringLiteral("%1 reaches past its parent").arg(Name(w, QString()));
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString text = label->text();
      // An empty label has nothing to clip, so the rest of the loop body is skipped for it.
      if (text.isEmpty()) continue;
      const QRect room = label->contentsRect();
      // A wrapping label fails when the height it needs at its current width exceeds its height;
      // any other label must fit its text on one line in its contents rectangle, with 2 px of
      // slack on the height only.
      if (label->wordWrap()) {
        if (label->heightForWidth(label->width()) > label->height()) out << Name(w, text) + " wraps past its height";
      } else if (fm.horizontalAdvance(text) > room.width() || fm.height() > room.height() + 2) {
        out << Name(w, text) + QStringLiteral(" needs %1 x %2, has %3 x %4")
                                   .arg(fm.horizontalAdvance(text))
                                   .arg(fm.height())
                                   .arg(room.width())
                                   .arg(room.height());
      }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      // A push button needs the text's advance plus the style's button margin; e.g. a 60 px text
      // with a 6 px margin fails on a 65 px button.
      const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
      if (fm.horizontalAdvance(button->text()) + margin > button->width() || fm.height() > button->height())
        out << Name(w, button->text()) + QStringLiteral(" is %1 wide").arg(button->width());
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      // Both kinds derive from QAbstractButton, so the static cast holds here; their size hint
      // already counts the indicator, so only the width is compared.
      auto* box = static_cast<QAbstractButton*>(w);
      if (box->sizeHint().width() > box->width()) out << Name(w, box->text()) + " is cut";
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      // A group box passes while its title's advance plus 16 px fits its width.
      if (fm.horizontalAdvance(group->title()) + 16 > group->width()) out << Name(w, group->title()) + " is cut";
    } else if (auto* pages = qobject_cast<QTabWidget*>(w)) {
      QTabBar* bar = pages->tabBar();
      // Each tab must be at least its text's advance plus half the style's horizontal tab spacing,
      // must end inside the bar, and the bar must end inside the tab widget.
      const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
      for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        if (tab.width() < bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + space / 2 ||
            tab.right() >= bar->width() || bar->geometry().right() >= pages->width() + 1)
          out << Name(bar, bar->tabText(i)) + QStringLiteral(" tab is %1 wide").arg(tab.width());
      }
    }
  }
  return out;
}

}  // namespace

// Two kinds of check: the placement of the main and tape windows on a screen, and, for each
// window, that no caption is cut, with screenshots taken along the way.
class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // Frames in pixels: main window 680 x 307, tape window 285 x 505, gap 8.
  void placement_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("main");
    QTest::addColumn<QRect>("tape");
    // On a 1280 x 800 screen the main window is centred alone at (1280 - 680) / 2 = 300, and the
    // tape follows at 300 + 680 + 8 = 988 with the same top.
    QTest::newRow("1280x800: centred, tape right")
        << QRect(0, 0, 1280, 800) << QPoint(300, 247) << QRect(988, 247, 285, 505);
    QTest::newRow("second screen") << QRect(1280, 0, 1280, 800) << QPoint(1580, 247) << QRect(2268, 247, 285, 505);
    // At 1024 the pair is 680 + 8 + 285 = 973 px wide and is centred as one: main at x = 25, tape
    // at 25 + 680 + 8 = 713.
    QTest::newRow("1024x768: the pair centred")
        << QRect(0, 0, 1024, 768) << QPoint(25, 231) << QRect(713, 231, 285, 505);
    // At 800 the pair does not fit: the main window goes to the left edge, and the tape sits flush
    // right and bottom at x = 800 - 285 = 515, y = 600 - 505 = 95.
    QTest::newRow("800x600: too narrow, tape along the right edge")
        << QRect(0, 0, 800, 600) << QPoint(0, 147) << QRect(515, 95, 285, 505);
    // On a 400 px high screen the tape is cut to the screen's height and starts at its top.
    QTest::newRow("short screen") << QRect(0, 0, 1280, 400) << QPoint(300, 47) << QRect(988, 0, 285, 400);
  }
  void placement() {
    QFETCH(QRect, screen);
    QFETCH(QPoint, main);
    QFETCH(QRect, tape);
    // The frame sizes passed are the ones listed above the data function.
    const demo::TPlacement p = demo::PlaceBeside(screen, QSize(680, 307), QSize(285, 505));
    QCOMPARE(p.main, main);
    QCOMPARE(p.tape, tape);
  }

  // Qt runs initTestCase before the data function of any test, so tape_ and wait_ exist when
  // everyTextFits_data takes their pointers.
  void initTestCase() {
    // The tape window is bound to the register session shared by every test.
    tape_ = std::make_unique<demo::TTapeForm>(&gui::Register());
    wait_ = std::make_unique<demo::TWaitDialog>(
        QStringLiteral("Информация"),
        QStringLiteral("Для вывода чека на ККМ нажмите клавишу [ИТОГ] или последовательно клавиши [ФЦ],[1],[BB]"),
        QStringLiteral("Отменить"));
  }
  void cleanupTestCase() {
    // Both windows are released once this class's tests finish, before the next test class runs.
    tape_.reset();
    wait_.reset();
  }

  void everyTextFits_data() {
    QTest::addColumn<QWidget*>("window");
    QTest::addColumn<QString>("shot");
    // The program's forms are globals created once in main before any test, so a row carries
    // whatever state earlier test classes left in them, e.g. the main window's current page.
    QTest::newRow("main window") << static_cast<QWidget*>(DemoForm) << "main_window";
    QTest::newRow("purchase") << static_cast<QWidget*>(SaleForm) << "dialog_sale";
    QTest::newRow("check parameters") << static_cast<QWidget*>(CheckParamForm) << "dialog_check_params";
    QTest::newRow("line") << static_cast<QWidget*>(LineEditForm) << "dialog_line";
    QTest::newRow("number") << static_cast<QWidget*>(NumEditForm) << "dialog_number";
    QTest::newRow("buffer list") << static_cast<QWidget*>(ListForm) << "dialog_list_layout";
    QTest::newRow("x report") << static_cast<QWidget*>(frmReportX) << "dialog_x_report";
    QTest::newRow("copies") << static_cast<QWidget*>(CopiesForm) << "dialog_copies";
    QTest::newRow("deposit") << static_cast<QWidget*>(CashInOutForm) << "dialog_cash_in_out";
    QTest::newRow("tape") << static_cast<QWidget*>(tape_.get()) << "tape_window";
    QTest::newRow("wait") << static_cast<QWidget*>(wait_.get()) << "dialog_wait_layout";
  }
  void everyTextFits() {
    QFETCH(QWidget*, window);
    QFETCH(QString, shot);
    // The longest texts the program writes into its labels.
    NumEditForm->InfoLabel->setText(QStringLiteral("Укажите число строк прогона"));
    ListForm->CreditLabel->setText(QStringLiteral("БЕЗНАЛ"));
    ListForm->DiscountLabel->setText(gui::L("-12,345%"));
    ListForm->TypePanel->setText(gui::L("Чек возврата на сумму 123456,78 р."));
    DemoForm->SetStatus(
        QStringLiteral("StartWait: ожидание запущено. Чек напечатается после [ИТОГ] (или "
                       "[ФЦ],[1],[ВВ]) на ККМ; StopWait прекращает ожидание."));
    // The copies field holds -1 while the layout is measured and is set back to 1 before the
    // screenshots.
    CopiesForm->CopiesEdit->setValue(-1);
    NumEditForm->setWindowTitle(QStringLiteral("Удаление покупки из буфера"));  // its longest title
    window->show();                                                             // laid out as the user sees it
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Clipped runs on the exposed window, so fonts and geometry are the ones the user sees.
    QStringList clipped = Clipped(window);
    // The whole title in the title bar.
    if (window->width() < demo::TitleWidth(window->windowTitle()))
      clipped << QStringLiteral("the title \"%1\" needs %2 px, the window is %3")
                     .arg(window->windowTitle())
                     .arg(demo::TitleWidth(window->windowTitle()))
                     .arg(window->width());
    CopiesForm->CopiesEdit->setValue(1);
    // A window with pages gets one screenshot per page, e.g. main_window_page1 to
    // main_window_page4; the third page is made current again afterwards, as the main window test
    // leaves it.
    if (auto* pages = window->findChild<QTabWidget*>()) {
      for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        gui::Screenshot(window, QStringLiteral("%1_page%2").arg(shot).arg(i + 1));
      }
      pages->setCurrentIndex(2);
    } else {
      gui::Screenshot(window, shot);
    }
    // The main window stays open: the process closes it at the end through its close query.
    if (window != DemoForm) window->hide();
    // Findings are gathered over the whole window and reported together, so one run lists every
    // cut caption.
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
  }

 private:
  // Owned by the test; every other window checked here is one of the program's shared forms.
  std::unique_ptr<demo::TTapeForm> tape_;
  std::unique_ptr<demo::TWaitDialog> wait_;
};

// The caller runs the object with QTest::qExec and deletes it.
QObject* NewLayoutTest() { return new LayoutTest; }

#include "layout_test.moc"
