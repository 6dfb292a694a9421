#include "demo/uReportX.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmReportX* frmReportX = nullptr;

TfrmReportX::TfrmReportX(QWidget* main_window) : TForm(demo::Border::Resizable, 350, 71, main_window) {
  setObjectName("frmReportX");
  setWindowTitle(QStringLiteral("Параметры X отчёта"));
  setFont(QFont(QStringLiteral("Tahoma")));
  (new QLabel(QStringLiteral("Пароль администратора"), this))->setGeometry(8, 10, 138, 16);
  edPassword = new QLineEdit(this);
  edPassword->setObjectName("edPassword");
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setGeometry(148, 7, 110, 22);
  (new QLabel(QStringLiteral("Тип отчёта"), this))->setGeometry(8, 42, 138, 16);
  cbReportType = new QComboBox(this);
  cbReportType->setObjectName("cbReportType");
  cbReportType->addItems({QStringLiteral("Итоговый"), QStringLiteral("Полный"), QStringLiteral("По отделам"),
                          QStringLiteral("По кассирам"), QStringLiteral("Почасовой"), QStringLiteral("По товарам")});
  cbReportType->setCurrentIndex(0);
  cbReportType->setGeometry(148, 39, 110, 22);
  btnOk = new QPushButton(QStringLiteral("Применить"), this);
  btnOk->setObjectName("btnOk");
  btnOk->setGeometry(266, 6, 78, 25);
  btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(266, 38, 78, 25);
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  NoDefaultButtons();
}
