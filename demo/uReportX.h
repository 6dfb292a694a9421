// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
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

 protected:
  // The password field starts empty each time: a wrong password typed before is not offered
  // again.
  void FormActivate() override;
};

extern TfrmReportX* frmReportX;
