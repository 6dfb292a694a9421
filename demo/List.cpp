#include "List.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

TListForm* ListForm = nullptr;

namespace {
constexpr int kCloseButtonX = 318;
}  // namespace

TListForm::TListForm() : TForm(demo::Border::FixedNoIcons, 408, 371) {
  setObjectName("ListForm");
  setWindowTitle(QStringLiteral("Внутренняя база товаров"));
  QFont bold = font();
  bold.setBold(true);

  TypePanel = new QLabel(this);
  TypePanel->setObjectName("TypePanel");
  TypePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);  // raised inner, lowered outer bevel
  TypePanel->setLineWidth(2);
  TypePanel->setAlignment(Qt::AlignCenter);
  TypePanel->setFont(bold);
  TypePanel->setGeometry(0, 0, 408, 28);

  ListView = new QTreeWidget(this);
  ListView->setObjectName("ListView");
  ListView->setGeometry(0, 28, 408, 288);
  ListView->setRootIsDecorated(false);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setHeaderLabels({QStringLiteral("Отдел"), QStringLiteral("Наименование"), QStringLiteral("Стоимость"),
                             QStringLiteral("Количество")});
  ListView->setColumnWidth(1, 194);
  ListView->setColumnWidth(2, 80);
  ListView->setColumnWidth(3, 80);
  ListView->setColumnWidth(0, 50);

  auto label = [&](const QString& text, const char* name, QRect where) {
    auto* l = new QLabel(text, this);
    if (name) l->setObjectName(name);
    l->setFont(bold);
    l->setGeometry(where);
    return l;
  };
  // The values start after the longer caption, in the bold font's metrics.
  const QString payment = QStringLiteral("Тип оплаты:");
  const QString discount = QStringLiteral("Скидка/Надбавка на чек:");
  const QFontMetrics bold_metrics(bold);
  const int caption_width =
      std::max(bold_metrics.horizontalAdvance(payment), bold_metrics.horizontalAdvance(discount)) + 2;
  const int value_x = 8 + caption_width + 6;
  const int value_width = kCloseButtonX - 6 - value_x;
  label(payment, nullptr, {8, 324, caption_width, 16});
  CreditLabel = label(QString(), "CreditLabel", {value_x, 324, value_width, 16});
  label(discount, nullptr, {8, 346, caption_width, 16});
  DiscountLabel = label(QString(), "DiscountLabel", {value_x, 346, value_width, 16});

  CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
  CloseButton->setObjectName("CloseButton");
  CloseButton->setGeometry(kCloseButtonX, 332, 82, 25);
  connect(CloseButton, &QPushButton::clicked, this, [this] { done(mrOk); });
  NoDefaultButtons();
}
