// List: the buffer list dialog TListForm.
#pragma once

#include "FormBase.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class TListForm : public demo::TForm {
 public:
  TListForm();

  QLabel* TypePanel;
  QTreeWidget* ListView;
  QLabel* CreditLabel;
  QLabel* DiscountLabel;
  QPushButton* CloseButton;
};

extern TListForm* ListForm;
