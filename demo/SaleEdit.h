// SaleEdit: the purchase dialog TSaleForm.
#pragma once

#include "FormBase.h"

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

 protected:
  void FormActivate() override;
};

extern TSaleForm* SaleForm;
