// uReportX: the X-report parameters dialog TfrmReportX.
#pragma once

#include "FormBase.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmReportX : public demo::TForm {
 public:
  explicit TfrmReportX(QWidget* main_window);

  QLineEdit* edPassword;
  QComboBox* cbReportType;
  QPushButton* btnOk;
  QPushButton* btnCancel;
};

extern TfrmReportX* frmReportX;
