// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// CheckParam: the check-parameters dialog TCheckParamForm; it reads and writes the check
// parameters of the driver's sales buffer.
#pragma once

#include "FormBase.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TCheckParamForm : public demo::TForm {
 public:
  TCheckParamForm();

  QGroupBox* TypeGroupBox;
  QRadioButton* SaleRadioButton;
  QRadioButton* ReturnRadioButton;
  QLineEdit* CashEdit;
  QCheckBox* CreditCheckBox;
  QLineEdit* EditDiscount;
  QPushButton* OkButton;
  QPushButton* CancelButton;

  void CreditCheckBoxClick();
  void SaleRadioButtonClick() {}
  void OkButtonClick();

 protected:
  void FormActivate() override;
};

extern TCheckParamForm* CheckParamForm;
