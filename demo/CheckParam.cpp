#include "CheckParam.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "DemoText.h"
#include "MessageSink.h"
#include "VellNordaHeader.h"

TCheckParamForm* CheckParamForm = nullptr;

namespace {

constexpr int kClientWidth = 250;
constexpr int kClientHeight = 163;
constexpr int kMargin = 8;
constexpr int kFieldWidth = 88;

// Choosing a button clears its sibling; clearing the chosen one leaves neither chosen, which
// the exclusive group alone would refuse.
void SetChosen(QRadioButton* button, bool chosen) {
  if (chosen) {
    button->setChecked(true);
    return;
  }
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

}  // namespace

TCheckParamForm::TCheckParamForm() : TForm(demo::Border::FixedNoIcons, kClientWidth, kClientHeight) {
  // The fields start after the longer caption; the dialog widens when the captions need it.
  const QString cash_caption = QStringLiteral("Оплачиваемые наличные");
  const QString discount_caption = QStringLiteral("Скидка/Надбавка");
  const int field_x = kMargin + std::max(fontMetrics().horizontalAdvance(cash_caption),
                                         fontMetrics().horizontalAdvance(discount_caption)) + 6;
  const int width = std::max(kClientWidth, field_x + kFieldWidth + kMargin);
  setFixedSize(width, kClientHeight);
  setObjectName("CheckParamForm");
  setWindowTitle(QStringLiteral("Параметры чека"));
  TypeGroupBox = new QGroupBox(QStringLiteral(" Вид чека "), this);
  TypeGroupBox->setGeometry(kMargin, 4, width - 2 * kMargin, 44);
  SaleRadioButton = new QRadioButton(QStringLiteral("Продажа"), TypeGroupBox);
  SaleRadioButton->setObjectName("SaleRadioButton");
  SaleRadioButton->setGeometry(12, 20, 100, 18);
  SaleRadioButton->setChecked(true);
  ReturnRadioButton = new QRadioButton(QStringLiteral("Возврат"), TypeGroupBox);
  ReturnRadioButton->setObjectName("ReturnRadioButton");
  ReturnRadioButton->setGeometry((width - 2 * kMargin) / 2, 20, 100, 18);
  connect(SaleRadioButton, &QRadioButton::clicked, this, [this] { SaleRadioButtonClick(); });
  connect(ReturnRadioButton, &QRadioButton::clicked, this, [this] { SaleRadioButtonClick(); });

  (new QLabel(cash_caption, this))->setGeometry(kMargin, 56, field_x - kMargin - 2, 16);
  CashEdit = new QLineEdit(this);
  CashEdit->setObjectName("CashEdit");
  CashEdit->setMaxLength(12);
  CashEdit->setGeometry(field_x, 53, kFieldWidth, 22);
  demo::InstallAmountFilter(CashEdit);  // CashEditKeyPress

  CreditCheckBox = new QCheckBox(QStringLiteral("Безналичный расчет"), this);
  CreditCheckBox->setObjectName("CreditCheckBox");
  CreditCheckBox->setGeometry(kMargin, 80, width - 2 * kMargin, 18);
  // Runs also when the box changes by program, as the original's OnClick does.
  connect(CreditCheckBox, &QCheckBox::stateChanged, this, [this] { CreditCheckBoxClick(); });

  (new QLabel(discount_caption, this))->setGeometry(kMargin, 106, field_x - kMargin - 2, 16);
  EditDiscount = new QLineEdit(this);
  EditDiscount->setObjectName("EditDiscount");
  EditDiscount->setGeometry(field_x, 103, kFieldWidth - 14, 22);
  (new QLabel(QStringLiteral("%"), this))->setGeometry(field_x + kFieldWidth - 11, 106, 12, 16);

  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setObjectName("OkButton");
  OkButton->setGeometry(width / 2 - 81, 132, 75, 25);
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(width / 2 + 6, 132, 75, 25);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
  NoDefaultButtons();
}

void TCheckParamForm::FormActivate() {
  CashEdit->setText(demo::FloatToFixed(cbGetCash(), 2));
  SetChosen(SaleRadioButton, cbGetReturnMode() == 0);
  CreditCheckBox->setChecked(cbGetCreditMode() == 1);
  EditDiscount->setText(demo::FloatToStr(cbGetDiscountValue()));
}

void TCheckParamForm::CreditCheckBoxClick() {
  if (ReturnRadioButton->isChecked()) CreditCheckBox->setChecked(false);
  CashEdit->setEnabled(!CreditCheckBox->isChecked());
}

void TCheckParamForm::OkButtonClick() {
  try {
    if (!demo::PassesSeparatorTest(CashEdit->text())) {
      demo::ShowErrorBox(QStringLiteral("Ошибка"), QStringLiteral("Некорректное значение оплачиваемых наличных."));
      CashEdit->setFocus();
      return;
    }
    cbSetReturnMode(SaleRadioButton->isChecked() ? 0 : 1);
    cbSetCreditMode(CreditCheckBox->isChecked() ? 1 : 0);
    if (cbSetCash(demo::StrToFloat(CashEdit->text())) != 1) {
      demo::ShowMessage(demo::FromDriver(GetErrorMsg()));
      return;
    }
    if (cbSetDiscountValue(demo::StrToFloat(EditDiscount->text())) != 1) {
      demo::ShowMessage(demo::FromDriver(GetErrorMsg()));
      return;
    }
    done(mrOk);
  } catch (const demo::ConversionError& e) {
    demo::ShowConversionError(e.message);
  }
}
