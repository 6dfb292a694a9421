// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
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
#include "Main.h"

// Starts as null; nothing in this file assigns it.
TCheckParamForm* CheckParamForm = nullptr;

namespace {

// Choosing a button clears its sibling; clearing the chosen one leaves neither chosen, which
// the exclusive group alone would refuse.
void SetChosen(QRadioButton* button, bool chosen) {
  if (chosen) {
    button->setChecked(true);
    return;
  }
  // Exclusivity is turned back on afterwards, so later clicks still switch between the two
  // buttons.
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
  // Both buttons call SaleRadioButtonClick, whose body in the header is empty, so a click changes
  // only the buttons themselves.
  connect(SaleRadioButton, &QRadioButton::clicked, this, [this] { SaleRadioButtonClick(); });
  connect(ReturnRadioButton, &QRadioButton::clicked, this, [this] { SaleRadioButtonClick(); });

  CashEdit = new QLineEdit(this);
  CashEdit->setObjectName("CashEdit");
  // Together with the amount filter, this limits the field to at most 12 digits and separators.
  CashEdit->setMaxLength(12);
  demo::InstallAmountFilter(CashEdit);  // CashEditKeyPress
  CashEdit->setAlignment(Qt::AlignRight);

  CreditCheckBox = new QCheckBox(QStringLiteral("Безналичный расчет"), this);
  CreditCheckBox->setObjectName("CreditCheckBox");
  // Runs also when the box changes by program, as the original's OnClick does.
  connect(CreditCheckBox, &QCheckBox::stateChanged, this, [this] { CreditCheckBoxClick(); });

  EditDiscount = new QLineEdit(this);
  EditDiscount->setObjectName("EditDiscount");
  EditDiscount->setAlignment(Qt::AlignRight);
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
  // Cancel closes without calling ApplyCheckParams, so the driver's check parameters stay as they
  // were.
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

// Reloads the stored parameters on each activation, so anything typed before a Cancel is gone the
// next time the form appears.
void TCheckParamForm::FormActivate() {
  const demo::core::CheckParams p = demo::DemoActions().ReadCheckParams();
  CashEdit->setText(demo::FloatToFixed(p.cash, 2));
  SetChosen(SaleRadioButton, p.sale);
  // Comes after the kind is set because the stateChanged handler reads ReturnRadioButton. Setting
  // the box first would judge the loaded credit flag against the previous choice.
  CreditCheckBox->setChecked(p.credit);
  EditDiscount->setText(demo::FloatToStr(p.discount));
}

void TCheckParamForm::CreditCheckBoxClick() {
  // Unchecking here emits stateChanged again and re-enters this method once. The second run finds
  // the box clear and changes nothing more. Cash is editable only without credit.
  if (ReturnRadioButton->isChecked()) CreditCheckBox->setChecked(false);
  CashEdit->setEnabled(!CreditCheckBox->isChecked());
}

// The field texts go to ApplyCheckParams unparsed. The form closes with mrOk only when they are
// accepted; otherwise focus_cash picks the field that gets the focus, CashEdit or EditDiscount.
void TCheckParamForm::OkButtonClick() {
  bool focus_cash = false;
  if (demo::DemoActions().ApplyCheckParams(SaleRadioButton->isChecked(), CreditCheckBox->isChecked(),
                                           demo::ToCore(CashEdit->text()), demo::ToCore(EditDiscount->text()),
                                           &focus_cash)) {
    done(mrOk);
    return;
  }
  (focus_cash ? CashEdit : EditDiscount)->setFocus();
}
