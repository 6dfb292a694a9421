#include "CheckParam.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "DemoText.h"
#include "MessageSink.h"
#include "VellNordaHeader.h"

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

TCheckParamForm::TCheckParamForm() : TForm(demo::Border::FixedNoIcons, 1, 1) {
  setObjectName("CheckParamForm");
  setWindowTitle(QStringLiteral("Параметры чека"));
  TypeGroupBox = new QGroupBox(QStringLiteral(" Вид чека "), this);
  SaleRadioButton = new QRadioButton(QStringLiteral("Продажа"), TypeGroupBox);
  SaleRadioButton->setObjectName("SaleRadioButton");
  SaleRadioButton->setChecked(true);
  ReturnRadioButton = new QRadioButton(QStringLiteral("Возврат"), TypeGroupBox);
  ReturnRadioButton->setObjectName("ReturnRadioButton");
  auto* kinds = new QHBoxLayout(TypeGroupBox);
  kinds->addWidget(SaleRadioButton);
  kinds->addWidget(ReturnRadioButton);
  connect(SaleRadioButton, &QRadioButton::clicked, this, [this] { SaleRadioButtonClick(); });
  connect(ReturnRadioButton, &QRadioButton::clicked, this, [this] { SaleRadioButtonClick(); });

  CashEdit = new QLineEdit(this);
  CashEdit->setObjectName("CashEdit");
  CashEdit->setMaxLength(12);
  demo::InstallAmountFilter(CashEdit);  // CashEditKeyPress

  CreditCheckBox = new QCheckBox(QStringLiteral("Безналичный расчет"), this);
  CreditCheckBox->setObjectName("CreditCheckBox");
  // Runs also when the box changes by program, as the original's OnClick does.
  connect(CreditCheckBox, &QCheckBox::stateChanged, this, [this] { CreditCheckBoxClick(); });

  EditDiscount = new QLineEdit(this);
  EditDiscount->setObjectName("EditDiscount");
  auto* discount = new QHBoxLayout;
  discount->addWidget(EditDiscount);
  discount->addWidget(new QLabel(QStringLiteral("%"), this));

  // Each caption right against its field, whatever the font makes of the captions' widths.
  auto* fields = new QFormLayout;
  fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  fields->addRow(QStringLiteral("Оплачиваемые наличные"), CashEdit);
  fields->addRow(CreditCheckBox);
  fields->addRow(QStringLiteral("Скидка/Надбавка"), discount);

  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setObjectName("OkButton");
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  CancelButton->setObjectName("CancelButton");
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TypeGroupBox);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  NoDefaultButtons();
  FixToLayout();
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
