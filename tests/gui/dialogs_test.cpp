// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The entry dialogs: resets on activation, the amount filter and the separator test in both
// kinds of locale, the check-parameters rules and OK order, conversion errors, the number range.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "demo/CheckParam.h"
#include "demo/ExtraDialogs.h"
#include "demo/LineEdit.h"
#include "demo/List.h"
#include "demo/Main.h"
#include "demo/NumEdit.h"
#include "demo/SaleEdit.h"
#include "demo/uReportX.h"
#include "tests/gui/gui_support.h"

namespace {

// The locales the dialogs are tried in: a point and a comma as the decimal separator.
void AddLocales() {
  // Each test that uses this gets one run per row, and sets the fetched locale as the default
  // before touching a dialog.
  QTest::addColumn<QLocale>("locale");
  QTest::newRow("point") << QLocale::c();
  QTest::newRow("comma") << QLocale(QLocale::Russian, QLocale::Russia);
}

// Passes a UTF-8 literal through gui::L. The expected amounts in this file are written with a
// comma and go through it before comparison.
QString L(const char* text) { return gui::L(QString::fromUtf8(text)); }

// Opens a dialog modally, runs `inside` while it shows, and returns its result. A dialog
// still open afterwards (a failed check inside) is closed, so a failure never hangs the run.
int RunModal(demo::TForm* form, std::function<void()> inside) {
  // The callback runs once the dialog shows. Closing it with mrCancel when it is still visible
  // lets ShowModal return even if a QVERIFY inside returned early.
  gui::WhenShown(form, [form, inside] {
    inside();
    if (form->isVisible()) form->done(demo::TForm::mrCancel);
  });
  // ShowModal blocks in its own event loop until done() is called, so the result is read after the
  // callback has run.
  return form->ShowModal();
}

}  // namespace

// Qt Test calls init before and cleanup after each test function. Several functions still set
// edDiscount back to "0" themselves, because cleanup does not reset it and the sale dialog keeps
// its discount between openings.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    DemoForm->ErrorCheckBox->setChecked(false);  // only the dialogs' own boxes
  }
  void cleanup() {
    QLocale::setDefault(QLocale::system());  // the process's own locale, as the program starts
    // cleanup brings the driver back to no sales, sale mode, no credit, zero discount and zero
    // cash. Tests then count sales and read modes from a known start.
    DemoForm->ErrorCheckBox->setChecked(true);
    cbClearSales();
    cbSetReturnMode(0);
    cbSetCreditMode(0);
    cbSetDiscountValue(0);
    cbSetCash(0);
  }

  void saleDialogResetsOnActivate_data() { AddLocales(); }
  // The first opening types over every field and cancels. The second opening checks that the
  // dialog refills its defaults on activation, with focus on NameEdit. The discount is the
  // exception: the second opening still shows the "5" typed the first time.
  void saleDialogResetsOnActivate() {
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    QWidget* focused = nullptr;
    QCOMPARE(RunModal(SaleForm,
                      [&] {
                        focused = SaleForm->focusWidget();
                        SaleForm->NameEdit->setText("Сахар");
                        SaleForm->PriceEdit->setText("1");
                        SaleForm->QtyEdit->setText("2");
                        SaleForm->SectionEdit->setValue(7);
                        SaleForm->edDiscount->setText("5");
                        SaleForm->CancelButton->click();
                      }),
             int(TSaleForm::mrCancel));
    QCOMPARE(focused, SaleForm->NameEdit);
    RunModal(SaleForm, [] {
      gui::Screenshot(SaleForm, "dialog_sale");
      SaleForm->CancelButton->click();
    });
    QCOMPARE(SaleForm->NameEdit->text(), QStringLiteral("Новый товар"));
    QCOMPARE(SaleForm->PriceEdit->text(), L("25,50"));
    QCOMPARE(SaleForm->QtyEdit->text(), L("1,000"));
    QCOMPARE(SaleForm->SectionEdit->value(), 1);
    QCOMPARE(SaleForm->edDiscount->text(), QStringLiteral("5"));
    QCOMPARE(SaleForm->NameEdit->maxLength(), 100);
    QCOMPARE((QPair<int, int>(SaleForm->SectionEdit->minimum(), SaleForm->SectionEdit->maximum())),
             (QPair<int, int>(0, 15)));
    // Clears the discount that this test left in the dialog, so later tests do not inherit it.
    SaleForm->edDiscount->setText("0");
  }

  // The filter keeps digits and either separator in both locales, drops a minus sign, letters and
  // blanks, and honours Backspace. For example, "a 7b" shows "7", and "12", Backspace, "3" shows
  // "13".
  void amountFilter_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    const QLocale comma(QLocale::Russian, QLocale::Russia);
    QTest::newRow("digits") << QLocale::c() << "12"
                            << "12";
    QTest::newRow("point separator") << QLocale::c() << "1.5"
                                     << "1.5";
    QTest::newRow("comma where point") << QLocale::c() << "1,5"
                                       << "1,5";
    QTest::newRow("comma separator") << comma << "1,5"
                                     << "1,5";
    QTest::newRow("point where comma") << comma << "1.5"
                                       << "1.5";
    QTest::newRow("minus") << QLocale::c() << "-3"
                           << "3";
    QTest::newRow("letters and blank") << QLocale::c() << "a 7b"
                                       << "7";
    QTest::newRow("backspace") << QLocale::c() << "12\b3"
                               << "13";
  }
  void amountFilter() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QLocale::setDefault(locale);
    // All four amount fields must behave the same for every row.
    for (QLineEdit* field : {SaleForm->PriceEdit, SaleForm->QtyEdit, SaleForm->edDiscount, CheckParamForm->CashEdit}) {
      field->clear();
      // Keys go one at a time so that '\b' becomes a real Backspace press instead of literal text.
      for (QChar c : typed) {
        if (c == QChar('\b'))
          QTest::keyClick(field, Qt::Key_Backspace);
        else
          QTest::keyClicks(field, QString(c));
      }
      QCOMPARE(field->text(), shown);
    }
    QLineEdit* plain = CheckParamForm->EditDiscount;  // no filter
    plain->clear();
    QTest::keyClicks(plain, "-3");
    // EditDiscount must keep the minus, since a negative discount such as -2.25 is a valid value
    // for it.
    QCOMPARE(plain->text(), QStringLiteral("-3"));
  }

  // OK tests price, quantity and discount in this order; the first that fails keeps the
  // dialog open with its message and the focus.
  void saleSeparatorTest_data() {
    // `message` empty means OK must accept the fields and close the dialog. Otherwise the dialog
    // must show that one message and focus the field named in `focus`.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const QLocale comma(QLocale::Russian, QLocale::Russia);
    // Price and quantity are both malformed here, yet only the price message appears. The check
    // stops at the first field that fails.
    QTest::newRow("price") << QLocale::c() << "1.2.3"
                           << "1.2.3"
                           << "1"
                           << "Некорректное значение стоимости."
                           << "PriceEdit";
    QTest::newRow("quantity") << comma << "1,5"
                              << "1,,0"
                              << "1,1,1"
                              << "Некорректное значение количества."
                              << "QtyEdit";
    // A trailing separator ("1.") passes as a quantity, while ".." fails as a discount.
    QTest::newRow("discount") << QLocale::c() << "1"
                              << "1."
                              << ".."
                              << "Некорректное значение скидки."
                              << "edDiscount";
    QTest::newRow("two points in comma locale") << comma << "1.2.3"
                                                << "1"
                                                << "0"
                                                << "Некорректное значение стоимости."
                                                << "PriceEdit";
    QTest::newRow("point and comma") << QLocale::c() << "1"
                                     << "1.5,"
                                     << "0"
                                     << "Некорректное значение количества."
                                     << "QtyEdit";
    // A point typed under the comma locale is accepted, so "12.50" gives no message.
    QTest::newRow("point in comma locale passes") << comma << "12.50"
                                                  << "1"
                                                  << "0"
                                                  << ""
                                                  << "";
  }
  void saleSeparatorTest() {
    QFETCH(QLocale, locale);
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, discount);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QLocale::setDefault(locale);
    gui::MessageCapture capture;
    bool open_after_ok = false;
    QWidget* focused = nullptr;
    const int result = RunModal(SaleForm, [&] {
      SaleForm->PriceEdit->setText(price);
      SaleForm->QtyEdit->setText(quantity);
      SaleForm->edDiscount->setText(discount);
      SaleForm->OkButton->click();
      // Read right after the click: a dialog still visible means OK refused to close it.
      open_after_ok = SaleForm->isVisible();
      focused = SaleForm->focusWidget();
      // Cancel only when OK left the dialog open; a dialog already closed has nothing to cancel.
      if (open_after_ok) SaleForm->CancelButton->click();
    });
    if (message.isEmpty()) {
      QCOMPARE(result, int(TSaleForm::mrOk));
      QVERIFY(capture.messages.isEmpty());
    } else {
      QVERIFY(open_after_ok);
      QCOMPARE(capture.Texts(), QStringList{message});
      QCOMPARE(capture.messages.front().caption, QStringLiteral("Ошибка"));
      QCOMPARE(capture.messages.front().icon, QMessageBox::Critical);
      // Dereferenced only in the failing branch, where the dialog stayed open with a field in
      // focus.
      QCOMPARE(focused->objectName(), focus);
    }
    SaleForm->edDiscount->setText("0");
  }

  // A field that is empty or no number keeps the dialog open with a Russian message and the
  // focus in that field; what was typed stays, and cbAddSaleEx is not called.
  void addSaleFieldThatIsNoNumber_data() {
    // No locale column, so these rows run under the locale cleanup restored. The rows cover an
    // empty price, an empty discount and a discount that is only a separator.
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("empty price") << ""
                                 << "0"
                                 << "Не указано значение стоимости."
                                 << "PriceEdit";
    QTest::newRow("empty discount") << "2"
                                    << ""
                                    << "Не указано значение скидки."
                                    << "edDiscount";
    QTest::newRow("lone separator discount") << "2"
                                             << "."
                                             << "Некорректное значение скидки."
                                             << "edDiscount";
  }
  void addSaleFieldThatIsNoNumber() {
    QFETCH(QString, price);
    QFETCH(QString, discount);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    gui::MessageCapture capture;
    bool open_after_ok = false;
    QString focused, name_after;
    // The dialog is opened through the main form's add-sale button, so the whole path up to the
    // driver call is covered.
    gui::WhenShown(SaleForm, [&] {
      SaleForm->NameEdit->setText("Кефир");
      SaleForm->PriceEdit->setText(price);
      SaleForm->edDiscount->setText(discount);
      SaleForm->OkButton->click();
      open_after_ok = SaleForm->isVisible();
      // focusWidget can be null; an empty name then fails the comparison instead of crashing.
      focused = SaleForm->focusWidget() ? SaleForm->focusWidget()->objectName() : QString();
      name_after = SaleForm->NameEdit->text();
      if (open_after_ok) SaleForm->CancelButton->click();
    });
    DemoForm->cbAddSaleButton->click();
    QVERIFY(open_after_ok);
    QCOMPARE(capture.Texts(), QStringList{message});
    QCOMPARE(capture.messages.front().caption, QStringLiteral("Ошибка"));
    QCOMPARE(capture.messages.front().icon, QMessageBox::Critical);
    QCOMPARE(focused, focus);
    QCOMPARE(name_after, QStringLiteral("Кефир"));
    // The sales were cleared in cleanup, so zero proves the refused OK never added a sale.
    QCOMPARE(cbGetSalesCount(), 0);
    SaleForm->edDiscount->setText("0");
  }

  // "12.50" and "12,50" typed key by key are 12.50 in every amount field, in both kinds of
  // locale (never 1250).
  void bothSeparatorsTaken_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    const QLocale comma(QLocale::Russian, QLocale::Russia);
    QTest::newRow("point locale, point") << QLocale::c() << "12.50";
    QTest::newRow("point locale, comma") << QLocale::c() << "12,50";
    QTest::newRow("comma locale, point") << comma << "12.50";
    QTest::newRow("comma locale, comma") << comma << "12,50";
  }
  void bothSeparatorsTaken() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QLocale::setDefault(locale);
    gui::MessageCapture capture;
    auto type = [](QLineEdit* field, const QString& text) {
      field->clear();
      QTest::keyClicks(field, text);
    };
    gui::WhenShown(SaleForm, [&] {
      type(SaleForm->PriceEdit, typed);
      type(SaleForm->QtyEdit, typed);
      // "12" becomes "1", so the discount is "1.50" or "1,50", that is 1.5 percent.
      type(SaleForm->edDiscount, QString(typed).replace("12", "1"));  // 1.50 percent
      SaleForm->OkButton->click();
    });
    DemoForm->cbAddSaleButton->click();
    QCOMPARE(capture.Texts(), QStringList{});
    const char* name = nullptr;
    double price = 0, quantity = 0;
    int section = 0;
    // Sale 1 is the first and only one in the buffer; both price and quantity must read 12.5, not
    // 1250.
    QCOMPARE(cbGetSale(1, &name, &price, &quantity, &section), 1);
    QCOMPARE(price, 12.5);
    QCOMPARE(quantity, 12.5);
    gui::WhenShown(CheckParamForm, [&] {
      type(CheckParamForm->CashEdit, typed);
      // Set directly instead of typed, because EditDiscount has no key filter.
      CheckParamForm->EditDiscount->setText(QString(typed).replace("12", "1"));
      CheckParamForm->OkButton->click();
    });
    DemoForm->CheckParamButton->click();
    QCOMPARE(capture.Texts(), QStringList{});
    QCOMPARE(cbGetCash(), 12.5);
    QCOMPARE(cbGetDiscountValue(), 1.5);
    // The purchase's discount as the list shows it.
    gui::WhenShown(ListForm, [] { ListForm->CloseButton->click(); });
    // The list dialog shows the sale; its fifth column holds the discount just set, 1.5.
    DemoForm->GetCheckButton->click();
    QCOMPARE(ListForm->ListView->topLevelItem(0)->text(4), L("1,5%"));
    // The sale dialog still holds this test's discount; reset it for the tests after.
    SaleForm->edDiscount->setText("0");
  }

  // CashInOut's amount: either separator; an empty or unreadable one keeps the dialog open.
  void cashInOutAmount_data() {
    // `kopecks` is the amount times 100: "12.50" gives 1250 and "-12,50" gives -1250. A minus is
    // accepted here because setText does not go through key presses. "30000000" is refused as too
    // large.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("kopecks");
    QTest::newRow("point") << "12.50"
                           << "" << 1250;
    QTest::newRow("comma") << "-12,50"
                           << "" << -1250;
    QTest::newRow("empty") << ""
                           << "Не указано значение суммы." << 0;
    QTest::newRow("letters") << "12р"
                             << "Некорректное значение суммы." << 0;
    QTest::newRow("too large") << "30000000"
                               << "Сумма слишком велика." << 0;
  }
  void cashInOutAmount() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, kopecks);
    gui::MessageCapture capture;
    bool open_after_ok = false;
    // A refused OK leaves the dialog open; RunModal then cancels it, so the result is only checked
    // in the success branch.
    const int result = RunModal(CashInOutForm, [&] {
      CashInOutForm->AmountEdit->setText(typed);
      CashInOutForm->OkButton->click();
      open_after_ok = CashInOutForm->isVisible();
    });
    if (message.isEmpty()) {
      QCOMPARE(result, int(TCashInOutForm::mrOk));
      // Read after the dialog closed, so the converted amount survives closing.
      QCOMPARE(CashInOutForm->Kopecks(), kopecks);
      QVERIFY(capture.messages.isEmpty());
    } else {
      QVERIFY(open_after_ok);
      QCOMPARE(capture.Texts(), QStringList{message});
    }
  }

  // Only the name and the discount are typed. Price, quantity and section keep the defaults
  // refilled on activation ("25,50", "1,000", 1), which arrive as 25.5, 1.0 and 1.
  void addSaleInCommaLocale() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    gui::MessageCapture capture;
    gui::WhenShown(SaleForm, [] {
      SaleForm->NameEdit->setText("Чай");
      SaleForm->edDiscount->setText("1,5");
      SaleForm->OkButton->click();
    });
    DemoForm->cbAddSaleButton->click();
    QVERIFY(capture.messages.isEmpty());
    const char* name = nullptr;
    double price = 0, quantity = 0;
    int section = 0;
    QCOMPARE(cbGetSale(1, &name, &price, &quantity, &section), 1);
    // The driver returns the name in its own encoding; FromDriver turns it back into a QString.
    QCOMPARE(demo::FromDriver(name), QStringLiteral("Чай"));
    QCOMPARE(price, 25.5);
    QCOMPARE(quantity, 1.0);
    QCOMPARE(section, 1);
  }

  void checkParamsActivateReloads_data() { AddLocales(); }
  // The driver's state is set before opening, so every field read below comes from the reload on
  // activation. Credit mode 1 ticks the box and disables CashEdit. With return mode 0 the sale
  // button is checked.
  void checkParamsActivateReloads() {
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    cbSetCash(12.5);
    cbSetCreditMode(1);
    cbSetDiscountValue(-2.25);
    int caption_gap = -1, spacing = 0;
    RunModal(CheckParamForm, [&] {
      gui::Screenshot(CheckParamForm, "dialog_check_params");
      // The caption's text ends right before its field, not a column's width away from it.
      auto* fields = CheckParamForm->findChild<QFormLayout*>();
      auto* caption = fields ? qobject_cast<QLabel*>(fields->labelForField(CheckParamForm->CashEdit)) : nullptr;
      if (caption) {
        const QRect box = caption->geometry();
        // A right-aligned caption's text ends at its box's right edge. Otherwise the text ends at
        // its left edge plus the text's advance.
        const int text_end = (caption->alignment() & Qt::AlignRight)
                                 ? box.right()
                                 : box.left() + caption->fontMetrics().horizontalAdvance(caption->text());
        caption_gap = CheckParamForm->CashEdit->geometry().left() - text_end;
        spacing = fields->horizontalSpacing();
      }
      CheckParamForm->CancelButton->click();
    });
    QVERIFY(caption_gap >= 0);
    // The gap may exceed the layout's spacing by at most 2 px. A wider gap would mean the caption
    // sits a column's width away from its field.
    QVERIFY2(caption_gap <= spacing + 2, qPrintable(QStringLiteral("gap %1 px").arg(caption_gap)));
    QCOMPARE(CheckParamForm->CashEdit->text(), L("12,50"));
    QVERIFY(CheckParamForm->SaleRadioButton->isChecked());
    QVERIFY(CheckParamForm->CreditCheckBox->isChecked());
    QVERIFY(!CheckParamForm->CashEdit->isEnabled());
    QCOMPARE(CheckParamForm->EditDiscount->text(), L("-2,25"));
    QCOMPARE(CheckParamForm->CashEdit->maxLength(), 12);

    // With return mode 1 the credit box reloads cleared and CashEdit enabled, although credit mode
    // was still 1 when the dialog last opened.
    cbSetReturnMode(1);
    RunModal(CheckParamForm, [] { CheckParamForm->CancelButton->click(); });
    QVERIFY(!CheckParamForm->SaleRadioButton->isChecked());
    QVERIFY(!CheckParamForm->CreditCheckBox->isChecked());
    QVERIFY(CheckParamForm->CashEdit->isEnabled());
  }

  // In sale mode the credit box toggles and disables CashEdit while ticked. In return mode a tick
  // is cleared at once and CashEdit stays enabled.
  void creditCheckBoxRule_data() {
    QTest::addColumn<bool>("returnChosen");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("cashEnabled");
    QTest::newRow("sale, ticked") << false << 1 << true << false;
    QTest::newRow("sale, ticked and cleared") << false << 2 << false << true;
    QTest::newRow("return, ticked and at once cleared") << true << 1 << false << true;
  }
  void creditCheckBoxRule() {
    QFETCH(bool, returnChosen);
    QFETCH(int, clicks);
    QFETCH(bool, ticked);
    QFETCH(bool, cashEnabled);
    RunModal(CheckParamForm, [&] {
      (returnChosen ? CheckParamForm->ReturnRadioButton : CheckParamForm->SaleRadioButton)->click();
      // cleanup set credit mode 0, so the box must open cleared whichever mode was clicked.
      QVERIFY(!CheckParamForm->CreditCheckBox->isChecked());
      for (int i = 0; i < clicks; ++i) CheckParamForm->CreditCheckBox->click();
      QCOMPARE(CheckParamForm->CreditCheckBox->isChecked(), ticked);
      QCOMPARE(CheckParamForm->CashEdit->isEnabled(), cashEnabled);
      CheckParamForm->CancelButton->click();
    });
  }

  // Return chosen after the credit box was ticked: the return mode goes first, the credit mode
  // replaces it.
  void checkParamsOkOrder() {
    gui::MessageCapture capture;
    const int result = RunModal(CheckParamForm, [] {
      CheckParamForm->SaleRadioButton->click();
      // setChecked rather than click: the box is ticked while sale is chosen, then return is
      // clicked after it.
      CheckParamForm->CreditCheckBox->setChecked(true);
      CheckParamForm->ReturnRadioButton->click();
      CheckParamForm->EditDiscount->setText("3");
      CheckParamForm->OkButton->click();
    });
    QCOMPARE(result, int(TCheckParamForm::mrOk));
    QVERIFY(capture.messages.isEmpty());
    // Credit mode 1 and return mode 0: the credit mode replaced the return mode.
    QCOMPARE(cbGetCreditMode(), 1);
    QCOMPARE(cbGetReturnMode(), 0);
    QCOMPARE(cbGetDiscountValue(), 3.0);
  }

  // OK's failures: which box, whether the dialog stays open, what reached the driver before.
  void checkParamsOkFailures_data() {
    // `cashAfter` and `returnAfter` show what OK had sent to the driver before it failed. With two
    // separators nothing was sent. With empty cash the return mode was already sent. With an empty
    // discount, or a discount of 150, the cash was also sent (7 and 8).
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("box");
    QTest::addColumn<double>("cashAfter");
    QTest::addColumn<int>("returnAfter");
    QTest::newRow("two separators") << L("1,2,3") << "0"
                                    << "Некорректное значение оплачиваемых наличных." << 0.0 << 0;
    QTest::newRow("empty cash") << ""
                                << "0"
                                << "Не указано значение оплачиваемых наличных." << 0.0 << 1;
    QTest::newRow("empty discount") << "7"
                                    << ""
                                    << "Не указано значение скидки." << 7.0 << 1;
    QTest::newRow("discount 150") << "8"
                                  << "150"
                                  << "Недопустимое значение скидки/надбавки" << 8.0 << 1;
  }
  void checkParamsOkFailures() {
    QFETCH(QString, cash);
    QFETCH(QString, discount);
    QFETCH(QString, box);
    QFETCH(double, cashAfter);
    QFETCH(int, returnAfter);
    gui::MessageCapture capture;
    bool open_after_ok = false;
    RunModal(CheckParamForm, [&] {
      CheckParamForm->ReturnRadioButton->click();
      CheckParamForm->CashEdit->setText(cash);
      CheckParamForm->EditDiscount->setText(discount);
      CheckParamForm->OkButton->click();
      open_after_ok = CheckParamForm->isVisible();
      // Clicked without checking visibility; every row expects OK to leave the dialog open.
      CheckParamForm->CancelButton->click();
    });
    QVERIFY(open_after_ok);
    QCOMPARE(capture.Texts(), QStringList{box});
    QCOMPARE(cbGetCash(), cashAfter);
    QCOMPARE(cbGetReturnMode(), returnAfter);
  }

  // CheckPrintEx's own dialog: 1 copy each time it opens, −1 … 9, Cancel prints nothing.
  void copiesDialog() {
    // The spin box spans -1 to 9, and -1 has its own explanation, which says nothing is printed.
    QCOMPARE(CopiesForm->CopiesEdit->minimum(), -1);
    QCOMPARE(CopiesForm->CopiesEdit->maximum(), 9);
    QVERIFY(CopiesForm->CopiesEdit->findChild<QLineEdit*>());
    QVERIFY(TCopiesForm::Explain(-1) != TCopiesForm::Explain(0));
    QVERIFY(TCopiesForm::Explain(-1).contains(QStringLiteral("ничего не печатается")));
    // One sale in the buffer gives the print something to send; the tape is saved to prove nothing
    // reached it.
    cbAddSaleEx(demo::ToDriver("Чай").constData(), 10, 1, 1, 0);
    const QString tape_before = gui::Register().Tape();
    // 50 is beyond the maximum, so the spin box holds 9 and the explanation is that of 9.
    for (int value : {-1, 0, 9, 50}) {
      int shown = -100, label_height = 0, text_height = -1;
      QString explained;
      RunModal(CopiesForm, [&] {
        shown = CopiesForm->CopiesEdit->value();
        CopiesForm->CopiesEdit->setValue(value);
        explained = CopiesForm->ExplainLabel->text();
        // The explanation takes the height of its text: no empty band above the buttons.
        CopiesForm->layout()->activate();
        label_height = CopiesForm->ExplainLabel->height();
        text_height = CopiesForm->ExplainLabel->heightForWidth(CopiesForm->ExplainLabel->width());
        CopiesForm->CancelButton->click();
      });
      // Every opening starts at 1 copy, whatever value was set the time before.
      QCOMPARE(shown, 1);
      QCOMPARE(explained, TCopiesForm::Explain(std::min(value, 9)));
      QCOMPARE(label_height, text_height);
    }
    gui::MessageCapture capture;
    gui::WhenShown(CopiesForm, [] {
      CopiesForm->CopiesEdit->setValue(3);
      CopiesForm->CancelButton->click();
    });
    // Cancelling the copies dialog must leave the sale count at 1 and the tape unchanged.
    DemoForm->btnCheckPrintEx->click();
    QVERIFY(capture.messages.isEmpty());
    QCOMPARE(cbGetSalesCount(), 1);  // nothing transferred: the buffer is as it was
    QCOMPARE(gui::Register().Tape(), tape_before);
  }

  // Delete and the other editing keys work in amount fields.
  void amountFieldEditingKeys() {
    QLineEdit* field = SaleForm->PriceEdit;
    field->setText("123");
    // With the cursor at 0, Delete removes "1" and leaves "23". End, Left and Backspace then
    // remove "2", leaving "3". Ctrl+A selects all, so the last Delete empties the field.
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QStringLiteral("23"));
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QString());
  }

  void lineDialog() {
    // Set before opening so the check inside proves the dialog clears its edit on each activation.
    LineEditForm->Edit->setText("old");
    const int result = RunModal(LineEditForm, [] {
      QVERIFY(LineEditForm->Edit->text().isEmpty());
      gui::Screenshot(LineEditForm, "dialog_line");
      QTest::keyClick(LineEditForm, Qt::Key_Escape);  // no cancel button: Esc does nothing
      QVERIFY(LineEditForm->isVisible());
      // close() ends the modal loop with mrCancel, which is the only way out since Esc is ignored.
      LineEditForm->close();
    });
    QCOMPARE(result, int(TLineEditForm::mrCancel));
    // The dialog keeps a fixed size of 320 by 69 pixels.
    QCOMPARE(LineEditForm->size(), QSize(320, 69));
  }

  // "5000" ends as 500: the spin box refuses the last digit because 5000 lies beyond its maximum,
  // while "1220" is accepted whole.
  void numberDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("within") << "12" << 12;
    QTest::newRow("a digit beyond the range refused") << "5000" << 500;
    QTest::newRow("at most four digits") << "1220" << 1220;
  }
  void numberDialog() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    const int result = RunModal(NumEditForm, [&] {
      QLineEdit* edit = NumEditForm->SpinEdit->findChild<QLineEdit*>();
      // Selecting all first makes the typed digits replace the current value instead of joining
      // it.
      edit->selectAll();
      QTest::keyClicks(edit, typed);
      // Commits the typed text to the value before OK, so value() reflects what was typed.
      NumEditForm->SpinEdit->interpretText();
      gui::Screenshot(NumEditForm, "dialog_number");
      NumEditForm->OkButton->click();
    });
    QCOMPARE(result, int(TNumEditForm::mrOk));
    QCOMPARE(NumEditForm->SpinEdit->value(), value);
    QCOMPARE(NumEditForm->SpinEdit->minimum(), 1);
  }

  // The six report kinds appear in this order, the first is preselected, and the password field
  // hides its text.
  void xReportDialog() {
    const QStringList kinds{"Итоговый", "Полный", "По отделам", "По кассирам", "Почасовой", "По товарам"};
    QStringList items;
    for (int i = 0; i < frmReportX->cbReportType->count(); ++i) items << frmReportX->cbReportType->itemText(i);
    QCOMPARE(items, kinds);
    QCOMPARE(frmReportX->cbReportType->currentIndex(), 0);
    QCOMPARE(frmReportX->edPassword->echoMode(), QLineEdit::Password);
    const int result = RunModal(frmReportX, [] {
      gui::Screenshot(frmReportX, "dialog_report_x");
      frmReportX->edPassword->setText("wrong");
      frmReportX->btnCancel->click();
    });
    QCOMPARE(result, int(TfrmReportX::mrCancel));
    // The next opening does not offer the password typed before.
    QString password = "?";
    RunModal(frmReportX, [&] {
      password = frmReportX->edPassword->text();
      frmReportX->btnCancel->click();
    });
    QCOMPARE(password, QString());
  }
};

// Returns a new test object created with new; whoever calls it owns the object.
QObject* NewDialogsTest() { return new DialogsTest; }

#include "dialogs_test.moc"
