// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "driver/core/codes.h"
#include "driver/core/errors.h"

#include <cstdio>
#include <string>

#include "driver/core/driver.h"
#include "driver/core/events.h"
#include "driver/core/log.h"
#include "cp1251.h"

namespace vn {

namespace {

struct Entry {
  int code;
  std::string_view text;
};

// Texts of the driver codes reported to the host; a code not listed here gets the composed
// fallback of ErrorMessage.
constexpr Entry kDriverTexts[] = {
    {0, "Операция успешно завершена"_cp},
    {1, "Ошибка инициализации порта"_cp},
    {2, "Ошибка интерфейса с ККМ"_cp},
    {3, "Данная версия ПО ККМ не поддерживается"_cp},
    {5, "Отсутствует бумага в ТПУ"_cp},
    {6, "ККМ не в исходном состоянии режима *Касса*"_cp},
    {8, "Необходимо вывести контрольную ленту"_cp},
    {9, "Контрольная память оплат не содержит покупок"_cp},
    {10, "Покупки с таким номером в КЛ нет"_cp},
    {11, "Покупки с таким номером в базе описателей товаров нет"_cp},
    {12, "Недопустимый номер отдела"_cp},
    {13, "Недопустимое значение оплачиваемых наличных"_cp},
    {14, "Недопустимое значение стоимости покупки"_cp},
    {15, "Недопустимое значение количества товара"_cp},
    {17, "База описателей товаров переполнена"_cp},
    {19, "Недопустимое значение скидки/надбавки"_cp},
    {20, "Недостаточно наличных в кассе"_cp},
    {21, "Недостаточно наличных для оплаты покупок"_cp},
    {27, "Не совпадают дата и время ККМ и ПК"_cp},
    {34, "Оператор отменил вывод чека"_cp},
    {50, "Время, вводимое с ПК, меньше времени ККМ"_cp},
    {56, "Недостаточная сумма для безналичного расчёта"_cp},
    {63, "На ККМ должен быть установлен режим *Есть информационная сеть*"_cp},
    {67, "Проведение операции возможно после закрытия смены"_cp},
    {81, "Слишком большой размер файла конфигурации ККМ"_cp},
    {82, "Диске постоянной памяти ККМ неисправен"_cp},
    {83, "Недостаточно места на диске постоянной памяти ККМ"_cp},
    {84, "Ошибка FAT12 на диске постоянной памяти ККМ"_cp},
    {85, "Ошибка микросхемы таймера ККМ"_cp},
    {86, "Истекло время обслуживания (необходимо обратиться в ЦТО)"_cp},
    {87, "Сумма велика"_cp},
    {88, "Потеря электронного журнала"_cp},
    {89, "Отсутствует номер ККМ"_cp},
    {90, "Ошибочный тип чека"_cp},
    {91, "Неизвестная ошибка"_cp},
    {92, "Ошибка БФП"_cp},
    {93, "Некорректный пароль кассира"_cp},
    {94, "Ошибка состояния ККМ"_cp},
    {95, "Нельзя вывести пустой чек"_cp},
    {96, "Проведение операции возможно после открытия смены"_cp},
};

// Texts of the link codes kept in LinkState.LinkErrorCode, looked up by LinkErrorText.
constexpr Entry kLinkTexts[] = {
    {0, "Операция выполнена без ошибок"_cp},
    {1, "Задан неверный номер коммуникационного порта"_cp},
    {2, "Попытка открыть уже открытый коммуникационный порт"_cp},
    {3, "Устройство не существует или используется другой программой"_cp},
    {4, "Обращение к неоткрытому объекту"_cp},
    {5, "USB устройство с заданным именем не найдено"_cp},
    {6, "В ходе работы с портом произошла исключительная ситуация, возможно оключилии UCB CDC устройство"_cp},
    {7, "Объект коммуникационного порта не существет"_cp},
    {8, "ККМ не отвечает"_cp},
    {11, "Ошибка в данных пакета, полученных от ККМ"_cp},
    {12, "Касса должна быть в режиме Касса"_cp},
    {13, "Ошибка состояния ККМ"_cp},
    {14, "Превышение суммы покупки"_cp},
    {15, "Нет номера серкции в данных о товаре"_cp},
    {16, "Ошибка в данных пакета, переданных ККМ"_cp},
    {17, "Количество покупок в чеке больше допустимого"_cp},
    {18, "Недостаточно наличных для оплаты чека"_cp},
    {19, "Недостаточно наличных в кассе для возврата"_cp},
    {20, "Чек пуст"_cp},
    {21, "Некорректный тип чека"_cp},
    {22, "Пароль кассира не задан"_cp},
    {23, "Пароль кассира не корректен"_cp},
    {24, "Пароль админа не задан"_cp},
    {25, "Пароль админа не корректен"_cp},
    {27, "Cумма наличных в кассе меньше суммы выемки"_cp},  // begins with a Latin C
    {28, "Не установлен режим онлайн"_cp},
    {29, "Неизвестная ошибка"_cp},
    {30, "Смена не содержит покупок"_cp},
    {32, "БФП не отвечает"_cp},
    {33, "Авария БФП"_cp},
    {34, "Исчерпан ресурс БФП"_cp},
    {35, "Неисправность диска"_cp},
    {36, "Неисправность часов"_cp},
    {37, "Ошибка FAT12"_cp},
    {38, "Отсутствует номер ККМ"_cp},
    {39, "Потеря электронного журнала"_cp},
    {40, "Обрыв бумаги"_cp},
    {41, "Сумма велика"_cp},
    {42, "Закончился рабочий день = 24 часа (необходимо закрыть смену)"_cp},
    {43, "Истекло время обслуживания (необходимо обратиться в ЦТО)"_cp},
    {44, "Недостаточно дисковой памяти"_cp},
    {45, "Большой размер файла конфигурации"_cp},
    {46, "ЭКЛЗ не отвечает"_cp},
    {47, "Авария архива"_cp},
    {48, "Неверный параметр переданный в ЭКЛЗ"_cp},
    {49, "Неверное состояние ЭКЛЗ"_cp},
    {50, "Авария ЭКЛЗ"_cp},
    {51, "Авария контрольной суммы ЭКЛЗ"_cp},
    {52, "Исчерпан временной ресурс ЭКЛЗ"_cp},
    {53, "Исчерпан ресурс ЭКЛЗ по ёмкости"_cp},
    {54, "Неверное время ЭКЛЗ"_cp},
    {55, "Неверные данные ЭКЛЗ"_cp},
    {56, "Неверный итог ЭКЛЗ"_cp},
    {57, "Нет соответствия"_cp},
    {58, "Разное количество смен в ФП и ЭКЛЗ"_cp},
    {59, "Новая ЭКЛЗ"_cp},
    {60, "Отличие сумм"_cp},
    {61, "Неизвестная ошибка ЭКЛЗ"_cp},
};

// Linear scan that returns the first matching entry's text, or nullptr, so each caller picks its
// own fallback.
template <std::size_t N>
const char* Find(const Entry (&table)[N], int code) {
  for (const Entry& e : table)
    if (e.code == code) return e.text.data();
  return nullptr;
}

// Maps the inclusive range of link codes first..last to one driver code.
struct LinkRange {
  int first, last, driver;
};

// The ranges do not overlap, so scan order does not matter. Link 23 falls in 22..25 and gives 93,
// and link 50 falls in 46..61 and gives 32. Codes in no range, such as 9, 26 or anything above 61,
// give kUnknownError.
constexpr LinkRange kLinkToDriver[] = {
    {0, 0, 0},    {1, 7, 1},    {8, 8, 2},    {11, 11, 2},  {16, 16, 2},  {12, 12, 6},  {13, 13, 94}, {14, 14, 14},
    {15, 15, 12}, {17, 17, 17}, {18, 18, 13}, {19, 19, 20}, {27, 27, 20}, {20, 20, 95}, {21, 21, 90}, {22, 25, 93},
    {28, 28, 63}, {30, 30, 96}, {32, 34, 92}, {35, 35, 82}, {36, 36, 85}, {37, 37, 84}, {38, 38, 89}, {39, 39, 88},
    {40, 40, 5},  {41, 41, 87}, {42, 42, 8},  {43, 43, 86}, {44, 44, 83}, {45, 45, 81}, {46, 61, 32},
};
using code::kUnknownError;

}  // namespace

// A listed code returns its table text. Any other code is composed into one static string with the
// number appended, so that pointer stays valid only until the next call with an unlisted code.
const char* ErrorMessage(int code) {
  if (const char* text = Find(kDriverTexts, code)) return text;
  static std::string composed;
  composed = "Сообщение для ошибки не определено ("_cp.str() + std::to_string(code) + ")";
  return composed.c_str();
}

// Unlike ErrorMessage, an unlisted link code gets the bare fallback text with no number.
const char* LinkErrorText(int code) {
  if (const char* text = Find(kLinkTexts, code)) return text;
  return "Сообщение для ошибки не определено"_cp.c_str();
}

const char* LinkErrorName(const LinkState& link) { return LinkErrorText(link.LinkErrorCode); }

// The link code and its text joined by a comma, for example "8, " followed by the text of link
// code 8.
std::string LinkErrorSummary(const LinkState& link) {
  return std::to_string(link.LinkErrorCode) + ", " + LinkErrorName(link);
}

int DriverCodeForLink(int link_code) {
  for (const LinkRange& r : kLinkToDriver)
    if (link_code >= r.first && link_code <= r.last) return r.driver;
  return kUnknownError;
}

namespace {
// The shared body of SetError and ShowError; `shown` decides whether the detail is kept for the
// host and put into the event.
int StoreError(TNordaVell& driver, int code, std::string_view text, bool shown) {
  // The link code goes with the error it explains.
  const int link_code = driver.link.LinkErrorCode;
  // The current link code is kept only when it maps to this very driver code. Link 40 stored with
  // code 5 keeps 40, but code 2 stored while the link holds 40 records 0.
  driver.ErrorLinkCode = code != 0 && link_code != 0 && DriverCodeForLink(link_code) == code ? link_code : 0;
  driver.ErrorCode = code;
  driver.ErrorText.assign(text);
  // The detail survives only for a shown failure; every other store, success included, clears it.
  if (shown && code != 0)
    driver.ShownDetail.assign(text);
  else
    driver.ShownDetail.clear();
  // Success is stored without a log line or an event.
  if (code == 0) return code;
  // The log line carries the code, its table text, and the caller's text in parentheses.
  std::string line = "Ошибка("_cp.str() + std::to_string(code) + "): " + ErrorMessage(code) + "(";
  line.append(text);
  line += ")";
  WriteLog(driver, line);
  // The event may itself report an error; it sees a stable message of this code.
  if (shown) {
    // A shown error's event carries the table text plus the detail; any other error's event gets
    // the table text alone.
    const std::string message = std::string(ErrorMessage(code)) + ": " + std::string(text);
    RaiseErrorEvent(driver, code, message.c_str());
  } else {
    RaiseErrorEvent(driver, code, ErrorMessage(code));
  }
  return code;
}
}  // namespace

int SetError(TNordaVell& driver, int code, std::string_view text) { return StoreError(driver, code, text, false); }

int ShowError(TNordaVell& driver, int code, std::string_view detail) { return StoreError(driver, code, detail, true); }

// Stores the final code of an operation, shown again with the detail an earlier ShowError left. If
// no detail is pending, or the code is 0, it is a plain SetError.
int StoreFinalError(TNordaVell& driver, int code) {
  if (code != 0 && !driver.ShownDetail.empty()) {
    // The copy is needed because StoreError reassigns ShownDetail from the view it is given, and a
    // view into the member itself would alias it.
    const std::string shown = driver.ShownDetail;
    return ShowError(driver, code, shown);
  }
  return SetError(driver, code, {});
}

// The table text alone unless a shown detail is pending for a nonzero code. Otherwise both are
// composed into one static string that the next such call overwrites.
const char* HostErrorMessage(TNordaVell& driver) {
  if (driver.ShownDetail.empty() || driver.ErrorCode == 0) return ErrorMessage(driver.ErrorCode);
  static std::string composed;
  composed = std::string(ErrorMessage(driver.ErrorCode)) + ": " + driver.ShownDetail;
  return composed.c_str();
}

// The driver code comes from the link error still in place, so this must run before anything
// resets that error. For example, link code 8 reports driver code 2 with a detail ending "(kkm: 8,
// …)".
int ReportLinkFailure(TNordaVell& driver, std::string_view text) {
  std::string detail(text);
  detail += "\n (kkm: " + LinkErrorSummary(driver.link) + ")";
  return SetError(driver, DriverCodeForLink(driver.link.LinkErrorCode), detail);
}

}  // namespace vn
