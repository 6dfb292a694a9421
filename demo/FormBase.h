// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The shared behaviour of the program's dialogs: a fixed client area, the border the form
// asks for, no default or cancel button (Enter and Esc do not close a dialog), centring, and
// FormActivate each time the dialog is shown.
#pragma once

#include <QDialog>

class QKeyEvent;
class QSpacerItem;
class QShowEvent;

namespace demo {

enum class Border {
  FixedNoIcons,   // fixed single border without border icons
  FixedCloseBox,  // fixed single border with the system menu and its close box
  Resizable,      // sizeable border with the close box (minimise and maximise do nothing for a dialog)
};

// The width a window needs for its whole title in the title bar: the caption in a bold font
// and room for the bar's icon and close box.
int TitleWidth(const QString& title);

class TForm : public QDialog {
 public:
  // centre_over: null centres on the screen, else over that window.
  TForm(Border border, int client_width, int client_height, QWidget* centre_over = nullptr);

  // Modal, with the arrow cursor even when opened from inside a busy handler.
  int ShowModal();
  static constexpr int mrOk = QDialog::Accepted;
  static constexpr int mrCancel = QDialog::Rejected;

 protected:
  virtual void FormActivate() {}
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Call at the end of a constructor: no push button is a default button.
  void NoDefaultButtons();
  // Call at the end of a constructor that gave the form a layout: the layout decides the size,
  // which the user cannot change.
  void FixToLayout();

 private:
  // As wide as the title needs: a laid-out form grows its layout, a form with placed controls
  // moves them to the middle of the wider client area.
  void FitTitle();

  QWidget* centre_over_;
  QSpacerItem* title_room_ = nullptr;
};

}  // namespace demo
