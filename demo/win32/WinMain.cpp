// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// VellNordaDemo.exe: the demonstration program's Win32 front end. Its windows are the forms of
// VellNordaDemo.rc; what each button does with the driver is the shared core (core/Actions.h),
// bound to VellNorda02MK.dll at load time through its import library.
//   VellNordaDemo.exe [--tape FILE]
// --tape FILE (a test aid) shows an emulator's tape file in a window beside the main window.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>
#include <vector>

#include "VellNordaHeader.h"
#include "core/Actions.h"
#include "core/Numbers.h"
#include "resource.h"
#include "core/Texts.h"

namespace {

using demo::core::Actions;

// Page buttons have consecutive ids, IDC_PAGE_BUTTON + page * kButtonsPerPage + index, covering 80
// ids over the four tabs.
constexpr int kPages = 4;
constexpr int kButtonsPerPage = 20;
// The progress bar holds at 100% this long before it hides.
constexpr int kProgressHideDelayMs = 300;
// CloseProgram waits this long for the disconnect thread before it ends the process.
constexpr DWORD kDisconnectWaitMs = 3000;  // a live register answers in milliseconds
constexpr UINT kTapeTimer = 1;
// ReloadTape polls the tape file on this period.
constexpr UINT kTapeRefreshMs = 300;
const wchar_t kTapeClass[] = L"VellNordaDemoTape";

HINSTANCE g_instance;
// Null before the main dialog's WM_INITDIALOG and after its WM_DESTROY. The event procedures and
// WinScreen check it first.
HWND g_main;
HWND g_tape;
// Filled by Enter and emptied by Leave, so BoxOwner can pick the innermost dialog.
std::vector<HWND> g_modal;  // the dialogs open now, innermost last
bool g_busy = false;        // a button's driver calls run: the wait cursor, but for what asks the user

// The user is asked something while a button's work runs: the arrow meanwhile.
class Asking {
 public:
  // Saves g_busy and clears it, so WM_SETCURSOR stops forcing the wait cursor while a box or
  // dialog is up. The destructor restores the saved flag and the wait cursor. Nested instances
  // unwind in reverse order.
  Asking() : was_(g_busy) {
    g_busy = false;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
  ~Asking() {
    g_busy = was_;
    if (g_busy) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;

 private:
  bool was_;
};
// Built in the main dialog's WM_INITDIALOG. It is the caption of the plain and event boxes.
std::wstring g_title;

// Calls the API twice: the first call returns the length and the second fills the string. The size
// is passed explicitly, so no terminator is counted. An empty input returns at once, since a zero
// length makes the conversion call fail.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

// Uses the same two-pass conversion in the other direction.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  const int n = GetWindowTextLengthW(item);
  // The buffer has one extra slot for the terminator GetWindowTextW writes. It is trimmed off
  // afterwards.
  std::wstring text(std::size_t(n) + 1, L'\0');
  GetWindowTextW(item, text.data(), n + 1);
  text.resize(std::size_t(n));
  return text;
}

std::string Field(HWND dialog, int id) { return Utf8(ItemText(dialog, id)); }
void SetField(HWND dialog, int id, const std::string& utf8) { SetDlgItemTextW(dialog, id, Wide(utf8).c_str()); }
bool Ticked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

char UserSeparator() {
  wchar_t sep[8] = L".";
  // When the call fails, sep stays ".". Only a locale separator beginning with ',' gives ',';
  // every other separator falls back to '.'.
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
  return sep[0] == L',' ? ',' : '.';
}

// A box opens over the dialog that asks, else the main window: never over the tape window.
HWND BoxOwner() { return g_modal.empty() ? g_main : g_modal.back(); }

// Messages become boxes owned by BoxOwner. Status and link texts go into labels of the main window
// and are dropped when g_main is null.
class WinScreen : public demo::core::Screen {
 public:
  void Show(const std::string& text) override { MessageBoxW(BoxOwner(), Wide(text).c_str(), g_title.c_str(), MB_OK); }
  void ShowError(const std::string& caption, const std::string& text) override {
    MessageBoxW(BoxOwner(), Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_ICONERROR);
  }
  void Status(const std::string& text) override {
    if (g_main) SetDlgItemTextW(g_main, IDC_STATUS, Wide(text).c_str());
  }
  void ShowLink(demo::core::Link, const std::string& text) override {
    if (g_main) SetDlgItemTextW(g_main, IDC_LINK, Wide(text).c_str());
  }
  char Separator() const override { return UserSeparator(); }
};

Actions& DemoActions() {
  // Function-local statics are built on the first call. screen is declared first, so it exists
  // before the actions that are given it and outlives them.
  static WinScreen screen;
  static Actions actions(demo::core::Imports(), screen);
  return actions;
}

// --- Event procedures ----------------------------------------------------------------------

void PumpMessages() {
  MSG msg;
  // Lets the window repaint and respond while a driver call is running. When WM_QUIT is met, it is
  // posted again so the main GetMessageW loop still ends, and pumping stops.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Works only while the progress box is ticked. At 0 the bar resets and appears; at 100 it holds
// kProgressHideDelayMs and hides. Unticking the box hides a bar that is still visible.
void VN_STDCALL PrepareEventProc(int percent) {
  if (!g_main) return;
  HWND bar = GetDlgItem(g_main, IDC_PROGRESS);
  if (Ticked(g_main, IDC_PROGRESS_BOX)) {
    PumpMessages();
    if (percent == 0) {
      SendMessageW(bar, PBM_SETPOS, 0, 0);
      ShowWindow(bar, SW_SHOW);
    }
    SendMessageW(bar, PBM_SETPOS, WPARAM(percent), 0);
    UpdateWindow(bar);
    if (percent == 100) {
      Sleep(kProgressHideDelayMs);
      ShowWindow(bar, SW_HIDE);
    }
  } else if (IsWindowVisible(bar)) {
    ShowWindow(bar, SW_HIDE);
  }
}

void VN_STDCALL ErrorEventProc(int code, const char* text) {
  // Asking is placed before the tick test, so the arrow shows during the box and the busy cursor
  // returns afterwards.
  Asking asking;
  if (g_main && Ticked(g_main, IDC_ERROR_BOX))
    MessageBoxW(BoxOwner(), Wide(Actions::ErrorEventText(code, text)).c_str(), g_title.c_str(), MB_OK);
}

void VN_STDCALL CloseCheckEventProc() {
  if (!g_main) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t time[16];
  // Local time is formatted as HH:MM:SS with zero padding: 9:05:07 becomes "09:05:07".
  swprintf(time, 16, L"%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
  DemoActions().CheckClosed(Utf8(time));
  if (Ticked(g_main, IDC_CLOSE_BOX)) {
    Asking asking;
    MessageBoxW(BoxOwner(), Wide(Actions::kCloseCheckText).c_str(), g_title.c_str(), MB_OK);
  }
}

// --- Dialog helpers ------------------------------------------------------------------------

// The amount filter: digits, both separators and backspace; another typed character beeps.
LRESULT CALLBACK AmountFilterProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  // Characters below 32, such as backspace 8 and the Ctrl+C or Ctrl+V codes, go straight to the
  // edit. Only printable characters are tested.
  if (msg == WM_CHAR && wp >= 32 && !demo::core::AmountFilterAccepts(char32_t(wp))) {
    MessageBeep(MB_OK);
    return 0;
  }
  return DefSubclassProc(edit, msg, wp, lp);
}

// Each amount edit gets its own subclass with id 1.
void InstallAmountFilter(HWND dialog, int id) { SetWindowSubclass(GetDlgItem(dialog, id), AmountFilterProc, 1, 0); }

// A dialog of the program: registered while it shows, so boxes open over it.
INT_PTR ShowModal(int id, DLGPROC proc, LPARAM param = 0) {
  // Every dialog is owned by the main window, so the main window stays disabled while it shows.
  // Each dialog procedure registers itself through Enter.
  Asking asking;
  return DialogBoxParamW(g_instance, MAKEINTRESOURCEW(id), g_main, proc, param);
}

void Enter(HWND dialog) { g_modal.push_back(dialog); }
void Leave(HWND dialog, INT_PTR result) {
  // A dialog is popped only when it is on top, so a Leave out of order leaves the stack as it was.
  if (!g_modal.empty() && g_modal.back() == dialog) g_modal.pop_back();
  EndDialog(dialog, result);
}

void CentreOver(HWND dialog, HWND over) {
  RECT a, d;
  GetWindowRect(over, &a);
  GetWindowRect(dialog, &d);
  // Centres on the owner's rectangle. For example, an owner spanning x 100..500 and a 200-wide
  // dialog give left (100+500-200)/2 = 200.
  const int w = d.right - d.left, h = d.bottom - d.top;
  SetWindowPos(dialog, nullptr, (a.left + a.right - w) / 2, (a.top + a.bottom - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
}

// Both helpers read the user's separator anew on each call.
std::string Number(double value, int decimals) { return demo::core::FormatFixed(value, decimals, UserSeparator()); }
std::string General(double value) { return demo::core::FormatGeneral(value, UserSeparator()); }

// --- The purchase dialog -------------------------------------------------------------------

demo::core::Sale g_sale;
// Survives between openings and is kept on both OK and Cancel. g_sale keeps the last values the
// dialog accepted.
std::wstring g_sale_discount = L"0";

INT_PTR CALLBACK SaleProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      Enter(d);
      const std::string sep(1, UserSeparator());
      SetField(d, IDC_NAME, "Новый товар");
      SendDlgItemMessageW(d, IDC_NAME, EM_LIMITTEXT, 100, 0);
      // The defaults carry the user's separator, for example "25,50" and "1,000" in a comma
      // locale.
      SetField(d, IDC_PRICE, "25" + sep + "50");
      SetField(d, IDC_QTY, "1" + sep + "000");
      // The section spin runs from 0 to 15 and starts at 1.
      SendDlgItemMessageW(d, IDC_SECTION_SPIN, UDM_SETRANGE32, 0, 15);
      SendDlgItemMessageW(d, IDC_SECTION_SPIN, UDM_SETPOS32, 0, 1);
      SetDlgItemTextW(d, IDC_DISCOUNT, g_sale_discount.c_str());
      for (int id : {IDC_PRICE, IDC_QTY, IDC_DISCOUNT}) InstallAmountFilter(d, id);
      SetFocus(GetDlgItem(d, IDC_NAME));
      // FALSE keeps the focus set on the name field just above.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_OK) {
        const struct {
          int id;
          demo::core::Field kind;
          double* value;
        } checks[] = {{IDC_PRICE, demo::core::Field::kPrice, &g_sale.price},
                      {IDC_QTY, demo::core::Field::kQuantity, &g_sale.quantity},
                      {IDC_DISCOUNT, demo::core::Field::kDiscount, &g_sale.discount}};
        // Checks run in the order price, quantity, discount. Each check is given its g_sale field.
        // The first problem shows a box, focuses that field and keeps the dialog open.
        for (const auto& c : checks) {
          const std::string problem = demo::core::AmountProblem(c.kind, Field(d, c.id), c.value);
          if (!problem.empty()) {
            MessageBoxW(d, Wide(problem).c_str(), Wide(demo::core::text::kErrorCaption).c_str(), MB_OK | MB_ICONERROR);
            SetFocus(GetDlgItem(d, c.id));
            return TRUE;
          }
        }
        g_sale.name = Field(d, IDC_NAME);
        g_sale.section = int(SendDlgItemMessageW(d, IDC_SECTION_SPIN, UDM_GETPOS32, 0, 0));
        g_sale_discount = ItemText(d, IDC_DISCOUNT);
        Leave(d, IDOK);
      } else if (LOWORD(wp) == IDC_CANCEL) {
        g_sale_discount = ItemText(d, IDC_DISCOUNT);
        Leave(d, IDCANCEL);
      }
      return TRUE;  // Enter and Esc (IDOK, IDCANCEL) do nothing
  }
  return FALSE;
}

// --- The check-parameters dialog -----------------------------------------------------------

void CreditClick(HWND d) {
  // Credit cannot stay ticked together with the return radio. The cash field is disabled while
  // credit is ticked.
  if (Ticked(d, IDC_RETURN_RADIO)) CheckDlgButton(d, IDC_CREDIT, BST_UNCHECKED);
  EnableWindow(GetDlgItem(d, IDC_CASH), !Ticked(d, IDC_CREDIT));
}

INT_PTR CALLBACK CheckParamProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      Enter(d);
      // Fields start from the core's stored parameters: cash with 2 decimals and the discount in
      // general form. The return radio always starts cleared.
      const demo::core::CheckParams p = DemoActions().ReadCheckParams();
      SetField(d, IDC_CASH, Number(p.cash, 2));
      SendDlgItemMessageW(d, IDC_CASH, EM_LIMITTEXT, 12, 0);
      CheckDlgButton(d, IDC_SALE_RADIO, p.sale ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(d, IDC_RETURN_RADIO, BST_UNCHECKED);
      CheckDlgButton(d, IDC_CREDIT, p.credit ? BST_CHECKED : BST_UNCHECKED);
      CreditClick(d);
      SetField(d, IDC_DISCOUNT, General(p.discount));
      InstallAmountFilter(d, IDC_CASH);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_CREDIT) {
        CreditClick(d);
      } else if (LOWORD(wp) == IDC_OK) {
        bool focus_cash = false;
        // When ApplyCheckParams fails, it tells through focus_cash which field to focus: cash or
        // discount.
        if (DemoActions().ApplyCheckParams(Ticked(d, IDC_SALE_RADIO), Ticked(d, IDC_CREDIT), Field(d, IDC_CASH),
                                           Field(d, IDC_DISCOUNT), &focus_cash))
          Leave(d, IDOK);
        else
          SetFocus(GetDlgItem(d, focus_cash ? IDC_CASH : IDC_DISCOUNT));
      } else if (LOWORD(wp) == IDC_CANCEL) {
        Leave(d, IDCANCEL);
      }
      return TRUE;
  }
  return FALSE;
}

// --- The line, number, list, X-report, copies and CashInOut dialogs -------------------------

struct LineRequest {
  std::wstring caption;
  // Passed by address as the dialog's lp. text is filled on both OK and the close box.
  bool masked;
  std::wstring text;
};

INT_PTR CALLBACK LineProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG stores lp in DWLP_USER. Only messages handled after that use it.
  auto* request = reinterpret_cast<LineRequest*>(GetWindowLongPtrW(d, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      Enter(d);
      SetWindowLongPtrW(d, DWLP_USER, lp);
      request = reinterpret_cast<LineRequest*>(lp);
      SetWindowTextW(d, request->caption.c_str());
      if (request->masked) SendDlgItemMessageW(d, IDC_EDIT, EM_SETPASSWORDCHAR, L'*', 0);
      SetFocus(GetDlgItem(d, IDC_EDIT));
      return FALSE;
    case WM_CLOSE:  // the close box: Cancel, with the text as it is
      request->text = ItemText(d, IDC_EDIT);
      Leave(d, IDCANCEL);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_OK) {
        request->text = ItemText(d, IDC_EDIT);
        Leave(d, IDOK);
      }
      // Commands other than IDC_OK, including Esc's IDCANCEL, are swallowed. Only OK or the close
      // box ends the dialog.
      return TRUE;
  }
  return FALSE;
}

// The number dialog keeps its value and, as the original's, its last caption.
int g_number = 1;
// Set by callers before Number. It is kept when a caller does not change it.
std::wstring g_number_caption;
std::wstring g_number_info;

INT_PTR CALLBACK NumProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      Enter(d);
      SetWindowTextW(d, g_number_caption.c_str());
      SetDlgItemTextW(d, IDC_INFO, g_number_info.c_str());
      SendDlgItemMessageW(d, IDC_NUMBER, EM_LIMITTEXT, 4, 0);
      // The value runs from 1 to 1220, and the edit takes at most 4 characters.
      SendDlgItemMessageW(d, IDC_NUMBER_SPIN, UDM_SETRANGE32, 1, 1220);
      SendDlgItemMessageW(d, IDC_NUMBER_SPIN, UDM_SETPOS32, 0, g_number);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_OK) {
        BOOL failed = FALSE;
        const int v = int(SendDlgItemMessageW(d, IDC_NUMBER_SPIN, UDM_GETPOS32, 0, LPARAM(&failed)));
        // The spin's position is clamped again: 0 becomes 1 and 5000 becomes 1220. The failed flag
        // is not consulted.
        g_number = v < 1 ? 1 : v > 1220 ? 1220 : v;
        Leave(d, IDOK);
      }
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK ListProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      Enter(d);
      // The list belongs to PageButton's stack frame and is read only during WM_INITDIALOG.
      const auto* list = reinterpret_cast<const demo::core::BufferList*>(lp);
      HWND view = GetDlgItem(d, IDC_LISTVIEW);
      ListView_SetExtendedListViewStyle(view, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
      const struct {
        const wchar_t* caption;
        int width;
        int format;
      } columns[] = {{L"Отдел", 46, LVCFMT_RIGHT},     {L"Наименование", 176, LVCFMT_LEFT},
                     {L"Стоимость", 84, LVCFMT_RIGHT}, {L"Количество", 84, LVCFMT_RIGHT},
                     {L"Скидка", 66, LVCFMT_RIGHT},    {L"Сумма", 84, LVCFMT_RIGHT}};
      for (int i = 0; i < 6; ++i) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.pszText = const_cast<wchar_t*>(columns[i].caption);
        // Widths are given in sixths of the horizontal dialog base unit. A width of 84 with a base
        // unit of 8 gives MulDiv(84, 8, 6) = 112 pixels.
        c.cx = MulDiv(columns[i].width, LOWORD(GetDialogBaseUnits()), 6);
        c.fmt = columns[i].format;
        ListView_InsertColumn(view, i, &c);
      }
      int row = 0;
      for (const demo::core::BufferRow& r : list->rows) {
        // Quantity shows 3 decimals and money shows 2. Discount and sum show "—" when the row's
        // discount is unknown.
        const std::wstring cells[6] = {std::to_wstring(r.section),
                                       Wide(r.name),
                                       Wide(Number(r.price, 2)),
                                       Wide(Number(r.quantity, 3)),
                                       r.discount_known ? Wide(General(r.discount) + "%") : L"—",
                                       r.discount_known ? Wide(Number(r.cost, 2)) : L"—"};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(cells[0].c_str());
        // The item is inserted with column 0's text, then the other five columns are set by row
        // index.
        ListView_InsertItem(view, &item);
        for (int c = 1; c < 6; ++c) ListView_SetItemText(view, row, c, const_cast<wchar_t*>(cells[c].c_str()));
        ++row;
      }
      SetDlgItemTextW(d, IDC_CREDIT_LABEL, list->credit ? L"БЕЗНАЛ" : L"НАЛ");
      SetField(d, IDC_DISCOUNT_LABEL, General(list->check_discount) + "%");
      SetField(d, IDC_TYPE_PANEL, DemoActions().BufferHeader(*list));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_OK) Leave(d, IDOK);
      return TRUE;
  }
  return FALSE;
}

// Remembered between openings and used to preselect the combo box. The password is stored only on
// OK.
int g_report_kind = 0;
std::wstring g_report_password;

INT_PTR CALLBACK XReportProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      Enter(d);
      CentreOver(d, g_main);
      for (const char* kind : demo::core::kXReportKinds)
        SendDlgItemMessageW(d, IDC_REPORT_TYPE, CB_ADDSTRING, 0, LPARAM(Wide(kind).c_str()));
      SendDlgItemMessageW(d, IDC_REPORT_TYPE, CB_SETCURSEL, WPARAM(g_report_kind), 0);
      SetFocus(GetDlgItem(d, IDC_PASSWORD));  // empty: a password typed before is not offered again
      return FALSE;
    case WM_CLOSE:
      Leave(d, IDCANCEL);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_OK) {
        g_report_password = ItemText(d, IDC_PASSWORD);
        g_report_kind = int(SendDlgItemMessageW(d, IDC_REPORT_TYPE, CB_GETCURSEL, 0, 0));
        Leave(d, IDOK);
      } else if (LOWORD(wp) == IDC_CANCEL) {
        Leave(d, IDCANCEL);
      }
      return TRUE;
  }
  return FALSE;
}

int g_copies = 1;

std::wstring ExplainCopies(int copies) { return Wide(demo::core::text::ExplainCopies(copies)); }

INT_PTR CALLBACK CopiesProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      Enter(d);
      // The range runs from -1 to 9, starting at 1. -1 means the check is passed and dropped, and
      // 0 means one check without copies.
      SendDlgItemMessageW(d, IDC_COPIES_SPIN, UDM_SETRANGE32, WPARAM(-1), 9);
      SendDlgItemMessageW(d, IDC_COPIES_SPIN, UDM_SETPOS32, 0, 1);
      SetDlgItemTextW(d, IDC_EXPLAIN, ExplainCopies(1).c_str());
      return TRUE;
    case WM_CLOSE:
      Leave(d, IDCANCEL);
      return TRUE;
    case WM_COMMAND:
      // The explanation follows each change in the edit while it is typed.
      if (LOWORD(wp) == IDC_COPIES && HIWORD(wp) == EN_CHANGE) {
        BOOL failed = FALSE;
        const int v = int(SendDlgItemMessageW(d, IDC_COPIES_SPIN, UDM_GETPOS32, 0, LPARAM(&failed)));
        SetDlgItemTextW(d, IDC_EXPLAIN, ExplainCopies(v).c_str());
      } else if (LOWORD(wp) == IDC_OK) {
        BOOL failed = FALSE;
        g_copies = int(SendDlgItemMessageW(d, IDC_COPIES_SPIN, UDM_GETPOS32, 0, LPARAM(&failed)));
        Leave(d, IDOK);
      } else if (LOWORD(wp) == IDC_CANCEL) {
        Leave(d, IDCANCEL);
      }
      return TRUE;
  }
  return FALSE;
}

// Filled by ToKopecks in CashProc's OK branch and read by button 64.
int g_kopecks = 0;

INT_PTR CALLBACK CashProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      Enter(d);
      SetFocus(GetDlgItem(d, IDC_AMOUNT));
      return FALSE;
    case WM_CLOSE:
      Leave(d, IDCANCEL);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_OK) {
        double roubles = 0;
        std::string problem = demo::core::AmountProblem(demo::core::Field::kCashInOut, Field(d, IDC_AMOUNT), &roubles);
        // The kopeck conversion runs only after a clean parse. A value outside 32 bits gets the
        // "too large" message.
        if (problem.empty() && !demo::core::ToKopecks(roubles, &g_kopecks)) problem = demo::core::text::kAmountTooLarge;
        if (!problem.empty()) {
          MessageBoxW(d, Wide(problem).c_str(), Wide(demo::core::text::kErrorCaption).c_str(), MB_OK | MB_ICONERROR);
          SetFocus(GetDlgItem(d, IDC_AMOUNT));
          return TRUE;
        }
        Leave(d, IDOK);
      } else if (LOWORD(wp) == IDC_CANCEL) {
        Leave(d, IDCANCEL);
      }
      return TRUE;
  }
  return FALSE;
}

// --- The buttons ---------------------------------------------------------------------------

bool Line(const std::wstring& caption, bool masked, std::string* text) {
  // The text is returned even when the dialog ended with Cancel. Buttons 44, 46 and 47 use it
  // either way.
  LineRequest request{caption, masked, {}};
  const bool ok = ShowModal(IDD_LINE, LineProc, LPARAM(&request)) == IDOK;
  *text = Utf8(request.text);
  return ok;
}

// Only the info line is set here. Callers change g_number_caption themselves when they need to.
bool Number(const std::wstring& info) {
  g_number_info = info;
  return ShowModal(IDD_NUM, NumProc) == IDOK;
}

void PageButton(int page, int index) {
  Actions& a = DemoActions();
  std::string text;
  // The key is page * 20 + index. For example, page 3 index 4 gives 64, CashInOut.
  switch (page * kButtonsPerPage + index) {
    case 0:
      a.ClearSales();
      break;
    case 1:
      if (ShowModal(IDD_SALE, SaleProc) == IDOK) a.AddSale(g_sale);
      break;
    case 2:
      g_number_caption = Wide(demo::core::text::kDeleteSaleCaption);
      if (Number(Wide(demo::core::text::kDeleteSaleInfo))) a.DeleteSale(g_number);
      break;
    case 3: {
      demo::core::BufferList list;
      if (!a.ReadBuffer(&list)) break;
      a.BufferShown(list);
      ShowModal(IDD_LIST, ListProc, LPARAM(&list));
      break;
    }
    case 4:
      ShowModal(IDD_CHECKPARAM, CheckParamProc);
      break;
    case 20:
      a.KKMNum();
      break;
    case 21:
      a.KLNum();
      break;
    case 22:
      a.KKMVers();
      break;
    case 23:
      a.SmenaNum();
      break;
    case 24:
      a.SmenaStatus();
      break;
    case 25:
      a.CheckCount();
      break;
    case 40:
      a.ClearIndicator();
      break;
    case 41:
      Number(Wide(demo::core::text::kFeedInfo));  // the caption stays what it was
      a.Feed(g_number);
      break;
    case 42:
      a.Lock();
      break;
    case 43:
      a.UnLock();
      break;
    case 44:
      Line(Wide(demo::core::text::kPrintStrCaption), false, &text);
      a.PrintStr(text);
      break;
    case 45:
      a.Version();
      break;
    case 46:
      Line(Wide(demo::core::text::kZReportCaption), true, &text);
      a.PrintZReport(text);
      break;
    case 47:
      Line(Wide(demo::core::text::kProtocolDirCaption), false, &text);
      a.SetProtocolDir(text);
      break;
    case 48:
      if (Line(Wide(demo::core::text::kCashierPasswordCaption), true, &text)) a.SetCasherPassword(text);
      break;
    case 60:
      if (ShowModal(IDD_COPIES, CopiesProc) == IDOK) a.CheckPrintEx(g_copies);
      break;
    case 61:
      a.CheckPrint02MK();
      break;
    case 62:
      a.StartWait();
      break;
    case 63:
      a.StopWait();
      break;
    case 64:
      if (ShowModal(IDD_CASH, CashProc) == IDOK) a.CashInOut(g_kopecks);
      break;
    case 65:
      if (ShowModal(IDD_XREPORT, XReportProc) == IDOK) a.PrintXReport(Utf8(g_report_password), g_report_kind);
      break;
    case 66:
      if (Line(Wide(demo::core::text::kCashierPasswordCaption), true, &text)) a.OpenMoneyBox(text);
      break;
    case 67:
      a.CashSum();
      break;
    default:
      break;  // the two hidden buttons of "Сервисные функции" do nothing
  }
}

void ShowPage(HWND d, int page) {
  // Only the chosen page's buttons show. On page 2, indices 9 and 10 are always hidden. Ids with
  // no control give null and are skipped.
  for (int p = 0; p < kPages; ++p)
    for (int i = 0; i < kButtonsPerPage; ++i)
      if (HWND b = GetDlgItem(d, IDC_PAGE_BUTTON + p * kButtonsPerPage + i))
        ShowWindow(b, p == page && !(p == 2 && (i == 9 || i == 10)) ? SW_SHOW : SW_HIDE);
}

// Closing: the events cleared, the disconnect beside the window for at most kDisconnectWaitMs.
DWORD WINAPI DisconnectThread(void*) {
  // Runs on its own thread so CloseProgram can keep pumping messages while the register is silent.
  DisconnectKKM();
  return 0;
}

// Clears the events first, so no callback touches the window during the disconnect. It then
// disables the window and waits for the thread, pumping messages, for at most kDisconnectWaitMs.
// If the thread cannot be created, done starts true and no wait happens.
void CloseProgram(HWND d) {
  DemoActions().ClearEvents();
  SetDlgItemTextW(d, IDC_STATUS, Wide(demo::core::text::kDisconnecting).c_str());
  EnableWindow(d, FALSE);
  UpdateWindow(d);
  HANDLE thread = CreateThread(nullptr, 0, DisconnectThread, nullptr, 0, nullptr);
  const DWORD start = GetTickCount();
  bool done = thread == nullptr;
  while (!done) {
    // Unsigned subtraction still gives the elapsed time when GetTickCount wraps around.
    const DWORD waited = GetTickCount() - start;
    if (waited >= kDisconnectWaitMs) break;
    // Wakes either when the thread ends or when input arrives. It waits only for the time that
    // remains.
    const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, kDisconnectWaitMs - waited, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0)
      done = true;
    else if (r == WAIT_OBJECT_0 + 1) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    } else {
      break;
    }
  }
  if (!done) {
    // The line is silent and the disconnect still waits inside the library, whose unload would
    // wait for it too: the process ends here and the system closes the port.
    TerminateProcess(GetCurrentProcess(), 0);
  }
  CloseHandle(thread);
  // Destroying the window leads to WM_DESTROY, which clears g_main and posts the quit.
  DestroyWindow(d);
}

INT_PTR CALLBACK MainProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      // Set first, so WinScreen and the callbacks can reach the window from here on.
      g_main = d;
      g_title = Wide(std::string(demo::core::text::kTitle) + demo::core::text::kTitleSuffix);
      SetWindowTextW(d, g_title.c_str());
      SetDlgItemTextW(d, IDC_CODE, Wide(demo::core::text::kSupplierCode).c_str());
      // The port spin accepts the whole int range and starts at 1.
      SendDlgItemMessageW(d, IDC_PORT_SPIN, UDM_SETRANGE32, WPARAM(INT_MIN), INT_MAX);
      SendDlgItemMessageW(d, IDC_PORT_SPIN, UDM_SETPOS32, 0, 1);
      CheckDlgButton(d, IDC_PROGRESS_BOX, BST_CHECKED);
      CheckDlgButton(d, IDC_ERROR_BOX, BST_CHECKED);
      SendDlgItemMessageW(d, IDC_PROGRESS, PBM_SETRANGE32, 0, 100);
      HWND pages = GetDlgItem(d, IDC_PAGES);
      for (int i = 0; i < kPages; ++i) {
        const std::wstring caption = Wide(demo::core::text::kPages[i]);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(caption.c_str());
        TabCtrl_InsertItem(pages, i, &item);
      }
      // The tab control goes to the bottom of the z-order, so the page buttons lying over it draw
      // on top of it.
      SetWindowPos(pages, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      // Opens on page 2, "Сервисные функции", with its buttons shown to match.
      TabCtrl_SetCurSel(pages, 2);
      ShowPage(d, 2);
      // The callbacks are registered last, after the progress bar and check boxes they read are
      // set up.
      DemoActions().RegisterEvents(&PrepareEventProc, &ErrorEventProc, &CloseCheckEventProc);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lp);
      if (n->idFrom == IDC_PAGES && n->code == TCN_SELCHANGE) ShowPage(d, TabCtrl_GetCurSel(n->hwndFrom));
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      // Only button clicks are handled. Other notifications return FALSE for default handling.
      if (HIWORD(wp) != BN_CLICKED) return FALSE;
      g_busy = true;
      HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      if (id == IDC_CONNECT) {
        BOOL failed = FALSE;
        const int port = int(SendDlgItemMessageW(d, IDC_PORT_SPIN, UDM_GETPOS32, 0, LPARAM(&failed)));
        DemoActions().Connect(Field(d, IDC_CODE), port);
      } else if (id == IDC_DISCONNECT) {
        DemoActions().Disconnect();
      } else if (id == IDC_PRINT_CHECK) {
        DemoActions().PrintCheck();
      } else if (id >= IDC_PAGE_BUTTON && id < IDC_PAGE_BUTTON + kPages * kButtonsPerPage) {
        // For example, IDC_PAGE_BUTTON + 45 gives page 2, index 5, and so case 45.
        PageButton((id - IDC_PAGE_BUTTON) / kButtonsPerPage, (id - IDC_PAGE_BUTTON) % kButtonsPerPage);
      } else {
        // Unknown buttons undo the busy state at once.
        g_busy = false;
        SetCursor(previous);
        return FALSE;
      }
      // The preparation has ended with the button's work, however it went.
      ShowWindow(GetDlgItem(d, IDC_PROGRESS), SW_HIDE);
      g_busy = false;
      SetCursor(previous);
      return TRUE;
    }
    case WM_SETCURSOR:
      if (!g_busy) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      // TRUE in DWLP_MSGRESULT tells the system the cursor is already set, so it does not restore
      // the class cursor.
      SetWindowLongPtrW(d, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_CLOSE:
      CloseProgram(d);
      return TRUE;
    case WM_DESTROY:
      // Later callbacks and WinScreen calls then return early.
      g_main = nullptr;
      PostQuitMessage(0);
      return TRUE;
  }
  return FALSE;
}

// --- The tape window (test aid) ------------------------------------------------------------

std::wstring g_tape_file;
// Size of the tape file at the last load. The file is reread only when its size changes.
LARGE_INTEGER g_tape_size{};

void ReloadTape(HWND window) {
  // Wide sharing lets the writer keep the file open, append to it or delete it while it is read.
  HANDLE f = CreateFileW(g_tape_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  GetFileSizeEx(f, &size);
  if (size.QuadPart != g_tape_size.QuadPart) {
    std::string bytes(std::size_t(size.QuadPart), '\0');
    DWORD read = 0;
    ReadFile(f, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    bytes.resize(read);
    std::wstring text;
    // LF becomes CRLF, since the multiline edit breaks lines only on CRLF.
    for (wchar_t c : Wide(bytes)) {
      if (c == L'\n') text += L'\r';
      text += c;
    }
    HWND edit = GetDlgItem(window, 1);
    SetWindowTextW(edit, text.c_str());
    // A huge line count scrolls to the last line.
    SendMessageW(edit, EM_LINESCROLL, 0, 0x7fffffff);
    g_tape_size = size;
  }
  CloseHandle(f);
}

LRESULT CALLBACK TapeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
                                  0, 0, 0, w, HMENU(1), g_instance, nullptr);
      SendMessageW(edit, WM_SETFONT, WPARAM(GetStockObject(ANSI_FIXED_FONT)), TRUE);
      SetTimer(w, kTapeTimer, kTapeRefreshMs, nullptr);
      ReloadTape(w);
      return 0;
    }
    case WM_SIZE:
      MoveWindow(GetDlgItem(w, 1), 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
      return 0;
    case WM_TIMER:
      ReloadTape(w);
      return 0;
    case WM_CLOSE:
      ShowWindow(w, SW_HIDE);  // closing the main window ends the program
      return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

void OpenTapeWindow() {
  WNDCLASSW c{};
  c.lpfnWndProc = TapeProc;
  c.hInstance = g_instance;
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  c.lpszClassName = kTapeClass;
  RegisterClassW(&c);
  RECT m;
  GetWindowRect(g_main, &m);
  // Beside the main window, on the right, as wide as the register's paper.
  const int width = 300, height = 480;
  g_tape = CreateWindowExW(0, kTapeClass, Wide(demo::core::text::kTapeTitle).c_str(), WS_OVERLAPPEDWINDOW, m.right + 8,
                           m.top, width, height, nullptr, nullptr, g_instance, nullptr);
  // Shown without activation, then wWinMain brings the main window to the front.
  ShowWindow(g_tape, SW_SHOWNOACTIVATE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  g_instance = instance;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS |
                                                     ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // Each "--tape" takes the next argument. When it is given twice, the later one wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wcscmp(argv[i], L"--tape") == 0) g_tape_file = argv[i + 1];
  LocalFree(argv);

  // The main window is a modeless dialog. IsDialogMessageW in the loop gives it Tab and keyboard
  // navigation.
  HWND main = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainProc, 0);
  if (!main) return 1;
  ShowWindow(main, show);
  if (!g_tape_file.empty()) {
    OpenTapeWindow();
    SetForegroundWindow(main);
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // After WM_DESTROY, g_main is null and messages go through the plain translate and dispatch.
    if (g_main && IsDialogMessageW(g_main, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Returns the code from PostQuitMessage, carried in WM_QUIT's wParam.
  return int(msg.wParam);
}
