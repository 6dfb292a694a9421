// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The dialogs of the page "Дополнительно": the number of check copies for CheckPrintEx and
// the amount of a deposit or withdrawal for CashInOut. Laid out from the font's metrics.
#pragma once

#include "FormBase.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// CheckPrintEx's argument: 0 … 9 copies after the check, 1 each time the dialog opens; −1
// transfers the check without printing it.
class TCopiesForm : public demo::TForm {
 public:
  TCopiesForm();

  static constexpr int kTransferOnly = -1;
  static constexpr int kMaxCopies = 9;
  static constexpr int kDefaultCopies = 1;

  QSpinBox* CopiesEdit;
  QLabel* ExplainLabel;
  QPushButton* OkButton;
  QPushButton* CancelButton;

  // What a value does, as the dialog explains it.
  static QString Explain(int copies);

 protected:
  void FormActivate() override;
};

// CashInOut's amount in roubles with the user's separator; a minus sign makes it a withdrawal.
class TCashInOutForm : public demo::TForm {
 public:
  TCashInOutForm();

  QLabel* InfoLabel;
  QLineEdit* AmountEdit;
  QPushButton* OkButton;
  QPushButton* CancelButton;

  // OK: an amount that cannot be taken keeps the dialog open with its message.
  void OkButtonClick();
  int Kopecks() const { return kopecks_; }

 protected:
  void FormActivate() override;

 private:
  int kopecks_ = 0;
};

extern TCopiesForm* CopiesForm;
extern TCashInOutForm* CashInOutForm;
