#include "DemoText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <charconv>
#include <cstdlib>
#include <string>

#include "cp1251.h"

namespace demo {

QByteArray ToDriver(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const std::string bytes = vn::cp1251::FromUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

QString FromDriver(const char* text) {
  if (!text) return {};
  return QString::fromStdString(vn::cp1251::ToUtf8(text));
}

QChar DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar('.') : point.front();
}

bool TextToFloat(const QString& text, double* value) {
  const QString sep = QRegularExpression::escape(QString(DecimalSeparator()));
  const QRegularExpression pattern(
      QStringLiteral("^\\s*([+-]?)(\\d+(?:%1\\d*)?|%1\\d+)([eE][+-]?\\d+)?\\s*$").arg(sep));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return false;
  QString c = match.captured(1) + match.captured(2) + match.captured(3);
  c.replace(DecimalSeparator(), QChar('.'));
  if (c.startsWith(QChar('+'))) c.remove(0, 1);  // from_chars takes no plus sign
  const std::string s = c.toStdString();
  // from_chars reads '.' whatever the C library's locale (QApplication sets it from the system).
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  *value = v;
  return true;
}

double StrToFloat(const QString& text) {
  double v = 0;
  if (!TextToFloat(text, &v))
    throw ConversionError{QStringLiteral("'%1' is not a valid floating point value").arg(text)};
  return v;
}

QString FloatToStr(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (value == 0) return QStringLiteral("0");
  char buf[64];
  // 15 significant digits, with '.' whatever the C library's locale.
  const auto printed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string s(buf, printed.ptr);
  const auto e = s.find('e');
  const bool negative = s[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (s[i] != '.') digits.push_back(s[i]);
  const int exponent = std::atoi(s.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const QString sep(DecimalSeparator());
  QString out = negative ? QStringLiteral("-") : QString();
  if (exponent >= 15 || exponent < -5) {
    out += QString::fromStdString(digits.substr(0, 1));
    if (digits.size() > 1) out += sep + QString::fromStdString(digits.substr(1));
    out += QStringLiteral("E") + QString::number(exponent);
  } else if (exponent < 0) {
    out += QStringLiteral("0") + sep + QString(-exponent - 1, QChar('0')) + QString::fromStdString(digits);
  } else {
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) {
      out += QString::fromStdString(digits) + QString(int(whole - digits.size()), QChar('0'));
    } else {
      out += QString::fromStdString(digits.substr(0, whole)) + sep + QString::fromStdString(digits.substr(whole));
    }
  }
  return out;
}

QString FloatToFixed(double value, int decimals) {
  QString s = QString::number(value, 'f', decimals);  // always '.', locale-independent
  s.replace(QChar('.'), DecimalSeparator());
  return s;
}

bool PassesSeparatorTest(const QString& text) { return text.count(DecimalSeparator()) <= 1; }

bool AmountFilterAccepts(QChar typed) {
  return (typed >= QChar('0') && typed <= QChar('9')) || typed == DecimalSeparator() || typed == QChar(8);
}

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
    if (AmountFilterAccepts(text.front())) return false;
    QApplication::beep();
    return true;
  }
};

}  // namespace

void InstallAmountFilter(QLineEdit* edit) { edit->installEventFilter(new AmountFilter(edit)); }

}  // namespace demo
