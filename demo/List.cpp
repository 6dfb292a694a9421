#include "demo/List.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

TListForm* ListForm = nullptr;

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
  label(QStringLiteral("Тип оплаты:"), nullptr, {8, 324, 160, 16});
  CreditLabel = label(QString(), "CreditLabel", {170, 324, 120, 16});
  label(QStringLiteral("Скидка/Надбавка на чек:"), nullptr, {8, 346, 160, 16});
  DiscountLabel = label(QString(), "DiscountLabel", {170, 346, 120, 16});

  CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
  CloseButton->setObjectName("CloseButton");
  CloseButton->setGeometry(318, 332, 82, 25);
  connect(CloseButton, &QPushButton::clicked, this, [this] { done(mrOk); });
  NoDefaultButtons();
}
