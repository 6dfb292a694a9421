// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "DemoText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include "core/Actions.h"
#include "core/Numbers.h"

namespace demo {

QByteArray ToDriver(const QString& text) {
  const std::string bytes = core::ToDriver(text.toStdString());
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

QString FromDriver(const char* text) { return FromCore(core::FromDriver(text)); }

QChar DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar('.') : point.front();
}

namespace {
char Separator() { return DecimalSeparator().toLatin1() ? DecimalSeparator().toLatin1() : '.'; }
}  // namespace

bool TextToFloat(const QString& text, double* value) {
  return core::ParseAmount(text.toStdString(), value) == core::Amount::kOk;
}

QString FloatToStr(double value) { return FromCore(core::FormatGeneral(value, Separator())); }

QString FloatToFixed(double value, int decimals) { return FromCore(core::FormatFixed(value, decimals, Separator())); }

namespace {

// The KeyPress step of an edit: a typed printable character that the filter refuses never
// reaches the field and sounds the bell; editing keys (Delete's "\x7f", control characters,
// keys without a character) pass untouched.
class AmountFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    const QString text = key->text();
    if (text.isEmpty() || !text.front().isPrint()) return false;
    if (core::AmountFilterAccepts(text.front().unicode())) return false;
    QApplication::beep();
    return true;
  }
};

}  // namespace

void InstallAmountFilter(QLineEdit* edit) { edit->installEventFilter(new AmountFilter(edit)); }

}  // namespace demo
