#include "FormBase.h"

#include <QGuiApplication>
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
      setFixedSize(client_width, client_height);
      break;
    case Border::FixedCloseBox:
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      setFixedSize(client_width, client_height);
      break;
    case Border::Resizable:
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint;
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

void TForm::showEvent(QShowEvent* event) {
  QRect area;
  if (centre_over_)
    area = centre_over_->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) move(area.center() - rect().center());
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
