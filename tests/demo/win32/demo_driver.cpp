// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Works VellNordaDemo.exe's windows from outside, as a user would, and reads what they show:
// the boxes' texts through FindWindow/GetWindowText, the dialogs' fields through their
// controls. Prints one "ok"/"FAIL" line per step (UTF-8) and exits 1 when a step failed.
//   demo_driver.exe DEMO_EXE PORT FLAG_FILE SHOT_DIR TAPE_FILE
// FLAG_FILE exists while the driver's wait dialog asks for [ИТОГ]: the script outside presses
// the emulator's key meanwhile. SHOT_DIR receives a picture of every window it met. TAPE_FILE
// is the emulator's tape, which the demo shows in its tape window (--tape). FLAG_FILE.stop asks
// the script to stop the register before the window is closed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../../demo/win32/resource.h"

namespace {

// Starts the demo with its tape window and finds its main window. It then walks through purchases,
// checks, cash, reports, statistics and closing, filling dialogs and pressing their buttons by
// posted messages. Every wait goes through WaitFor or Gone, which poll the demo's visible dialogs
// until a guard runs out, so a missing window becomes a failed Check instead of a stuck run.
// Message boxes are read and dismissed through TakeBox, ExpectBoxes and ExpectNoBox. The steps
// must run in this order, since each leaves the demo in the state the next one expects.
constexpr DWORD kGuardMs = 60000;  // a window that does not come is a failure, not a hang
// The main window and the demo's message boxes share this title. FindProc skips g_main, so
// WaitFor(kTitle) finds only the boxes.
const wchar_t kTitle[] = L"Демонстрация режима \"Торговый шлюз\" для ККМ Норда-02МК";
// Counted by Check; any nonzero count makes wmain return 1.
int g_failures = 0;
// Set once the demo starts; FindProc ignores the windows of every other process.
DWORD g_demo_pid = 0;
HWND g_main = nullptr;
// The picture directory from argv[4]; when it is empty, Shot does nothing.
std::wstring g_shots;

// Converts in two passes: the first call only measures the UTF-8 length, and the second fills a
// string of that size. An empty input returns early, before a zero length reaches the calls.
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Flushes after each line, so the outside script sees progress as it happens.
void Check(bool ok, const std::wstring& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", Utf8(what).c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

// Reads at most 2047 characters. The timeout with SMTO_ABORTIFHUNG gives up after 5 s, or at once
// on a hung demo, leaving the empty text set beforehand.
std::wstring Text(HWND w) {
  wchar_t buf[2048];
  buf[0] = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, 2048, LPARAM(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buf;
}

// Carries the wanted title into FindProc and the match back out.
struct Find {
  std::wstring title;
  HWND found;
};

// Skips windows of other processes, hidden windows, the main window and anything not of the
// standard dialog class. Returning FALSE stops EnumWindows at the first match.
BOOL CALLBACK FindProc(HWND w, LPARAM lp) {
  auto* f = reinterpret_cast<Find*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != g_demo_pid || !IsWindowVisible(w) || w == g_main) return TRUE;
  wchar_t cls[64];
  GetClassNameW(w, cls, 64);
  if (std::wstring(cls) != L"#32770") return TRUE;
  if (f->title.empty() || Text(w) == f->title) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

// A visible dialog window of the demo with this title ("" any), or null after the guard.
HWND WaitFor(const std::wstring& title, DWORD guard = kGuardMs) {
  // The unsigned difference of tick counts stays correct across the counter's wraparound.
  const DWORD start = GetTickCount();
  do {
    Find f{title, nullptr};
    EnumWindows(FindProc, LPARAM(&f));
    if (f.found) {
      Sleep(150);  // drawn
      return f.found;
    }
    Sleep(50);
  } while (GetTickCount() - start < guard);
  return nullptr;
}

// True once the window is destroyed or hidden; false if it is still shown after the guard.
bool Gone(HWND w, DWORD guard = kGuardMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(w) && IsWindowVisible(w)) {
    if (GetTickCount() - start > guard) return false;
    Sleep(50);
  }
  return true;
}

// A picture of the window, frame included, as a 24-bit BMP.
void Shot(HWND w, const std::wstring& name) {
  // Forces a repaint and waits, so that the copy taken from the screen holds the current contents,
  // including anything lying over the window.
  if (g_shots.empty()) return;
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(200);
  RECT r;
  GetWindowRect(w, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // A positive height asks GetDIBits for bottom-up rows, the order a BMP file stores them in.
  BITMAPINFOHEADER h{sizeof h, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Rows of a 24-bit DIB are padded to 4 bytes: a width of 101 gives 303 bytes, rounded up to 304.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(std::size_t(stride) * height);
  GetDIBits(mem, bmp, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS);
  // The file header holds the total size and the offset of the pixels, which follow right after
  // both headers.
  BITMAPFILEHEADER f{0x4d42, DWORD(sizeof f + sizeof h + pixels.size()), 0, 0, DWORD(sizeof f + sizeof h)};
  const std::wstring path = g_shots + L"\\" + name + L".bmp";
  if (FILE* out = _wfopen(path.c_str(), L"wb")) {
    fwrite(&f, sizeof f, 1, out);
    fwrite(&h, sizeof h, 1, out);
    fwrite(pixels.data(), 1, pixels.size(), out);
    fclose(out);
  }
  // The old bitmap goes back into the memory DC before the new one is deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

// Posted, not sent: a click often opens a modal dialog or box, and a sent message would not return
// until that closed.
void Click(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}
// Sent with a timeout, so the text is in place before the next step without hanging on a stuck
// demo.
void Set(HWND dialog, int id, const std::wstring& text) {
  SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0, LPARAM(text.c_str()), SMTO_ABORTIFHUNG, 5000, nullptr);
}

// The text of a message box (its static control 0xFFFF), then its OK.
std::wstring TakeBox(const std::wstring& shot = {}) {
  // Returns a marker text instead of failing here, so the caller's comparison reports the missing
  // box.
  HWND box = WaitFor(kTitle);
  if (!box) return L"<no box>";
  const std::wstring text = Text(GetDlgItem(box, 0xFFFF));
  if (!shot.empty()) Shot(box, shot);
  // Posting IDOK closes the box, and Gone waits so that the next WaitFor cannot find the same box
  // again.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  Gone(box);
  return text;
}

void ExpectBoxes(const std::wstring& step, const std::vector<std::wstring>& expected, const std::wstring& shot = {}) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::wstring text = TakeBox(i == 0 ? shot : std::wstring());
    // A trailing '*' asks for a prefix match: "A = *" matches "A = 5", and "*" alone matches any
    // text. Boxes are taken in order, and only the first one is pictured.
    const bool prefix = !expected[i].empty() && expected[i].back() == L'*';
    const std::wstring want = prefix ? expected[i].substr(0, expected[i].size() - 1) : expected[i];
    const bool ok = prefix ? text.rfind(want, 0) == 0 : text == want;
    Check(ok, step + L": box \"" + text + L"\"" + (ok ? L"" : L", expected \"" + expected[i] + L"\""));
  }
}

// Nothing shows for a while: no box came for a step that succeeds silently.
void ExpectNoBox(const std::wstring& step) {
  // Waits only 1.5 s. A box that does show is dismissed so it cannot block later steps.
  HWND box = WaitFor(kTitle, 1500);
  Check(!box, step + L": no box" + (box ? L" (got \"" + Text(GetDlgItem(box, 0xFFFF)) + L"\")" : L""));
  if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
}

std::wstring Status() { return Text(GetDlgItem(g_main, IDC_STATUS)); }

// 0x1300 + 48 switches the tab control to this page; the pause lets the page change before its
// buttons are used.
void Page(int page) {
  HWND tabs = GetDlgItem(g_main, IDC_PAGES);
  SendMessageW(tabs, 0x1300 + 48 /* TCM_SETCURFOCUS */, WPARAM(page), 0);
  Sleep(200);
}

// Each page's button ids sit in a block of 20 from IDC_PAGE_BUTTON: page 3, index 4 is
// IDC_PAGE_BUTTON + 64.
void PageButton(int page, int index) { Click(g_main, IDC_PAGE_BUTTON + page * 20 + index); }

// Price and quantity go in as text, so either separator reaches the demo's own parsing.
void AddSale(const std::wstring& name, const std::wstring& price, const std::wstring& qty, bool shot = false) {
  PageButton(0, 1);
  HWND d = WaitFor(L"Параметры покупки");
  Check(d != nullptr, L"the purchase dialog opens");
  if (!d) return;
  Set(d, IDC_NAME, name);
  Set(d, IDC_PRICE, price);
  Set(d, IDC_QTY, qty);
  if (shot) Shot(d, L"dialog_sale");
  Click(d, IDC_OK);
  Check(Gone(d), L"the purchase dialog closes on Ok");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Fewer than five arguments exits with 2, apart from the 1 used for failed steps.
  if (argc < 6) return 2;
  const std::wstring demo = argv[1], port = argv[2], flag = argv[3], tape_file = argv[5];
  g_shots = argv[4];
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The quoted program path comes first, since the child's argv[0] is read from there.
  // CreateProcessW needs a writable buffer, hence command.data().
  std::wstring command = L"\"" + demo + L"\" --tape \"" + tape_file + L"\"";
  if (!CreateProcessW(demo.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    Check(false, L"VellNordaDemo.exe starts");
    return 1;
  }
  g_demo_pid = pi.dwProcessId;
  const DWORD start = GetTickCount();
  while (!(g_main = FindWindowW(L"#32770", kTitle)) && GetTickCount() - start < kGuardMs) Sleep(100);
  Check(g_main != nullptr, L"the main window opens with its title");
  if (!g_main) return 1;
  // Lets the main window finish drawing before the first pictures.
  Sleep(500);
  for (int page = 0; page < 4; ++page) {
    Page(page);
    Shot(g_main, L"main_page" + std::to_wstring(page + 1));
  }
  Page(2);

  HWND tape = FindWindowW(L"VellNordaDemoTape", L"Лента эмулятора ККМ");
  Check(tape != nullptr, L"--tape: the tape window opens");
  RECT main_rect{}, tape_rect{}, box_rect{}, overlap{};
  GetWindowRect(g_main, &main_rect);
  if (tape) GetWindowRect(tape, &tape_rect);
  // With no tape window, tape_rect stays empty and this check passes; only the previous check
  // reports the missing window.
  Check(!IntersectRect(&overlap, &main_rect, &tape_rect), L"the tape window beside the main window, not over it");

  Set(g_main, IDC_PORT, port);
  Click(g_main, IDC_CONNECT);
  // The box is only measured here and stays open; ExpectBoxes finds it again and takes it.
  if (HWND box = WaitFor(kTitle)) {
    GetWindowRect(box, &box_rect);
    Check(GetWindow(box, GW_OWNER) == g_main && !IntersectRect(&overlap, &box_rect, &tape_rect),
          L"a box opens over the main window, not over the tape");
  }
  ExpectBoxes(L"ConnectKKM", {L"Связь с ККМ успешно установлена"}, L"box_connected");
  Check(Text(GetDlgItem(g_main, IDC_LINK)) == L"Связь с ККМ: порт " + port, L"the indicator: connected");

  Page(0);
  AddSale(L"Хлеб ржаной", L"45.90", L"1", true);
  AddSale(L"Молоко 1 л", L"79,50", L"2");
  AddSale(L"Сыр", L"120,00", L"0.25");
  // The three purchases above, using both separators and a fractional quantity, must all be in the
  // buffer.
  Check(Status().rfind(L"cbAddSale: покупка «Сыр» добавлена; в буфере покупок: 3", 0) == 0,
        L"status after three purchases: " + Status());
  PageButton(0, 3);
  if (HWND list = WaitFor(L"Внутренняя база товаров")) {
    Shot(list, L"dialog_list");
    Click(list, IDC_OK);
    Check(Gone(list), L"the buffer list shows and closes");
  } else {
    Check(false, L"the buffer list opens");
  }
  PageButton(0, 4);
  if (HWND params = WaitFor(L"Параметры чека")) {
    Shot(params, L"dialog_check_params");
    Set(params, IDC_CASH, L"500");
    Click(params, IDC_OK);
    Check(Gone(params), L"the check parameters take cash 500");
  }
  // Printing is expected to succeed without a box, after which the check's lines reach the tape
  // the demo shows.
  Click(g_main, IDC_PRINT_CHECK);
  ExpectNoBox(L"Вывести чек");
  if (tape) {
    const DWORD since = GetTickCount();
    bool shown = false;
    // Polls the tape window's child with id 1 for up to 10 s, until the first purchase's name
    // appears.
    while (!(shown = Text(GetDlgItem(tape, 1)).find(L"Хлеб ржаной") != std::wstring::npos) &&
           GetTickCount() - since < 10000)
      Sleep(100);
    Check(shown, L"the tape window shows the check");
    Shot(tape, L"tape_window");
  }
  Check(Status().rfind(L"Вывести чек: чек на сумму", 0) == 0, L"status after the check: " + Status());

  // The check with two copies.
  AddSale(L"Чай", L"10", L"1");
  Page(3);
  PageButton(3, 0);
  // Two copies are asked for, and the status below must report them.
  if (HWND copies = WaitFor(L"CheckPrintEx: печать чека с копиями")) {
    Set(copies, IDC_COPIES, L"2");
    Shot(copies, L"dialog_copies");
    Click(copies, IDC_OK);
    Gone(copies);
  } else {
    Check(false, L"the copies dialog opens");
  }
  ExpectNoBox(L"CheckPrintEx");
  Check(Status() == L"CheckPrintEx: чек напечатан, копий после него: 2.", L"status: " + Status());

  // CheckPrint02MK, confirmed with [ИТОГ] on the register while the driver's dialog waits.
  AddSale(L"Кофе", L"120", L"1");
  PageButton(3, 1);
  HWND wait = WaitFor(L"Информация");
  Check(wait != nullptr, L"CheckPrint02MK: the driver's wait dialog");
  if (wait) {
    Shot(wait, L"dialog_wait");
    // Creating FLAG_FILE is the script's cue to press the register's key. The wait dialog closing
    // is the confirmation, and the file is then removed.
    if (FILE* f = _wfopen(flag.c_str(), L"w")) fclose(f);
    Check(Gone(wait), L"CheckPrint02MK: confirmed on the register");
    DeleteFileW(flag.c_str());
  }
  ExpectNoBox(L"CheckPrint02MK");
  Check(Status() == L"CheckPrint02MK: чек подтверждён на ККМ и напечатан.", L"status: " + Status());
  Shot(g_main, L"main_after_check");

  // A deposit and an X report.
  PageButton(3, 4);
  if (HWND cash = WaitFor(L"CashInOut: внесение и выплата")) {
    Set(cash, IDC_AMOUNT, L"150,50");
    Shot(cash, L"dialog_cash_in_out");
    Click(cash, IDC_OK);
    Gone(cash);
  }
  ExpectNoBox(L"CashInOut");
  // The status may carry either separator, so both forms are accepted.
  Check(Status() == L"CashInOut: внесено в кассу 150,50 р." || Status() == L"CashInOut: внесено в кассу 150.50 р.",
        L"status: " + Status());
  PageButton(3, 5);
  if (HWND x = WaitFor(L"Параметры X отчёта")) {
    Set(x, IDC_PASSWORD, L"30");
    Shot(x, L"dialog_x_report");
    Click(x, IDC_OK);
    Gone(x);
  }
  ExpectNoBox(L"PrintXReport");
  Check(Status() == L"PrintXReport: X-отчёт «Итоговый» напечатан.", L"status: " + Status());

  // Each statistics button.
  Page(1);
  // A '*' ends each text whose value varies; the fifth button must report exactly an open shift.
  const struct {
    int index;
    const wchar_t* box;
  } queries[] = {{0, L"Заводской номер ККМ = *"}, {1, L"Номер текущей контрольной ленты = *"},
                 {2, L"Версия ПО ККМ = *"},       {3, L"Номер текущей смены = *"},
                 {4, L"Смена открыта"},           {5, L"Количество закрытых чеков в текущей смене = *"}};
  for (const auto& q : queries) {
    PageButton(1, q.index);
    // Only the first button's box is pictured.
    ExpectBoxes(L"statistics button " + std::to_wstring(q.index + 1), {q.box}, q.index == 0 ? L"box_kkm_number" : L"");
  }

  // The Z report: a wrong password refused (the error event's box, then the handler's), then the right one.
  Page(2);
  PageButton(2, 6);
  // The title is matched exactly as the demo spells it.
  if (HWND line = WaitFor(L"Введите пароль адмистратора")) {
    Set(line, IDC_EDIT, L"99");
    Shot(line, L"dialog_line");
    Click(line, IDC_OK);
    Gone(line);
  }
  // A wrong password gives two boxes in order: the library's error event, matched by prefix, then
  // the handler's box, whose text is not checked.
  ExpectBoxes(L"PrintZReport, wrong password",
              {L"VellNordaLib.dll сгенерировала сообщение об ошибке.\r\nКод ошибки = *", L"*"}, L"box_error_event");
  Check(Status().rfind(L"PrintZReport: Z-отчёт не напечатан: ", 0) == 0, L"status: " + Status());
  // Same dialog again, with the password the X report used; this time no box may appear.
  PageButton(2, 6);
  if (HWND line = WaitFor(L"Введите пароль адмистратора")) {
    Set(line, IDC_EDIT, L"30");
    Click(line, IDC_OK);
    Gone(line);
  }
  ExpectNoBox(L"PrintZReport");
  Check(Status() == L"PrintZReport: Z-отчёт напечатан, смена закрыта.", L"status: " + Status());

  // The number dialog for Feed, then the program closes.
  PageButton(2, 1);
  // The empty title takes whichever demo dialog opens first.
  if (HWND num = WaitFor(L"")) {
    Shot(num, L"dialog_number");
    Click(num, IDC_OK);
    Gone(num);
  }
  ExpectNoBox(L"Feed");
  // Closing while the register does not answer: the script stops it when FLAG_FILE.stop appears.
  const std::wstring stop = flag + L".stop";
  // Creating FLAG_FILE.stop asks the script to stop the register; the pause gives it time before
  // WM_CLOSE.
  if (FILE* f = _wfopen(stop.c_str(), L"w")) fclose(f);
  Sleep(1500);
  const DWORD closing = GetTickCount();
  PostMessageW(g_main, WM_CLOSE, 0, 0);
  // Waits up to 30 s on the process handle, but the check below requires the exit within 8 s of
  // WM_CLOSE.
  const bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
  const DWORD took = GetTickCount() - closing;
  std::printf("closing with a silent register took %.1f s\n", took / 1000.0);
  Check(ended && took < 8000, L"the program ends within the 8 s guard when its window closes on a silent register");
  std::printf("%d failure(s)\n", g_failures);
  return g_failures ? 1 : 0;
}
