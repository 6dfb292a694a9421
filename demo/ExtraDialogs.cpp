// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "ExtraDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "DemoText.h"
#include "MessageSink.h"
#include "core/Actions.h"
#include "core/Numbers.h"
#include "core/Texts.h"

// The single instances the main window's handlers open. CreateForms creates them and DestroyForms
// deletes them, so they are null before the one and after the other.
TCopiesForm* CopiesForm = nullptr;
TCashInOutForm* CashInOutForm = nullptr;

namespace {

constexpr int kExplainWidth = 300;  // the width the explanations wrap at

// Builds a centred Ok/Cancel row and hands both buttons back through the out-parameters. Ok ends
// the dialog with mrOk and Cancel with mrCancel, so ShowModal returns which one was pressed. A
// form that must check its input before closing disconnects Ok afterwards, as TCashInOutForm does.
QHBoxLayout* OkCancelRow(demo::TForm* form, QPushButton** ok, QPushButton** cancel) {
  *ok = new QPushButton(QStringLiteral("Ok"), form);
  (*ok)->setObjectName("OkButton");
  *cancel = new QPushButton(QStringLiteral("Отмена"), form);
  (*cancel)->setObjectName("CancelButton");
  QObject::connect(*ok, &QPushButton::clicked, form, [form] { form->done(demo::TForm::mrOk); });
  QObject::connect(*cancel, &QPushButton::clicked, form, [form] { form->done(demo::TForm::mrCancel); });
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(*ok);
  row->addWidget(*cancel);
  row->addStretch();
  return row;
}

// The fixed width makes a long text wrap onto more lines, growing the label's height instead of
// the dialog's width.
QLabel* WrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFixedWidth(kExplainWidth);
  return label;
}

}  // namespace

// The 1 x 1 client size is only a start: FixToLayout at the end of the constructor lets the layout
// set the real size.
TCopiesForm::TCopiesForm() : TForm(demo::Border::FixedCloseBox, 1, 1) {
  setObjectName("CopiesForm");
  setWindowTitle(QStringLiteral("CheckPrintEx: печать чека с копиями"));
  CopiesEdit = new QSpinBox(this);
  CopiesEdit->setObjectName("CopiesEdit");
  // The spin box itself refuses anything outside −1 … 9, so Explain and CheckPrintEx only ever see
  // those values.
  CopiesEdit->setRange(kTransferOnly, kMaxCopies);
  CopiesEdit->setValue(kDefaultCopies);
  ExplainLabel = WrappedLabel(QString(), this);
  ExplainLabel->setObjectName("ExplainLabel");
  // As tall as its text: the dialog follows the explanation (the fixed-size layout below) instead of
  // keeping room for the longest one, which left an empty band above the buttons.
  ExplainLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The value was already set above, before this connection existed, so no signal reached the
  // label then; the next line writes the explanation for the starting value by hand.
  connect(CopiesEdit, &QSpinBox::valueChanged, this, [this](int v) { ExplainLabel->setText(Explain(v)); });
  ExplainLabel->setText(Explain(kDefaultCopies));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Число копий после чека:"), CopiesEdit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(
      WrappedLabel(QStringLiteral("−1 — только передать чек в ККМ, без печати; 0 — чек без копий."), this));
  layout->addWidget(ExplainLabel);
  // The buttons must exist before NoDefaultButtons, which only clears the buttons it finds among
  // the children.
  layout->addLayout(OkCancelRow(this, &OkButton, &CancelButton));
  NoDefaultButtons();
  FixToLayout();
}

// Converts the core's text for the number into a QString; it is called once at construction and
// again on each change of the spin box.
QString TCopiesForm::Explain(int copies) { return demo::FromCore(demo::core::text::ExplainCopies(copies)); }

// Each showing starts again from one copy, whatever was chosen last time, with the focus in the
// spin box.
void TCopiesForm::FormActivate() {
  CopiesEdit->setValue(kDefaultCopies);
  CopiesEdit->setFocus();
}

TCashInOutForm::TCashInOutForm() : TForm(demo::Border::FixedCloseBox, 1, 1) {
  setObjectName("CashInOutForm");
  setWindowTitle(QStringLiteral("CashInOut: внесение и выплата"));
  InfoLabel = WrappedLabel(QStringLiteral("Сумма внесения в кассу, руб. Для выплаты из кассы введите сумму со "
                                          "знаком минус, например -100."),
                           this);
  InfoLabel->setObjectName("InfoLabel");
  AmountEdit = new QLineEdit(this);
  AmountEdit->setObjectName("AmountEdit");
  AmountEdit->setAlignment(Qt::AlignRight);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(InfoLabel);
  layout->addWidget(AmountEdit);
  layout->addLayout(OkCancelRow(this, &OkButton, &CancelButton));
  // OkCancelRow tied Ok straight to done(mrOk) with this form as receiver. Dropping that
  // connection and calling OkButtonClick instead lets a bad amount keep the dialog open.
  OkButton->disconnect(this);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  NoDefaultButtons();
  FixToLayout();
}

// AmountProblem parses the text into roubles or returns a message, and ToKopecks then converts to
// whole kopecks; a failed conversion becomes the too-large message. Only an empty problem closes
// with mrOk, leaving kopecks_ for Kopecks(). Otherwise an error box is shown and the focus goes
// back to the edit.
void TCashInOutForm::OkButtonClick() {
  double roubles = 0;
  std::string problem =
      demo::core::AmountProblem(demo::core::Field::kCashInOut, demo::ToCore(AmountEdit->text()), &roubles);
  if (problem.empty() && !demo::core::ToKopecks(roubles, &kopecks_)) problem = demo::core::text::kAmountTooLarge;
  if (!problem.empty()) {
    demo::ShowErrorBox(QString::fromUtf8(demo::core::text::kErrorCaption), demo::FromCore(problem));
    AmountEdit->setFocus();
    return;
  }
  done(mrOk);
}

// The field is emptied each time the dialog is shown, so the last amount is not offered again.
void TCashInOutForm::FormActivate() {
  AmountEdit->clear();
  AmountEdit->setFocus();
}
