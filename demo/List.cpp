// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "List.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "DemoText.h"

// Created by CreateForms; GetCheckButtonClick fills it and shows it.
TListForm* ListForm = nullptr;

namespace {
// Wider than the original's 408: the columns of each purchase's discount and cost, so that the
// lines add up to the total in the header.
constexpr int kClientWidth = 556;
// The close button sits 90 pixels from the right edge, and the value labels stop 6 pixels short of
// it.
constexpr int kCloseButtonX = kClientWidth - 90;
}  // namespace

// A fixed size with placed controls. The 371-pixel height holds the 28-pixel panel, the 288-pixel
// list and two caption rows at 324 and 346, each 16 high.
TListForm::TListForm() : TForm(demo::Border::FixedNoIcons, kClientWidth, 371) {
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
  TypePanel->setGeometry(0, 0, kClientWidth, 28);

  ListView = new QTreeWidget(this);
  ListView->setObjectName("ListView");
  ListView->setGeometry(0, 28, kClientWidth, 288);
  ListView->setRootIsDecorated(false);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Six columns; the widths below add up to 50 + 170 + 80 + 80 + 64 + 84 = 528, which leaves room
  // inside 556 for the frame and a scroll bar.
  ListView->setHeaderLabels({QStringLiteral("Отдел"), QStringLiteral("Наименование"), QStringLiteral("Стоимость"),
                             QStringLiteral("Количество"), QStringLiteral("Скидка"), QStringLiteral("Сумма")});
  ListView->setColumnWidth(0, 50);
  ListView->setColumnWidth(1, 170);
  ListView->setColumnWidth(2, 80);
  ListView->setColumnWidth(3, 80);
  ListView->setColumnWidth(4, 64);
  ListView->setColumnWidth(5, 84);
  // The header follows the cells' alignment: every column except the name is right-aligned.
  for (int column : {0, 2, 3, 4, 5})
    ListView->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);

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
  // Worked example: if the longer caption measures 150 pixels, caption_width is 152. The values
  // then start at 8 + 152 + 6 = 166 and end at kCloseButtonX − 6 = 460, so value_width is 294.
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

// Clears the list, then adds one row per buffer row: the section, the name, the price with two
// decimals and the quantity with three. The discount and cost appear only when discount_known is
// set and are a dash otherwise. The credit flag chooses between two payment words, and the check
// discount gets a percent sign.
void TListForm::Fill(const demo::core::BufferList& list, const QString& header) {
  ListView->clear();
  for (const demo::core::BufferRow& row : list.rows) {
    auto* item = new QTreeWidgetItem(
        ListView, {QString::number(row.section), demo::FromCore(row.name), demo::FloatToFixed(row.price, 2),
                   demo::FloatToFixed(row.quantity, 3),
                   row.discount_known ? demo::FloatToStr(row.discount) + QStringLiteral("%") : QStringLiteral("—"),
                   row.discount_known ? demo::FloatToFixed(row.cost, 2) : QStringLiteral("—")});
    for (int column : {0, 2, 3, 4, 5}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    // The whole name goes into the tooltip, since the 170-pixel column can cut it.
    item->setToolTip(1, demo::FromCore(row.name));
    if (!row.discount_known)
      item->setToolTip(4, QStringLiteral("Покупка добавлена не этой программой: драйвер не сообщает её скидку."));
  }
  // Set on every Fill, so no label keeps the text of an earlier buffer.
  CreditLabel->setText(list.credit ? QStringLiteral("БЕЗНАЛ") : QStringLiteral("НАЛ"));
  DiscountLabel->setText(demo::FloatToStr(list.check_discount) + QStringLiteral("%"));
  TypePanel->setText(header);
}
