// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "NumEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

TNumEditForm* NumEditForm = nullptr;

// The dialog is fixed-size, with the label, spin box and button laid out inside a 225 by 66 area.
TNumEditForm::TNumEditForm() : TForm(demo::Border::FixedNoIcons, 225, 66) {
  setObjectName("NumEditForm");
  InfoLabel = new QLabel(this);
  InfoLabel->setObjectName("InfoLabel");
  InfoLabel->setAlignment(Qt::AlignCenter);
  InfoLabel->setGeometry(4, 4, 217, 16);
  SpinEdit = new QSpinBox(this);
  SpinEdit->setObjectName("SpinEdit");
  // The range runs from 1 to 1220. Capping the inner line edit at 4 characters keeps typing no
  // longer than the largest value.
  SpinEdit->setRange(1, 1220);
  SpinEdit->setValue(1);
  SpinEdit->findChild<QLineEdit*>()->setMaxLength(4);
  SpinEdit->setGeometry(60, 22, 105, 22);
  OkButton = new QPushButton(QStringLiteral("Далее"), this);
  OkButton->setObjectName("OkButton");
  OkButton->setGeometry(75, 46, 75, 18);
  // Only "Далее" closes the dialog with mrOk, and the chosen number is then read from SpinEdit.
  connect(OkButton, &QPushButton::clicked, this, [this] { done(mrOk); });
  NoDefaultButtons();
}
