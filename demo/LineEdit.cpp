// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "LineEdit.h"
#include "core/Texts.h"

#include <QLineEdit>
#include <QPushButton>

// The one shared line dialog; the main window's handlers retitle it and reuse it for each text
// they ask for.
TLineEditForm* LineEditForm = nullptr;

// Placed controls without a layout: when the title needs more width, FitTitle widens the form and
// moves the controls to the middle.
TLineEditForm::TLineEditForm() : TForm(demo::Border::FixedCloseBox, 320, 69) {
  setObjectName("LineEditForm");
  setWindowTitle(QString::fromUtf8(demo::core::text::kPrintStrCaption));
  Edit = new QLineEdit(this);
  Edit->setObjectName("Edit");
  Edit->setGeometry(8, 8, 304, 22);
  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setObjectName("OkButton");
  OkButton->setGeometry(122, 38, 75, 25);
  connect(OkButton, &QPushButton::clicked, this, [this] { done(mrOk); });
  NoDefaultButtons();
}

// Starts empty on every showing, so an earlier password is not shown again.
void TLineEditForm::FormActivate() {
  Edit->clear();
  Edit->setFocus();
}
