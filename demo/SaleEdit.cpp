// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "SaleEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "DemoText.h"
#include "MessageSink.h"
#include "core/Actions.h"
#include "core/Texts.h"

TSaleForm* SaleForm = nullptr;

namespace {

// These are the minimum client size and the column grid. Columns widen, and the form with them,
// only when a caption needs more room.
constexpr int kClientWidth = 419;
constexpr int kClientHeight = 141;
constexpr int kMargin = 8;
constexpr int kColumnWidth = 94;
constexpr int kColumnGap = 9;

QLabel* CentredLabel(const QString& text, QWidget* parent, const QRect& where) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(where);
  return label;
}

}  // namespace

TSaleForm::TSaleForm() : TForm(demo::Border::FixedNoIcons, kClientWidth, kClientHeight) {
  setObjectName("SaleForm");
  setWindowTitle(QStringLiteral("Параметры покупки"));
  // Four columns, each as wide as the original's or as its caption, whichever is wider.
  const QString captions[] = {QStringLiteral("Стоимость"), QStringLiteral("Количество"), QStringLiteral("Номер отдела"),
                              QStringLiteral("Скидка/Надбавка")};
  int column_width = kColumnWidth;
  // Example: if "Скидка/Надбавка" measures 110 px, each column becomes 114 px and the width
  // becomes max(419, 16 + 456 + 27) = 499. With 94 px columns the sum is exactly 419.
  for (const QString& c : captions) column_width = std::max(column_width, fontMetrics().horizontalAdvance(c) + 4);
  const int width = std::max(kClientWidth, 2 * kMargin + 4 * column_width + 3 * kColumnGap);
  setFixedSize(width, kClientHeight);
  int columns[4];
  // With 94 px columns, the left edges fall at 8, 111, 214 and 317.
  for (int i = 0; i < 4; ++i) columns[i] = kMargin + i * (column_width + kColumnGap);
  // This local shadows the namespace constant, so every field and caption below uses the widened
  // width.
  const int kColumnWidth = column_width;

  CentredLabel(QStringLiteral("Наименование товара"), this, {kMargin, 4, width - 2 * kMargin, 16});
  NameEdit = new QLineEdit(QStringLiteral("Новый товар"), this);
  NameEdit->setObjectName("NameEdit");
  NameEdit->setMaxLength(100);
  NameEdit->setGeometry(kMargin, 22, width - 2 * kMargin, 22);
  for (int i = 0; i < 4; ++i) CentredLabel(captions[i], this, {columns[i], 52, kColumnWidth, 16});

  PriceEdit = new QLineEdit(this);
  PriceEdit->setObjectName("PriceEdit");
  PriceEdit->setGeometry(columns[0], 70, kColumnWidth, 22);
  QtyEdit = new QLineEdit(this);
  QtyEdit->setObjectName("QtyEdit");
  QtyEdit->setGeometry(columns[1], 70, kColumnWidth, 22);
  SectionEdit = new QSpinBox(this);
  SectionEdit->setObjectName("SectionEdit");
  // The department runs from 0 to 15 and starts at 1.
  SectionEdit->setRange(0, 15);
  SectionEdit->setValue(1);
  SectionEdit->setGeometry(columns[2], 70, kColumnWidth, 22);
  edDiscount = new QLineEdit(QStringLiteral("0"), this);
  edDiscount->setObjectName("edDiscount");
  edDiscount->setGeometry(columns[3], 70, kColumnWidth, 22);
  // PriceEditKeyPress, shared by the three amount fields.
  for (QLineEdit* e : {PriceEdit, QtyEdit, edDiscount}) {
    // The price, quantity and discount fields share one key filter.
    demo::InstallAmountFilter(e);
    e->setAlignment(Qt::AlignRight);  // numbers line up at their last digit
  }

  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setObjectName("OkButton");
  // The buttons are centred as a pair: OK ends 10 px left of the middle and Cancel starts 10 px
  // right of it. At width 419 they start at 119 and 219.
  OkButton->setGeometry(width / 2 - 90, 106, 80, 25);
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(width / 2 + 10, 106, 80, 25);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
  NoDefaultButtons();
}

// Defaults are built with the current decimal separator, for example "25,50" and "1,000" when the
// separator is ','. The discount field is not reset here, so it keeps its last text.
void TSaleForm::FormActivate() {
  const QString sep(demo::DecimalSeparator());
  NameEdit->setText(QStringLiteral("Новый товар"));
  PriceEdit->setText(QStringLiteral("25") + sep + QStringLiteral("50"));
  QtyEdit->setText(QStringLiteral("1") + sep + QStringLiteral("000"));
  SectionEdit->setValue(1);
  NameEdit->setFocus();
}

// The fields are checked in order: price, quantity, discount. Each check gets the matching
// member's address, and an empty problem string means the field was accepted. OK closes the dialog
// only when all three pass.
void TSaleForm::OkButtonClick() {
  const struct {
    QLineEdit* field;
    demo::core::Field kind;
    double* value;
  } checks[] = {
      {PriceEdit, demo::core::Field::kPrice, &price_},
      {QtyEdit, demo::core::Field::kQuantity, &quantity_},
      {edDiscount, demo::core::Field::kDiscount, &discount_},
  };
  // The first field that cannot be taken keeps the dialog open, with its message and the
  // focus: what was typed stays.
  for (const auto& c : checks) {
    const std::string problem = demo::core::AmountProblem(c.kind, demo::ToCore(c.field->text()), c.value);
    if (!problem.empty()) {
      demo::ShowErrorBox(QString::fromUtf8(demo::core::text::kErrorCaption), demo::FromCore(problem));
      c.field->setFocus();
      return;
    }
  }
  done(mrOk);
}

// The amounts come from the last OkButtonClick, while the name and section are read from the
// widgets now. Call this after the dialog ended with mrOk.
demo::core::Sale TSaleForm::Sale() const {
  return {demo::ToCore(NameEdit->text()), price_, quantity_, SectionEdit->value(), discount_};
}
