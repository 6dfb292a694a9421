// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The texts both front ends put into their windows at run time (the forms' fixed captions are
// in each front end's form definitions). UTF-8.
#pragma once

#include <string>

namespace demo::core::text {

inline constexpr const char* kTitle = "Демонстрация режима";  // the application's start title
inline constexpr const char* kTitleSuffix = " \"Торговый шлюз\" для ККМ Норда-02МК";
inline constexpr const char* kPages[4] = {"Управление внутренней базой", "Получение статистики по KKM",
                                          "Сервисные функции", "Дополнительно"};
inline constexpr const char* kSupplierCode = "0a1b2c3d4e5f6071";

// The one-line dialog's captions and the number dialog's texts, per button.
inline constexpr const char* kPrintStrCaption = "Введите строку";
inline constexpr const char* kZReportCaption = "Введите пароль адмистратора";
inline constexpr const char* kProtocolDirCaption = "Укажите каталог";
inline constexpr const char* kCashierPasswordCaption = "Введите пароль кассира";
inline constexpr const char* kDeleteSaleCaption = "Удаление покупки из буфера";
inline constexpr const char* kDeleteSaleInfo = "Номер покупки ";
inline constexpr const char* kFeedInfo = "Укажите число строк прогона";

inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kAmountTooLarge = "Сумма слишком велика.";
inline constexpr const char* kDisconnecting = "Отключение от ККМ…";
inline constexpr const char* kTapeTitle = "Лента эмулятора ККМ";

// What CheckPrintEx does with a number of copies, as its dialog explains it.
inline std::string ExplainCopies(int copies) {
  if (copies < 0)
    return "Чек передаётся в ККМ и сбрасывается: ничего не печатается, буфер покупок очищается, если так "
           "настроено.";
  if (copies == 0) return "Печатается один чек, без копий.";
  return "Печатается чек и после него копий: " + std::to_string(copies) + ".";
}

}  // namespace demo::core::text
