// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// LineEdit: the one-line text dialog TLineEditForm.
#pragma once

#include "FormBase.h"

class QLineEdit;
class QPushButton;

class TLineEditForm : public demo::TForm {
 public:
  TLineEditForm();

  QLineEdit* Edit;
  QPushButton* OkButton;

 protected:
  void FormActivate() override;
};

extern TLineEditForm* LineEditForm;
