// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// List: the buffer list dialog TListForm.
#pragma once

#include "FormBase.h"
#include "core/Actions.h"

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

  // The rows, labels and header of `list`: numbers right-aligned, a long name whole in its
  // tooltip, a purchase's discount "—" where it was added by another program.
  void Fill(const demo::core::BufferList& list, const QString& header);
};

extern TListForm* ListForm;
