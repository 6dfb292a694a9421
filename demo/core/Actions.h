// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// What each button of the demonstration program does with the driver, without its windows: the
// order of the driver calls, the texts it shows, the checks on what was typed, the status line
// and the connection indicator. The Qt and the Win32 front ends open their dialogs, read the
// fields and call these; the unit tests call them with a recording driver table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Driver.h"

namespace demo::core {

// The connection as the indicator shows it.
enum class Link {
  kNone,       // not connected (at start, after Disconnect, after a failed ConnectKKM)
  kConnected,  // ConnectKKM succeeded and the register answers
  kSilent,     // connected, but the last call found no answer
};

// What a front end shows. Texts are UTF-8.
class Screen {
 public:
  virtual ~Screen() = default;
  // The simple message box: the text, an OK button, the application title as caption.
  virtual void Show(const std::string& text) = 0;
  // A box with the error icon and `caption`.
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
  // The status line: what the last action did.
  virtual void Status(const std::string& text) = 0;
  virtual void ShowLink(Link link, const std::string& text) = 0;
  // The user's decimal separator, for the numbers shown.
  virtual char Separator() const = 0;
};

// The amount fields of the dialogs, for their messages.
enum class Field { kPrice, kQuantity, kDiscount, kCash, kCheckDiscount, kCashInOut };

// The message for a field's text that cannot be taken, or "" when it can (then *value is set).
// Two separators give the original's "Некорректное значение …" texts; an empty field says
// that it is empty.
std::string AmountProblem(Field field, std::string_view text, double* value);

struct Sale {
  std::string name;  // UTF-8
  double price = 0;
  double quantity = 0;
  int section = 0;
  double discount = 0;
};

struct BufferRow {
  int section = 0;
  std::string name;  // UTF-8
  double price = 0;
  double quantity = 0;
  bool discount_known = false;  // added by this program, so its discount is known
  double discount = 0;          // percent
  double cost = 0;              // price x quantity less the purchase's discount, roubles
};

struct BufferList {
  std::vector<BufferRow> rows;
  bool credit = false;
  double check_discount = 0;
  bool return_mode = false;
  double total = 0;
};

struct CheckParams {
  bool sale = true;
  bool credit = false;
  double cash = 0;
  double discount = 0;
};

class Actions {
 public:
  Actions(const DriverApi& api, Screen& screen);

  // Program start and end: the three event procedures; all four events cleared. The
  // disconnect at the end is the front end's (it must not wait for a silent line).
  void RegisterEvents(TChPrepareEvent prepare, TErrorEvent error, TCloseCheckEvent close_check);
  void ClearEvents();

  // "Подключение к ККМ" and "Вывести чек".
  void Connect(const std::string& supplier_code, int port);
  // A connection made without the button (the sample check of the test aids).
  void NoteConnected(int port);
  void Disconnect();
  void PrintCheck();

  // "Управление внутренней базой".
  void ClearSales();
  void AddSale(const Sale& sale);
  void DeleteSale(int position);
  // Fills *list; false (the error shown) when a purchase cannot be read.
  bool ReadBuffer(BufferList* list);
  std::string BufferHeader(const BufferList& list) const;  // "Чек продажи на сумму 12,50 р."
  void BufferShown(const BufferList& list);
  CheckParams ReadCheckParams();
  // The check-parameters dialog's OK: false keeps the dialog open (its message shown), with
  // *focus_cash telling whether the cash field gets the focus.
  bool ApplyCheckParams(bool sale, bool credit, std::string_view cash, std::string_view discount, bool* focus_cash);

  // "Получение статистики по KKM".
  void KKMNum();
  void KLNum();
  void KKMVers();
  void SmenaNum();
  void SmenaStatus();
  void CheckCount();

  // "Сервисные функции".
  void ClearIndicator();
  void Feed(int lines);
  void Lock();
  void UnLock();
  void PrintStr(const std::string& line);
  void Version();
  void PrintZReport(const std::string& password);
  void SetProtocolDir(const std::string& directory);
  void SetCasherPassword(const std::string& password);

  // "Дополнительно".
  void CheckPrintEx(int copies);
  void CheckPrint02MK();
  void StartWait();
  void StopWait();
  void CashInOut(int kopecks);
  void PrintXReport(const std::string& password, int kind);
  void OpenMoneyBox(const std::string& password);
  void CashSum();

  // The event procedures' texts and steps.
  static std::string ErrorEventText(int code, const char* cp1251_text);
  static constexpr const char* kCloseCheckText = "Вывод чека успешно завершен.";
  // The close-check event at `time` ("HH:MM:SS"): the status line says a check was printed.
  void CheckClosed(const std::string& time);

  Link LinkState() const { return link_; }

 private:
  std::string ErrorText() const;
  std::string Number(double value, int decimals) const;
  void SetLink(Link link);
  // After a call: the indicator follows whether the register answered.
  void Answered();
  // The copy of what this program put into the buffer, for the purchases' discounts.
  void ForgetPrinted();

  const DriverApi& api_;
  Screen& screen_;
  Link link_ = Link::kNone;
  int port_ = 0;
  std::vector<BufferRow> added_;
};

// The names of the X report kinds, in the order of the dialog's list.
extern const char* const kXReportKinds[6];

// Converts the driver's cp1251 texts and back.
std::string FromDriver(const char* cp1251);
std::string ToDriver(std::string_view utf8);

}  // namespace demo::core
