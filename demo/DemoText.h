// Texts and numbers of the demonstration program: cp1251 at the driver interface, Unicode on
// screen; number texts in the user's locale (its decimal separator), as the forms show them.
#pragma once

#include <QChar>
#include <QObject>
#include <QString>
#include <QByteArray>

class QLineEdit;

namespace demo {

// Driver texts are cp1251 bytes; the forms hold Unicode.
QByteArray ToDriver(const QString& text);
QString FromDriver(const char* text);

// The user's decimal separator (the default QLocale, which is the system's unless changed).
QChar DecimalSeparator();

// Whole-text conversion with the user's separator: optional blanks, sign, digits, one
// separator, exponent. False for an empty text or a lone separator.
bool TextToFloat(const QString& text, double* value);

// Thrown by StrToFloat when a text cannot be converted; the forms catch it at the handler's
// edge and show it like the platform's conversion error.
struct ConversionError {
  QString message;  // "'<text>' is not a valid floating point value"
};
double StrToFloat(const QString& text);

// The general number format: shortest form with at most 15 significant digits, no trailing
// zeros, the user's separator; scientific form for large or tiny values.
QString FloatToStr(double value);
// Fixed number of decimals with the user's separator.
QString FloatToFixed(double value, int decimals);

// The separator test of the dialogs: at most one decimal separator (an empty text passes).
bool PassesSeparatorTest(const QString& text);

// Whether a typed character passes the amount filter: a digit, the separator or backspace.
bool AmountFilterAccepts(QChar typed);

// Installs the amount filter on an edit field: any other typed character is dropped.
void InstallAmountFilter(QLineEdit* edit);

}  // namespace demo
