// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// NumEdit: the number dialog TNumEditForm.
#pragma once

#include "FormBase.h"

class QLabel;
class QPushButton;
class QSpinBox;

class TNumEditForm : public demo::TForm {
 public:
  TNumEditForm();

  QLabel* InfoLabel;
  QSpinBox* SpinEdit;
  QPushButton* OkButton;
};

extern TNumEditForm* NumEditForm;
