// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "uReportX.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

TfrmReportX* frmReportX = nullptr;

namespace {
constexpr int kClientWidth = 350;
constexpr int kClientHeight = 71;
constexpr int kFieldWidth = 110;
constexpr int kButtonWidth = 78;
}  // namespace

// Uses fixed pixel geometry. Captions start at x=8, fields start 6 pixels after the wider caption,
// and buttons start 8 pixels after the fields. For example, a 140-pixel caption gives field_x 154
// and button_x 272, so 78-pixel buttons need 272+78+6 = 356 pixels and the dialog widens from 350
// to 356.
TfrmReportX::TfrmReportX(QWidget* main_window)
    : TForm(demo::Border::Resizable, kClientWidth, kClientHeight, main_window) {
  setObjectName("frmReportX");
  setWindowTitle(QStringLiteral("Параметры X отчёта"));
  setFont(QFont(QStringLiteral("Tahoma")));  // or the font the system substitutes for it
  // The fields start after the longer caption; the dialog widens when the captions need it.
  const QString password_caption = QStringLiteral("Пароль администратора");
  const QString type_caption = QStringLiteral("Тип отчёта");
  const int field_x =
      8 + std::max(fontMetrics().horizontalAdvance(password_caption), fontMetrics().horizontalAdvance(type_caption)) +
      6;
  const int button_x = field_x + kFieldWidth + 8;
  int button_width = kButtonWidth;
  // Each button is at least kButtonWidth wide, or its caption width plus 16 pixels of padding,
  // whichever is larger.
  for (const QString& c : {QStringLiteral("Применить"), QStringLiteral("Отменить")})
    button_width = std::max(button_width, fontMetrics().horizontalAdvance(c) + 16);
  resize(std::max(kClientWidth, button_x + button_width + 6), kClientHeight);
  (new QLabel(password_caption, this))->setGeometry(8, 10, field_x - 10, 16);
  edPassword = new QLineEdit(this);
  edPassword->setObjectName("edPassword");
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setGeometry(field_x, 7, kFieldWidth, 22);
  (new QLabel(type_caption, this))->setGeometry(8, 42, field_x - 10, 16);
  cbReportType = new QComboBox(this);
  cbReportType->setObjectName("cbReportType");
  // The item order fixes the index read back from cbReportType. The first item is selected at
  // start.
  cbReportType->addItems({QStringLiteral("Итоговый"), QStringLiteral("Полный"), QStringLiteral("По отделам"),
                          QStringLiteral("По кассирам"), QStringLiteral("Почасовой"), QStringLiteral("По товарам")});
  cbReportType->setCurrentIndex(0);
  cbReportType->setGeometry(field_x, 39, kFieldWidth, 22);
  btnOk = new QPushButton(QStringLiteral("Применить"), this);
  btnOk->setObjectName("btnOk");
  btnOk->setGeometry(button_x, 6, button_width, 25);
  btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(button_x, 38, button_width, 25);
  // The results mrOk and mrCancel end the dialog's modal run.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  NoDefaultButtons();
}

void TfrmReportX::FormActivate() {
  edPassword->clear();
  // Focus goes to the emptied password field, so typing starts there.
  edPassword->setFocus();
}
