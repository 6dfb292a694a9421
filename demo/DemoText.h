// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The Qt side of the demonstration program's texts and numbers: cp1251 at the driver
// interface, Unicode on screen, numbers shown with the user's decimal separator. The rules
// themselves (both separators taken, the formats) live in core/Numbers.h.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <string>

class QLineEdit;

namespace demo {

// Driver texts are cp1251 bytes; the forms hold Unicode.
QByteArray ToDriver(const QString& text);
QString FromDriver(const char* text);

// The core's UTF-8 texts.
inline QString FromCore(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
inline std::string ToCore(const QString& text) { return text.toStdString(); }

// The user's decimal separator (the default QLocale, which is the system's unless changed).
QChar DecimalSeparator();

// A field's amount, either separator; false for an empty text or no number.
bool TextToFloat(const QString& text, double* value);

// The general number format and a fixed number of decimals, with the user's separator.
QString FloatToStr(double value);
QString FloatToFixed(double value, int decimals);

// Installs the amount filter on an edit field: digits, both separators and the editing keys;
// any other typed printable character is dropped with the bell.
void InstallAmountFilter(QLineEdit* edit);

}  // namespace demo
