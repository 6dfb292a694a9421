#include "demo/SaleEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "demo/DemoText.h"
#include "demo/MessageSink.h"

TSaleForm* SaleForm = nullptr;

namespace {

QLabel* CentredLabel(const QString& text, QWidget* parent, const QRect& where) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(where);
  return label;
}

}  // namespace

TSaleForm::TSaleForm() : TForm(demo::Border::FixedNoIcons, 419, 141) {
  setObjectName("SaleForm");
  setWindowTitle(QStringLiteral("Параметры покупки"));
  CentredLabel(QStringLiteral("Наименование товара"), this, {8, 4, 403, 16});
  NameEdit = new QLineEdit(QStringLiteral("Новый товар"), this);
  NameEdit->setObjectName("NameEdit");
  NameEdit->setMaxLength(100);
  NameEdit->setGeometry(8, 22, 403, 22);

  const int columns[] = {8, 111, 214, 317};
  constexpr int kColumnWidth = 94;
  CentredLabel(QStringLiteral("Стоимость"), this, {columns[0] - 8, 52, kColumnWidth + 16, 16});
  CentredLabel(QStringLiteral("Количество"), this, {columns[1] - 8, 52, kColumnWidth + 16, 16});
  CentredLabel(QStringLiteral("Номер отдела"), this, {columns[2] - 8, 52, kColumnWidth + 16, 16});
  CentredLabel(QStringLiteral("Скидка/Надбавка"), this, {columns[3] - 8, 52, kColumnWidth + 16, 16});

  PriceEdit = new QLineEdit(this);
  PriceEdit->setObjectName("PriceEdit");
  PriceEdit->setGeometry(columns[0], 70, kColumnWidth, 22);
  QtyEdit = new QLineEdit(this);
  QtyEdit->setObjectName("QtyEdit");
  QtyEdit->setGeometry(columns[1], 70, kColumnWidth, 22);
  SectionEdit = new QSpinBox(this);
  SectionEdit->setObjectName("SectionEdit");
  SectionEdit->setRange(0, 15);
  SectionEdit->setValue(1);
  SectionEdit->setGeometry(columns[2], 70, kColumnWidth, 22);
  edDiscount = new QLineEdit(QStringLiteral("0"), this);
  edDiscount->setObjectName("edDiscount");
  edDiscount->setGeometry(columns[3], 70, kColumnWidth, 22);
  // PriceEditKeyPress, shared by the three amount fields.
  for (QLineEdit* e : {PriceEdit, QtyEdit, edDiscount}) demo::InstallAmountFilter(e);

  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setObjectName("OkButton");
  OkButton->setGeometry(120, 106, 80, 25);
  CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(219, 106, 80, 25);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrCancel); });
  NoDefaultButtons();
}

void TSaleForm::FormActivate() {
  const QString sep(demo::DecimalSeparator());
  NameEdit->setText(QStringLiteral("Новый товар"));
  PriceEdit->setText(QStringLiteral("25") + sep + QStringLiteral("50"));
  QtyEdit->setText(QStringLiteral("1") + sep + QStringLiteral("000"));
  SectionEdit->setValue(1);
  NameEdit->setFocus();
}

void TSaleForm::OkButtonClick() {
  const struct {
    QLineEdit* field;
    const char16_t* message;
  } checks[] = {
      {PriceEdit, u"Некорректное значение стоимости."},
      {QtyEdit, u"Некорректное значение количества."},
      {edDiscount, u"Некорректное значение скидки."},
  };
  for (const auto& c : checks) {
    if (!demo::PassesSeparatorTest(c.field->text())) {
      demo::ShowErrorBox(QStringLiteral("Ошибка"), QString::fromUtf16(c.message));
      c.field->setFocus();
      return;
    }
  }
  done(mrOk);
}
