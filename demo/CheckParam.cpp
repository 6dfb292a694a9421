#include "demo/CheckParam.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "demo/DemoText.h"
#include "demo/MessageSink.h"
#include "demo/VellNordaHeader.h"

TCheckParamForm* CheckParamForm = nullptr;

namespace {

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

TCheckParamForm::TCheckParamForm() : TForm(demo::Border::FixedNoIcons, 250, 163) {
  setObjectName("CheckParamForm");
  setWindowTitle(QStringLiteral("Параметры чека"));
  TypeGroupBox = new QGroupBox(QStringLiteral(" Вид чека "), this);
  TypeGroupBox->setGeometry(8, 4, 234, 44);
  SaleRadioButton = new QRadioButton(QStringLiteral("Продажа"), TypeGroupBox);
  SaleRadioButton->setObjectName("SaleRadioButton");
  SaleRadioButton->setGeometry(12, 20, 100, 18);
  SaleRadioButton->setChecked(true);
  ReturnRadioButton = new QRadioButton(QStringLiteral("Возврат"), TypeGroupBox);
  ReturnRadioButton->setObjectName("ReturnRadioButton");
  ReturnRadioButton->setGeometry(124, 20, 100, 18);
  connect(SaleRadioButton, &QRadioButton::clicked, this, [this] { SaleRadioButtonClick(); });
  connect(ReturnRadioButton, &QRadioButton::clicked, this, [this] { SaleRadioButtonClick(); });

  (new QLabel(QStringLiteral("Оплачиваемые наличные"), this))->setGeometry(8, 56, 144, 16);
  CashEdit = new QLineEdit(this);
  CashEdit->setObjectName("CashEdit");
  CashEdit->setMaxLength(12);
  CashEdit->setGeometry(154, 53, 88, 22);
  demo::InstallAmountFilter(CashEdit);  // CashEditKeyPress

  CreditCheckBox = new QCheckBox(QStringLiteral("Безналичный расчет"), this);
  CreditCheckBox->setObjectName("CreditCheckBox");
  CreditCheckBox->setGeometry(8, 80, 234, 18);
  // Runs also when the box changes by program, as the original's OnClick does.
  connect(CreditCheckBox, &QCheckBox::stateChanged, this, [this] { CreditCheckBoxClick(); });

  (new QLabel(QStringLiteral("Скидка/Надбавка"), this))->setGeometry(8, 106, 144, 16);
  EditDiscount = new QLineEdit(this);
  EditDiscount->setObjectName("EditDiscount");
  EditDiscount->setGeometry(154, 103, 74, 22);
  (new QLabel(QStringLiteral("%"), this))->setGeometry(231, 106, 12, 16);

  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setObjectName("OkButton");
  OkButton->setGeometry(44, 132, 75, 25);
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(131, 132, 75, 25);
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
