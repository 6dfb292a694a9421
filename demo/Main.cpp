// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTime>
#include <QTreeWidget>

#include <QDeadlineTimer>
#include <QFrame>

#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <thread>

#include "CheckParam.h"
#include "Cursor.h"
#include "DemoText.h"
#include "ExtraDialogs.h"
#include "LineEdit.h"
#include "List.h"
#include "MessageSink.h"
#include "NumEdit.h"
#include "SaleEdit.h"
#include "uReportX.h"
#include "core/Texts.h"

// Set by the TDemoForm constructor and cleared by DestroyForms. The event procedures, Busy and
// TQtScreen all check it for null before touching the window.
TDemoForm* DemoForm = nullptr;

namespace {

constexpr int kClientWidth = 589;  // the least width; wider when the page captions need it
constexpr int kClientHeight = 286;
// The tab area at the bottom; the top panel gets the remaining 286 − 133 = 153 pixels.
constexpr int kPageControlHeight = 133;
// How long a full bar stays visible at 100 percent before it hides.
constexpr int kProgressHideDelayMs = 300;
// Buttons per row on each page: index 5 falls in row 1, column 1.
constexpr int kButtonColumns = 4;
constexpr int kTabHSpace = 14;  // blank beside a tab's caption, both sides together

// One row of tabs, each as wide as its whole caption (Qt tab bars have one row; the window
// widens to hold them).
class TTabStyle : public QProxyStyle {
 public:
  // Wraps the application's current style by name, so the tabs match the rest of the program and
  // only the metric below changes.
  TTabStyle() : QProxyStyle(QApplication::style()->name()) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Less blank around the captions, so that the window stays narrow enough for the tape
    // window beside it on a 1280-pixel screen.
    if (metric == PM_TabBarTabHSpace) return kTabHSpace;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// Tabs along the bottom, with no scroll buttons and no eliding, so every caption is shown whole;
// the window's width is later taken from this bar's size hint.
class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* parent) : QTabWidget(parent), tab_style_(new TTabStyle) {
    // A QStyle set on a widget is not owned by that widget, so parenting it to the page control is
    // what deletes it with the control.
    tab_style_->setParent(this);
    tabBar()->setStyle(tab_style_);
    setTabPosition(QTabWidget::South);
    tabBar()->setMouseTracking(true);  // hot tracking
    tabBar()->setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
  }

 private:
  TTabStyle* tab_style_;
};

// A button's handler runs under the wait cursor: it calls the driver, which can take seconds.
// When it ends the check's preparation has ended too, however it went: a failure stops the
// prepare events before 100 percent, and the bar must not stay.
template <typename Handler>
void Busy(Handler handler) {
  // The scope puts back the previous cursor when Busy returns.
  demo::TCursorScope wait(Qt::WaitCursor);
  handler();
  // Runs after every handler, not only when the prepare events reached 100 percent.
  if (DemoForm) DemoForm->ProgressBar->hide();
}

// The core's screen: the program's message boxes, the status line and the link indicator.
class TQtScreen : public demo::core::Screen {
 public:
  // Core output goes through the program's message and error boxes, and through the status line
  // and link indicator once the window exists.
  void Show(const std::string& text) override { demo::ShowMessage(demo::FromCore(text)); }
  void ShowError(const std::string& caption, const std::string& text) override {
    demo::ShowErrorBox(demo::FromCore(caption), demo::FromCore(text));
  }
  void Status(const std::string& text) override {
    if (DemoForm) DemoForm->SetStatus(demo::FromCore(text));
  }
  void ShowLink(demo::core::Link link, const std::string& text) override {
    if (DemoForm) DemoForm->SetLink(link, demo::FromCore(text));
  }
  // toLatin1 gives 0 for a separator with no Latin-1 form, and the core then gets a point.
  char Separator() const override {
    const char c = demo::DecimalSeparator().toLatin1();
    return c ? c : '.';
  }
};

// A live register answers the disconnect in milliseconds; a silent line would keep the window
// for the driver's whole retry budget (about 17 s).
constexpr int kDisconnectWaitMs = 3000;
// Set when closing stopped waiting for the disconnect thread; DisconnectAbandoned reads it.
std::atomic<bool> g_disconnect_abandoned{false};

// Sets up the line dialog for one use.
void PrepareLineDialog(const QString& caption, bool masked) {
  // The dialog is shared, so its title and echo mode are set again before every use; masked input
  // shows as a password.
  LineEditForm->setWindowTitle(caption);
  LineEditForm->Edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  // 32767 is the largest length QLineEdit accepts, which is also its own default.
  LineEditForm->Edit->setMaxLength(32767);  // no length limit
}

}  // namespace

// --- Event procedures ----------------------------------------------------------------------

void VN_STDCALL PrepareEventProc(int percent) {
  // The driver's progress callback while a check is prepared. Nothing happens before the window
  // exists.
  if (!DemoForm) return;
  QProgressBar* bar = DemoForm->ProgressBar;
  // With the box ticked, pending events are processed first so the bar can repaint while the
  // calling action runs. Percent 0 resets and shows the bar, and 100 holds it for 300 ms and then
  // hides it. With the box unticked, a bar still on screen is hidden.
  if (DemoForm->ProgressCheckBox->isChecked()) {
    QApplication::processEvents();
    if (percent == 0) {
      bar->setValue(0);
      bar->show();
    }
    bar->setValue(percent);
    if (percent == 100) {
      QThread::msleep(kProgressHideDelayMs);
      bar->hide();
    }
  } else if (!bar->isHidden()) {
    bar->hide();
  }
}

// The core builds the message from the driver's code and text; it is shown only while
// ErrorCheckBox is ticked.
void VN_STDCALL ErrorEventProc(int code, const char* text) {
  if (DemoForm && DemoForm->ErrorCheckBox->isChecked())
    demo::ShowMessage(demo::FromCore(demo::core::Actions::ErrorEventText(code, text)));
}

void VN_STDCALL CloseCheckEventProc() {
  if (!DemoForm) return;
  // The check's close time is passed to the core as HH:mm:ss whether or not the message box below
  // is enabled.
  demo::DemoActions().CheckClosed(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString());
  if (DemoForm->CloseCheckBox->isChecked()) demo::ShowMessage(QString::fromUtf8(demo::core::Actions::kCloseCheckText));
}

// --- The window ----------------------------------------------------------------------------

QPushButton* TDemoForm::AddButton(QWidget* page, const char* name, const QString& caption, int index,
                                  void (TDemoForm::*handler)()) {
  auto* b = new QPushButton(caption, page);
  b->setObjectName(name);
  // Grid placement: the column is index % 4 and the row index / 4, with 144 x 30 cells, 136 x 25
  // buttons and an 8-pixel margin. Index 6 lands at x = 8 + 2·144 = 296 and y = 8 + 30 = 38.
  b->setGeometry(8 + (index % kButtonColumns) * 144, 8 + (index / kButtonColumns) * 30, 136, 25);
  // Each button runs its member handler through Busy, so every page button gets the wait cursor
  // and has the progress bar hidden afterwards.
  connect(b, &QPushButton::clicked, this, [this, handler] { Busy([this, handler] { (this->*handler)(); }); });
  return b;
}

TDemoForm::TDemoForm() {
  DemoForm = this;  // the event procedures and the status line find the window from here on
  setObjectName("DemoForm");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // A provisional size; the end of the constructor sets the final one once the tab bar and the
  // status line have been measured.
  setFixedSize(kClientWidth, kClientHeight);

  TopPanel = new QWidget(this);
  TopPanel->setGeometry(0, 0, kClientWidth, kClientHeight - kPageControlHeight);

  ConnectGroupBox = new QGroupBox(QStringLiteral(" Подключение к ККМ "), TopPanel);
  ConnectGroupBox->setGeometry(8, 4, 280, 144);
  auto centred = [](const QString& text, QWidget* parent, QRect where) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(where);
  };
  centred(QStringLiteral("Код поставщика"), ConnectGroupBox, {8, 20, 264, 16});
  CodeEdit = new QLineEdit(QString::fromUtf8(demo::core::text::kSupplierCode), ConnectGroupBox);
  CodeEdit->setObjectName("CodeEdit");
  CodeEdit->setGeometry(8, 38, 264, 22);
  centred(QStringLiteral("Порт"), ConnectGroupBox, {8, 64, 264, 16});
  sePort = new QSpinBox(ConnectGroupBox);
  sePort->setObjectName("sePort");
  // The full int range, so the spin box itself refuses no port number.
  sePort->setRange(INT_MIN, INT_MAX);  // no lower or upper limit
  sePort->setValue(1);
  sePort->setGeometry(8, 82, 264, 22);
  ConnectButton = new QPushButton(QStringLiteral("ConnectKKM"), ConnectGroupBox);
  ConnectButton->setObjectName("ConnectButton");
  ConnectButton->setGeometry(8, 112, 128, 25);
  Button2 = new QPushButton(QStringLiteral("Disconnect"), ConnectGroupBox);
  Button2->setObjectName("Button2");
  Button2->setGeometry(144, 112, 128, 25);
  connect(ConnectButton, &QPushButton::clicked, this, [this] { Busy([this] { ConnectButtonClick(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Busy([this] { Button2Click(); }); });

  auto box = [&](const char* name, const QString& caption, int y, bool ticked) {
    auto* c = new QCheckBox(caption, TopPanel);
    c->setObjectName(name);
    c->setGeometry(298, y, 283, 20);  // widened with the window below
    c->setChecked(ticked);
    return c;
  };
  QueryCheckBox = box("QueryCheckBox", QStringLiteral("Информировать о запросе от ККМ"), 10, false);
  CloseCheckBox = box("CloseCheckBox", QStringLiteral("Сообщать об успешном выводе чека"), 32, false);
  ProgressCheckBox = box("ProgressCheckBox", QStringLiteral("Показывать прогресс подготовки чека"), 54, true);
  ErrorCheckBox = box("ErrorCheckBox", QStringLiteral("Информировать о возникающих ошибках"), 76, true);
  PrintCheckButton = new QPushButton(QStringLiteral("Вывести чек"), TopPanel);
  PrintCheckButton->setObjectName("PrintCheckButton");
  PrintCheckButton->setGeometry(298, 100, 283, 25);
  connect(PrintCheckButton, &QPushButton::clicked, this, [this] { Busy([this] { PrintCheckButtonClick(); }); });
  ProgressBar = new QProgressBar(TopPanel);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setGeometry(298, 131, 283, 16);
  // Stays hidden until PrepareEventProc gets 0 while the progress box is ticked.
  ProgressBar->hide();

  PageControl = new TPageControl(this);
  PageControl->setObjectName("PageControl");
  PageControl->setGeometry(0, kClientHeight - kPageControlHeight, kClientWidth, kPageControlHeight);

  // The pages are created without a parent; addTab reparents each one to the page control.
  CheckTabSheet = new QWidget;
  CheckTabSheet->setObjectName("CheckTabSheet");
  cbClearSalesButton = AddButton(CheckTabSheet, "cbClearSalesButton", QStringLiteral("cbClearSales"), 0,
                                 &TDemoForm::cbClearSalesButtonClick);
  cbAddSaleButton =
      AddButton(CheckTabSheet, "cbAddSaleButton", QStringLiteral("cbAddSale"), 1, &TDemoForm::cbAddSaleButtonClick);
  Button1 = AddButton(CheckTabSheet, "Button1", QStringLiteral("cbDeleteSale"), 2, &TDemoForm::Button1Click);
  GetCheckButton =
      AddButton(CheckTabSheet, "GetCheckButton", QStringLiteral("Содержимое базы"), 3, &TDemoForm::GetCheckButtonClick);
  CheckParamButton = AddButton(CheckTabSheet, "CheckParamButton", QStringLiteral("Параметры чека"), 4,
                               &TDemoForm::CheckParamButtonClick);

  CommonTabSheet = new QWidget;
  CommonTabSheet->setObjectName("CommonTabSheet");
  GetKKMNumButton =
      AddButton(CommonTabSheet, "GetKKMNumButton", QStringLiteral("GetKKMNum"), 0, &TDemoForm::GetKKMNumButtonClick);
  GetKLNumButton =
      AddButton(CommonTabSheet, "GetKLNumButton", QStringLiteral("GetKLNum"), 1, &TDemoForm::GetKLNumButtonClick);
  GetKKMVersButton =
      AddButton(CommonTabSheet, "GetKKMVersButton", QStringLiteral("GetKKMVers"), 2, &TDemoForm::GetKKMVersButtonClick);
  GetSmenaNumButton = AddButton(CommonTabSheet, "GetSmenaNumButton", QStringLiteral("GetSmenaNum"), 3,
                                &TDemoForm::GetSmenaNumButtonClick);
  GetSmenaStatusButton = AddButton(CommonTabSheet, "GetSmenaStatusButton", QStringLiteral("GetSmenaStatus"), 4,
                                   &TDemoForm::GetSmenaStatusButtonClick);
  GetCheckCountButton = AddButton(CommonTabSheet, "GetCheckCountButton", QStringLiteral("GetCheckCount"), 5,
                                  &TDemoForm::GetCheckCountButtonClick);

  AdditionTabSheet = new QWidget;
  AdditionTabSheet->setObjectName("AdditionTabSheet");
  ClearIndicatorButton = AddButton(AdditionTabSheet, "ClearIndicatorButton", QStringLiteral("ClearIndicator"), 0,
                                   &TDemoForm::ClearIndicatorButtonClick);
  FeedButton = AddButton(AdditionTabSheet, "FeedButton", QStringLiteral("Feed"), 1, &TDemoForm::FeedButtonClick);
  LockButton = AddButton(AdditionTabSheet, "LockButton", QStringLiteral("Lock"), 2, &TDemoForm::LockButtonClick);
  UnLockButton =
      AddButton(AdditionTabSheet, "UnLockButton", QStringLiteral("UnLock"), 3, &TDemoForm::UnLockButtonClick);
  PrintStrButton =
      AddButton(AdditionTabSheet, "PrintStrButton", QStringLiteral("PrintStr"), 4, &TDemoForm::PrintStrButtonClick);
  Button4 = AddButton(AdditionTabSheet, "Button4", QStringLiteral("GetVersion"), 5, &TDemoForm::Button4Click);
  btnPrintZReport = AddButton(AdditionTabSheet, "btnPrintZReport", QStringLiteral("PrintZReport"), 6,
                              &TDemoForm::btnPrintZReportClick);
  btnSetProtocolDir = AddButton(AdditionTabSheet, "btnSetProtocolDir", QStringLiteral("SetProtocolDir"), 7,
                                &TDemoForm::btnSetProtocolDirClick);
  btnSetCasherPassword = AddButton(AdditionTabSheet, "btnSetCasherPassword", QStringLiteral("SetCasherPassword"), 8,
                                   &TDemoForm::btnSetCasherPasswordClick);
  btnOpenMoneyBox = AddButton(AdditionTabSheet, "btnOpenMoneyBox", QStringLiteral("OpenMoneyBox"), 9,
                              &TDemoForm::btnOpenMoneyBoxClick);
  btnPrintXReport = AddButton(AdditionTabSheet, "btnPrintXReport", QStringLiteral("PrintXReport"), 10,
                              &TDemoForm::btnPrintXReportClick);

  ExtraTabSheet = new QWidget;
  ExtraTabSheet->setObjectName("ExtraTabSheet");
  btnCheckPrintEx =
      AddButton(ExtraTabSheet, "btnCheckPrintEx", QStringLiteral("CheckPrintEx"), 0, &TDemoForm::btnCheckPrintExClick);
  btnCheckPrint02MK = AddButton(ExtraTabSheet, "btnCheckPrint02MK", QStringLiteral("CheckPrint02MK"), 1,
                                &TDemoForm::btnCheckPrint02MKClick);
  btnStartWait =
      AddButton(ExtraTabSheet, "btnStartWait", QStringLiteral("StartWait"), 2, &TDemoForm::btnStartWaitClick);
  btnStopWait = AddButton(ExtraTabSheet, "btnStopWait", QStringLiteral("StopWait"), 3, &TDemoForm::btnStopWaitClick);
  btnCashInOut =
      AddButton(ExtraTabSheet, "btnCashInOut", QStringLiteral("CashInOut"), 4, &TDemoForm::btnCashInOutClick);
  btnPrintXReportEx = AddButton(ExtraTabSheet, "btnPrintXReportEx", QStringLiteral("PrintXReport"), 5,
                                &TDemoForm::btnPrintXReportExClick);
  btnOpenMoneyBoxEx = AddButton(ExtraTabSheet, "btnOpenMoneyBoxEx", QStringLiteral("OpenMoneyBox"), 6,
                                &TDemoForm::btnOpenMoneyBoxExClick);
  btnGetCashSum =
      AddButton(ExtraTabSheet, "btnGetCashSum", QStringLiteral("GetCashSum"), 7, &TDemoForm::btnGetCashSumClick);

  // Each caption is taken from kPages by position: count() before each addTab equals the new
  // page's index, so the four pages take entries 0 to 3 in order.
  for (QWidget* page : {CheckTabSheet, CommonTabSheet, AdditionTabSheet, ExtraTabSheet})
    PageControl->addTab(page, QString::fromUtf8(demo::core::text::kPages[PageControl->count()]));
  // The window opens on the third page.
  PageControl->setCurrentIndex(2);

  // The status line under the pages: what the last action did, and the connection.
  StatusBar = new QFrame(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  StatusLabel = new QLabel(StatusBar);
  StatusLabel->setObjectName("StatusLabel");
  StatusLabel->setWordWrap(true);
  StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LinkLabel = new QLabel(StatusBar);
  LinkLabel->setObjectName("LinkLabel");
  LinkLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Two lines of text plus 8 pixels, so a status that wraps onto a second line still fits.
  const int status_height = 2 * StatusLabel->fontMetrics().lineSpacing() + 8;
  // Wide enough for a sample of the longest link text, with a 4-pixel margin on each side.
  const int link_width = LinkLabel->fontMetrics().horizontalAdvance(QStringLiteral("ККМ не отвечает (порт 99999)")) + 8;

  // Wide enough for every caption whole; the original's width when they fit in it.
  const int width = std::max(kClientWidth, PageControl->tabBar()->sizeHint().width() + 4);
  const int height = kClientHeight + status_height;
  // The final size is 589 wide, or the tab bar's hint plus 4 when the captions need more, by 286
  // plus the status line's height; the panels below are laid out again to fit it.
  setFixedSize(width, height);
  StatusBar->setGeometry(0, kClientHeight, width, status_height);
  StatusLabel->setGeometry(6, 2, width - link_width - 18, status_height - 4);
  LinkLabel->setGeometry(width - link_width - 6, 2, link_width, status_height - 4);
  TopPanel->setGeometry(0, 0, width, kClientHeight - kPageControlHeight);
  // The right-hand column keeps each widget's x and stretches it to 8 pixels from the new right
  // edge: at a width of 600, a widget at x 298 becomes 294 wide.
  for (QWidget* w : std::initializer_list<QWidget*>{QueryCheckBox, CloseCheckBox, ProgressCheckBox, ErrorCheckBox,
                                                    PrintCheckButton, ProgressBar})
    w->resize(width - 8 - w->x(), w->height());
  PageControl->setGeometry(0, kClientHeight - kPageControlHeight, width, kPageControlHeight);

  // Runs last, once every control exists: it hides buttons and registers the event procedures,
  // which use the check boxes and the bar.
  FormCreate();
}

void TDemoForm::FormCreate() {
  // The suffix is appended to the shared application title, which then becomes the window's title.
  demo::ApplicationTitle() += QString::fromUtf8(demo::core::text::kTitleSuffix);
  // These two stay hidden on the service page; the Extra page has its own OpenMoneyBox and
  // PrintXReport buttons.
  btnOpenMoneyBox->hide();
  btnPrintXReport->hide();
  setWindowTitle(demo::ApplicationTitle());
  // From here on the driver's prepare, error and close-check events reach the procedures above.
  demo::DemoActions().RegisterEvents(&PrepareEventProc, &ErrorEventProc, &CloseCheckEventProc);
}

bool TDemoForm::FormCloseQuery() {
  if (closing_) return true;  // a second close while the first one waits
  closing_ = true;
  // Events are cleared first, so no callback touches the window while it waits or after it goes.
  demo::DemoActions().ClearEvents();
  // The disconnect runs beside the window, which says what it waits for; a line that has not
  // answered by the bound is left to the end of the program, which closes the port.
  SetStatus(QString::fromUtf8(demo::core::text::kDisconnecting));
  // The window is disabled for the wait, and the loop below also excludes user input; only
  // repaints and other non-input events run.
  setEnabled(false);
  // The flag is shared with the detached thread, so it stays alive for the thread even after this
  // function returns.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([done] {
    DisconnectKKM();
    *done = true;
  }).detach();
  // Polls every 10 ms for at most kDisconnectWaitMs, so the disconnecting status stays painted.
  QDeadlineTimer deadline(kDisconnectWaitMs);
  while (!*done && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(10);
  }
  // If time ran out, the abandonment is recorded for DisconnectAbandoned while the thread goes on
  // running.
  if (!*done) g_disconnect_abandoned = true;
  setEnabled(true);
  closing_ = false;
  // Both paths return true, so closeEvent accepts the close.
  return true;
}

void TDemoForm::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

// --- Connection and check ------------------------------------------------------------------

void TDemoForm::ConnectButtonClick() { demo::DemoActions().Connect(demo::ToCore(CodeEdit->text()), sePort->value()); }

// The connection and check buttons go straight to the core; Busy already wraps them.
void TDemoForm::Button2Click() { demo::DemoActions().Disconnect(); }

void TDemoForm::PrintCheckButtonClick() { demo::DemoActions().PrintCheck(); }

// --- Sales buffer --------------------------------------------------------------------------

void TDemoForm::cbClearSalesButtonClick() { demo::DemoActions().ClearSales(); }

void TDemoForm::cbAddSaleButtonClick() {
  // A cancelled sale dialog adds nothing.
  if (SaleForm->ShowModal() != TSaleForm::mrOk) return;
  demo::DemoActions().AddSale(SaleForm->Sale());
}

void TDemoForm::Button1Click() {
  // NumEditForm is shared with Feed, so the title and the explanation are set before each use.
  NumEditForm->setWindowTitle(QString::fromUtf8(demo::core::text::kDeleteSaleCaption));
  NumEditForm->InfoLabel->setText(QString::fromUtf8(demo::core::text::kDeleteSaleInfo));
  if (NumEditForm->ShowModal() != TNumEditForm::mrOk) return;
  demo::DemoActions().DeleteSale(NumEditForm->SpinEdit->value());
}

void TDemoForm::GetCheckButtonClick() {
  // Cleared before the read, so the dialog never holds the rows of an earlier buffer; a failed
  // read shows nothing.
  ListForm->ListView->clear();
  demo::core::BufferList list;
  if (!demo::DemoActions().ReadBuffer(&list)) return;
  ListForm->Fill(list, demo::FromCore(demo::DemoActions().BufferHeader(list)));
  // The core is told the buffer was shown after the rows are filled and before the modal dialog
  // opens.
  demo::DemoActions().BufferShown(list);
  ListForm->ShowModal();
}

void TDemoForm::CheckParamButtonClick() { CheckParamForm->ShowModal(); }

// --- Statistics ----------------------------------------------------------------------------

void TDemoForm::GetKKMNumButtonClick() { demo::DemoActions().KKMNum(); }
void TDemoForm::GetKLNumButtonClick() { demo::DemoActions().KLNum(); }
void TDemoForm::GetKKMVersButtonClick() { demo::DemoActions().KKMVers(); }
void TDemoForm::GetSmenaNumButtonClick() { demo::DemoActions().SmenaNum(); }
void TDemoForm::GetSmenaStatusButtonClick() { demo::DemoActions().SmenaStatus(); }
void TDemoForm::GetCheckCountButtonClick() { demo::DemoActions().CheckCount(); }

// --- Service -------------------------------------------------------------------------------

void TDemoForm::ClearIndicatorButtonClick() { demo::DemoActions().ClearIndicator(); }

void TDemoForm::FeedButtonClick() {
  // The number of lines comes from the spin box once the dialog has closed.
  NumEditForm->InfoLabel->setText(QString::fromUtf8(demo::core::text::kFeedInfo));
  NumEditForm->ShowModal();
  demo::DemoActions().Feed(NumEditForm->SpinEdit->value());
}

void TDemoForm::LockButtonClick() { demo::DemoActions().Lock(); }

void TDemoForm::UnLockButtonClick() { demo::DemoActions().UnLock(); }

void TDemoForm::PrintStrButtonClick() {
  // The printed line is shown plainly; the Z report and the cashier password use masked input.
  PrepareLineDialog(QString::fromUtf8(demo::core::text::kPrintStrCaption), false);
  LineEditForm->ShowModal();
  demo::DemoActions().PrintStr(demo::ToCore(LineEditForm->Edit->text()));
}

void TDemoForm::Button4Click() { demo::DemoActions().Version(); }

void TDemoForm::btnPrintZReportClick() {
  PrepareLineDialog(QString::fromUtf8(demo::core::text::kZReportCaption), true);
  LineEditForm->ShowModal();
  demo::DemoActions().PrintZReport(demo::ToCore(LineEditForm->Edit->text()));
}

void TDemoForm::btnSetProtocolDirClick() {
  PrepareLineDialog(QString::fromUtf8(demo::core::text::kProtocolDirCaption), false);
  LineEditForm->ShowModal();
  demo::DemoActions().SetProtocolDir(demo::ToCore(LineEditForm->Edit->text()));
}

void TDemoForm::btnSetCasherPasswordClick() {
  PrepareLineDialog(QString::fromUtf8(demo::core::text::kCashierPasswordCaption), true);
  // The password is only set when the dialog ends with Ok.
  if (LineEditForm->ShowModal() != TLineEditForm::mrOk) return;
  demo::DemoActions().SetCasherPassword(demo::ToCore(LineEditForm->Edit->text()));
}

// --- "Дополнительно" -----------------------------------------------------------------------

void TDemoForm::SetStatus(const QString& text) {
  // The tooltip holds the whole text when two lines are not enough.
  StatusLabel->setText(text);
  StatusLabel->setToolTip(text);
}

void TDemoForm::SetLink(demo::core::Link link, const QString& text) {
  LinkLabel->setText(text);
  // One colour for connected, another for silent, and a third for any other link state.
  const char* colour = link == demo::core::Link::kConnected ? "#1b7f2a"
                       : link == demo::core::Link::kSilent  ? "#b00020"
                                                            : "#555555";
  LinkLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(QLatin1String(colour)));
}

void TDemoForm::btnCheckPrintExClick() {
  if (CopiesForm->ShowModal() != TCopiesForm::mrOk) return;
  // The copies value is −1 … 9, as the spin box limits it.
  demo::DemoActions().CheckPrintEx(CopiesForm->CopiesEdit->value());
}

void TDemoForm::btnCheckPrint02MKClick() { demo::DemoActions().CheckPrint02MK(); }

void TDemoForm::btnStartWaitClick() { demo::DemoActions().StartWait(); }

void TDemoForm::btnStopWaitClick() { demo::DemoActions().StopWait(); }

void TDemoForm::btnCashInOutClick() {
  if (CashInOutForm->ShowModal() != TCashInOutForm::mrOk) return;
  // Kopecks is only read after mrOk, the one path on which OkButtonClick stored a checked amount.
  demo::DemoActions().CashInOut(CashInOutForm->Kopecks());
}

void TDemoForm::btnPrintXReportExClick() {
  if (frmReportX->ShowModal() != TfrmReportX::mrOk) return;
  // Passes the password and the index of the chosen report type.
  demo::DemoActions().PrintXReport(demo::ToCore(frmReportX->edPassword->text()),
                                   frmReportX->cbReportType->currentIndex());
}

void TDemoForm::btnOpenMoneyBoxExClick() {
  PrepareLineDialog(QString::fromUtf8(demo::core::text::kCashierPasswordCaption), true);
  if (LineEditForm->ShowModal() != TLineEditForm::mrOk) return;
  demo::DemoActions().OpenMoneyBox(demo::ToCore(LineEditForm->Edit->text()));
}

void TDemoForm::btnGetCashSumClick() { demo::DemoActions().CashSum(); }

// --- Program start -------------------------------------------------------------------------

namespace demo {

// Function-local statics are created on the first call. The screen finishes construction before
// the actions object that takes it, so it is destroyed after it.
core::Actions& DemoActions() {
  static TQtScreen screen;
  static core::Actions actions(core::Imports(), screen);
  return actions;
}

// True when closing stopped waiting for DisconnectKKM.
bool DisconnectAbandoned() { return g_disconnect_abandoned; }

// The main window comes first: frmReportX takes it in its constructor, and every dialog is
// reparented to it below.
void CreateForms() {
  DemoForm = new TDemoForm;
  SetMainWindow(DemoForm);
  LineEditForm = new TLineEditForm;
  SaleForm = new TSaleForm;
  ListForm = new TListForm;
  CheckParamForm = new TCheckParamForm;
  NumEditForm = new TNumEditForm;
  frmReportX = new TfrmReportX(DemoForm);
  CopiesForm = new TCopiesForm;
  CashInOutForm = new TCashInOutForm;
  // Each dialog belongs to the main window (the window manager keeps it above the main window and
  // offers no minimise for it), and still opens where its form says.
  for (QWidget* form : std::initializer_list<QWidget*>{LineEditForm, SaleForm, ListForm, CheckParamForm, NumEditForm,
                                                       frmReportX, CopiesForm, CashInOutForm})
    form->setParent(DemoForm, form->windowFlags());
}

// The dialogs are deleted before the main window. After CreateForms they are its children, so
// deleting the main window first would already destroy them through Qt's parent ownership. The
// main window is unregistered before its own deletion, and every global is then reset to null.
void DestroyForms() {
  delete CashInOutForm;
  delete CopiesForm;
  CashInOutForm = nullptr;
  CopiesForm = nullptr;
  delete frmReportX;
  delete NumEditForm;
  delete CheckParamForm;
  delete ListForm;
  delete SaleForm;
  delete LineEditForm;
  SetMainWindow(nullptr);
  delete DemoForm;
  frmReportX = nullptr;
  NumEditForm = nullptr;
  CheckParamForm = nullptr;
  ListForm = nullptr;
  SaleForm = nullptr;
  LineEditForm = nullptr;
  DemoForm = nullptr;
}

}  // namespace demo
