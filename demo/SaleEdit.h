// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// SaleEdit: the purchase dialog TSaleForm.
#pragma once

#include "FormBase.h"
#include "core/Actions.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TSaleForm : public demo::TForm {
 public:
  TSaleForm();

  QLineEdit* NameEdit;
  QLineEdit* PriceEdit;
  QLineEdit* QtyEdit;
  QSpinBox* SectionEdit;
  QLineEdit* edDiscount;
  QPushButton* OkButton;
  QPushButton* CancelButton;

  void OkButtonClick();
  // What OK took from the fields.
  demo::core::Sale Sale() const;

 protected:
  void FormActivate() override;

 private:
  double price_ = 0, quantity_ = 0, discount_ = 0;
};

extern TSaleForm* SaleForm;
