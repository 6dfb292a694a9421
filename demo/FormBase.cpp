// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "FormBase.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSpacerItem>

#include <algorithm>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

#include "Cursor.h"

namespace demo {

TForm::TForm(Border border, int client_width, int client_height, QWidget* centre_over)
    : QDialog(nullptr), centre_over_(centre_over) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  switch (border) {
    case Border::FixedNoIcons:
      // A title bar that asks for no buttons at all gets every button from some window managers
      // (openbox, for one); asking for the close box alone leaves out minimise and maximise. The
      // close box cancels, as the dialog's Cancel does.
      flags |= Qt::WindowCloseButtonHint;
      setFixedSize(client_width, client_height);
      break;
    case Border::FixedCloseBox:
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      setFixedSize(client_width, client_height);
      break;
    case Border::Resizable:
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      resize(client_width, client_height);
      break;
  }
  setWindowFlags(flags);
  setModal(true);
}

int TForm::ShowModal() {
  TCursorScope arrow(Qt::ArrowCursor);
  return exec();
}

void TForm::keyPressEvent(QKeyEvent* event) {
  // No cancel button: Esc leaves the dialog open.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

int TitleWidth(const QString& title) {
  constexpr int kTitleBarExtra = 96;  // the bar's icon, close box and margins
  QFont bold = QApplication::font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarExtra;
}

void TForm::FitTitle() {
  const int need = TitleWidth(windowTitle());
  if (layout()) {
    if (!title_room_) {
      title_room_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
      layout()->addItem(title_room_);
    }
    const QMargins m = layout()->contentsMargins();
    title_room_->changeSize(std::max(0, need - m.left() - m.right()), 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout()->invalidate();
    layout()->activate();
    return;
  }
  if (need <= width()) return;
  const int dx = (need - width()) / 2;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->move(child->x() + dx, child->y());
  if (minimumWidth() == maximumWidth())
    setFixedWidth(need);
  else
    resize(need, height());
}

void TForm::showEvent(QShowEvent* event) {
  FitTitle();
  QRect area;
  if (centre_over_)
    area = centre_over_->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // The client area is placed, not the frame: the window manager's frame is not known at the
  // first opening and is at the next, which moved the dialog down by the title bar's height.
  if (area.isValid()) {
    QRect client(QPoint(), size());
    client.moveCenter(area.center());
    setGeometry(client);
  }
  QDialog::showEvent(event);
  FormActivate();
}

void TForm::NoDefaultButtons() {
  for (QPushButton* b : findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
}

void TForm::FixToLayout() {
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
}

}  // namespace demo
