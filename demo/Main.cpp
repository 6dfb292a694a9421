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

#include <climits>
#include <cmath>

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

TDemoForm* DemoForm = nullptr;

namespace {

constexpr int kClientWidth = 589;  // the least width; wider when the page captions need it
constexpr int kClientHeight = 286;
constexpr int kPageControlHeight = 133;
constexpr int kProgressHideDelayMs = 300;
constexpr int kButtonColumns = 4;
constexpr int kTabHSpace = 14;  // blank beside a tab's caption, both sides together

QString ErrorText() { return demo::FromDriver(GetErrorMsg()); }

// One row of tabs, each as wide as its whole caption (Qt tab bars have one row; the window
// widens to hold them).
class TTabStyle : public QProxyStyle {
 public:
  TTabStyle() : QProxyStyle(QApplication::style()->name()) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Less blank around the captions, so that the window stays narrow enough for the tape
    // window beside it on a 1280-pixel screen.
    if (metric == PM_TabBarTabHSpace) return kTabHSpace;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

class TPageControl : public QTabWidget {
 public:
  explicit TPageControl(QWidget* parent) : QTabWidget(parent), tab_style_(new TTabStyle) {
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
template <typename Handler>
void Busy(Handler handler) {
  demo::TCursorScope wait(Qt::WaitCursor);
  handler();
}

// Sets up the line dialog for one use.
void PrepareLineDialog(const QString& caption, bool masked) {
  LineEditForm->setWindowTitle(caption);
  LineEditForm->Edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  LineEditForm->Edit->setMaxLength(32767);  // no length limit
}

// A number text that cannot be converted ends the handler with the conversion error box.
template <typename Body>
void Guarded(Body body) {
  try {
    body();
  } catch (const demo::ConversionError& e) {
    demo::ShowConversionError(e.message);
  }
}

}  // namespace

// --- Event procedures ----------------------------------------------------------------------

void VN_STDCALL PrepareEventProc(int percent) {
  if (!DemoForm) return;
  QProgressBar* bar = DemoForm->ProgressBar;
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

void VN_STDCALL ErrorEventProc(int code, const char* text) {
  if (DemoForm && DemoForm->ErrorCheckBox->isChecked())
    demo::ShowMessage(QStringLiteral("VellNordaLib.dll сгенерировала сообщение об ошибке.\r\nКод ошибки = ") +
                      QString::number(code) + QStringLiteral("  Текст: ") + demo::FromDriver(text));
}

void VN_STDCALL CloseCheckEventProc() {
  if (!DemoForm) return;
  DemoForm->SetWaitStatus(
      QStringLiteral("%1: чек напечатан.").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
  if (DemoForm->CloseCheckBox->isChecked()) demo::ShowMessage(QStringLiteral("Вывод чека успешно завершен."));
}

// --- The window ----------------------------------------------------------------------------

QPushButton* TDemoForm::AddButton(QWidget* page, const char* name, const QString& caption, int index,
                                  void (TDemoForm::*handler)()) {
  auto* b = new QPushButton(caption, page);
  b->setObjectName(name);
  b->setGeometry(8 + (index % kButtonColumns) * 144, 8 + (index / kButtonColumns) * 30, 136, 25);
  connect(b, &QPushButton::clicked, this, [this, handler] { Busy([this, handler] { (this->*handler)(); }); });
  return b;
}

TDemoForm::TDemoForm() {
  setObjectName("DemoForm");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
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
  CodeEdit = new QLineEdit(QStringLiteral("0a1b2c3d4e5f6071"), ConnectGroupBox);
  CodeEdit->setObjectName("CodeEdit");
  CodeEdit->setGeometry(8, 38, 264, 22);
  centred(QStringLiteral("Порт"), ConnectGroupBox, {8, 64, 264, 16});
  sePort = new QSpinBox(ConnectGroupBox);
  sePort->setObjectName("sePort");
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
  ProgressBar->hide();

  PageControl = new TPageControl(this);
  PageControl->setObjectName("PageControl");
  PageControl->setGeometry(0, kClientHeight - kPageControlHeight, kClientWidth, kPageControlHeight);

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
  WaitStatusLabel = new QLabel(ExtraTabSheet);
  WaitStatusLabel->setObjectName("WaitStatusLabel");
  WaitStatusLabel->setWordWrap(true);
  WaitStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  WaitStatusLabel->setGeometry(8, 68, 4 * 144 - 8, 2 * WaitStatusLabel->fontMetrics().lineSpacing() + 2);

  PageControl->addTab(CheckTabSheet, QStringLiteral("Управление внутренней базой"));
  PageControl->addTab(CommonTabSheet, QStringLiteral("Получение статистики по KKM"));
  PageControl->addTab(AdditionTabSheet, QStringLiteral("Сервисные функции"));
  PageControl->addTab(ExtraTabSheet, QStringLiteral("Дополнительно"));
  PageControl->setCurrentIndex(2);

  // Wide enough for every caption whole; the original's width when they fit in it.
  const int width = std::max(kClientWidth, PageControl->tabBar()->sizeHint().width() + 4);
  setFixedSize(width, kClientHeight);
  TopPanel->setGeometry(0, 0, width, kClientHeight - kPageControlHeight);
  for (QWidget* w : std::initializer_list<QWidget*>{QueryCheckBox, CloseCheckBox, ProgressCheckBox, ErrorCheckBox,
                                                    PrintCheckButton, ProgressBar})
    w->resize(width - 8 - w->x(), w->height());
  PageControl->setGeometry(0, kClientHeight - kPageControlHeight, width, kPageControlHeight);

  FormCreate();
}

void TDemoForm::FormCreate() {
  demo::ApplicationTitle() += QStringLiteral(" \"Торговый шлюз\" для ККМ Норда-02МК");
  btnOpenMoneyBox->hide();
  btnPrintXReport->hide();
  setWindowTitle(demo::ApplicationTitle());
  SetChPrepareEvent(&PrepareEventProc);
  SetErrorEvent(&ErrorEventProc);
  SetCloseCheckEvent(&CloseCheckEventProc);
}

bool TDemoForm::FormCloseQuery() {
  SetErrorEvent(nullptr);
  SetChPrepareEvent(nullptr);
  SetQueryEvent(nullptr);
  SetCloseCheckEvent(nullptr);
  DisconnectKKM();
  return true;
}

void TDemoForm::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

// --- Connection and check ------------------------------------------------------------------

void TDemoForm::ConnectButtonClick() {
  SetSupplierCode(demo::ToDriver(CodeEdit->text()).constData());
  if (ConnectKKM(sePort->value()) == 1)
    demo::ShowMessage(QStringLiteral("Связь с ККМ успешно установлена"));
  else
    demo::ShowMessage(QStringLiteral("Невозможно установить связь  с ККМ: ") + ErrorText());
}

void TDemoForm::Button2Click() {
  DisconnectKKM();
  demo::ShowMessage(ErrorText());
}

void TDemoForm::PrintCheckButtonClick() {
  if (CheckPrint() != 1) demo::ShowMessage(ErrorText());
}

// --- Sales buffer --------------------------------------------------------------------------

void TDemoForm::cbClearSalesButtonClick() { cbClearSales(); }

void TDemoForm::cbAddSaleButtonClick() {
  if (SaleForm->ShowModal() != TSaleForm::mrOk) return;
  Guarded([] {
    const double price = demo::StrToFloat(SaleForm->PriceEdit->text());
    const double quantity = demo::StrToFloat(SaleForm->QtyEdit->text());
    const double discount = demo::StrToFloat(SaleForm->edDiscount->text());
    if (cbAddSaleEx(demo::ToDriver(SaleForm->NameEdit->text()).constData(), price, quantity,
                    SaleForm->SectionEdit->value(), discount) != 1)
      demo::ShowMessage(ErrorText());
  });
}

void TDemoForm::Button1Click() {
  NumEditForm->setWindowTitle(QStringLiteral("Удаление покупки из буфера"));
  NumEditForm->InfoLabel->setText(QStringLiteral("Номер покупки "));
  if (NumEditForm->ShowModal() != TNumEditForm::mrOk) return;
  if (cbDeleteSale(NumEditForm->SpinEdit->value()) != 1) demo::ShowMessage(ErrorText());
}

void TDemoForm::GetCheckButtonClick() {
  ListForm->ListView->clear();
  const int n = cbGetSalesCount();
  for (int i = 1; i <= n; ++i) {
    const char* name = nullptr;
    double price = 0, quantity = 0;
    int section = 0;
    if (cbGetSale(i, &name, &price, &quantity, &section) != 1) {
      demo::ShowMessage(ErrorText());
      return;
    }
    new QTreeWidgetItem(ListForm->ListView, {QString::number(section), demo::FromDriver(name),
                                             demo::FloatToFixed(price, 2), demo::FloatToFixed(quantity, 3)});
  }
  ListForm->CreditLabel->setText(cbGetCreditMode() == 1 ? QStringLiteral("БЕЗНАЛ") : QStringLiteral("НАЛ"));
  ListForm->DiscountLabel->setText(demo::FloatToStr(cbGetDiscountValue()) + QStringLiteral("%"));
  ListForm->TypePanel->setText(
      (cbGetReturnMode() == 1 ? QStringLiteral("Чек возврата на сумму ") : QStringLiteral("Чек продажи на сумму ")) +
      demo::FloatToFixed(cbGetSum(), 2) + QStringLiteral(" р."));
  ListForm->ShowModal();
}

void TDemoForm::CheckParamButtonClick() { CheckParamForm->ShowModal(); }

// --- Statistics ----------------------------------------------------------------------------

namespace {

void ShowNumber(int(VN_STDCALL* query)(int*), const QString& prefix) {
  int n = 0;
  if (query(&n) == 1)
    demo::ShowMessage(prefix + QString::number(n));
  else
    demo::ShowMessage(ErrorText());
}

}  // namespace

void TDemoForm::GetKKMNumButtonClick() { ShowNumber(&GetKKMNum, QStringLiteral("Заводской номер ККМ = ")); }

void TDemoForm::GetKLNumButtonClick() { ShowNumber(&GetKLNum, QStringLiteral("Номер текущей контрольной ленты = ")); }

void TDemoForm::GetKKMVersButtonClick() {
  const int v = GetKKMVers();
  demo::ShowMessage(QStringLiteral("Версия ПО ККМ = ") + demo::FloatToStr(v / 100.0));
}

void TDemoForm::GetSmenaNumButtonClick() { ShowNumber(&GetSmenaNum, QStringLiteral("Номер текущей смены = ")); }

void TDemoForm::GetSmenaStatusButtonClick() {
  int s = 0;
  if (GetSmenaStatus(&s) == 1)
    demo::ShowMessage(s != 0 ? QStringLiteral("Смена открыта") : QStringLiteral("Смена закрыта"));
  else
    demo::ShowMessage(ErrorText());
}

void TDemoForm::GetCheckCountButtonClick() {
  ShowNumber(&GetCheckCount, QStringLiteral("Количество закрытых чеков в текущей смене = "));
}

// --- Service -------------------------------------------------------------------------------

void TDemoForm::ClearIndicatorButtonClick() {
  if (ClearIndicator() != 1) demo::ShowMessage(ErrorText());
}

void TDemoForm::FeedButtonClick() {
  NumEditForm->InfoLabel->setText(QStringLiteral("Укажите число строк прогона"));
  NumEditForm->ShowModal();
  if (Feed(NumEditForm->SpinEdit->value()) != 1) demo::ShowMessage(ErrorText());
}

void TDemoForm::LockButtonClick() {
  Lock();
  demo::ShowMessage(ErrorText());
}

void TDemoForm::UnLockButtonClick() {
  UnLock();
  demo::ShowMessage(ErrorText());
}

void TDemoForm::PrintStrButtonClick() {
  PrepareLineDialog(QStringLiteral("Введите строку"), false);
  LineEditForm->ShowModal();
  const QString text = QStringLiteral("0 ") + LineEditForm->Edit->text();
  if (KKMPrintStr(demo::ToDriver(text).constData()) != 1)
    demo::ShowMessage(ErrorText() + QStringLiteral("\r\n") + text);
}

void TDemoForm::Button4Click() {
  const int v = GetKKMVers();
  if (GetErrorCode() == 0)
    demo::ShowMessage(QStringLiteral("Версия ККМ: ") + demo::FloatToStr(v * 0.01));
  else
    demo::ShowMessage(ErrorText());
}

void TDemoForm::btnPrintZReportClick() {
  PrepareLineDialog(QStringLiteral("Введите пароль адмистратора"), true);
  LineEditForm->ShowModal();
  if (PrintZReport(demo::ToDriver(LineEditForm->Edit->text()).constData()) != 1) demo::ShowMessage(ErrorText());
}

void TDemoForm::btnSetProtocolDirClick() {
  PrepareLineDialog(QStringLiteral("Укажите каталог"), false);
  LineEditForm->ShowModal();
  const QString dir = LineEditForm->Edit->text();
  if (SetProtocolDir(demo::ToDriver(dir).constData()) != 1)
    demo::ShowMessage(ErrorText() + QStringLiteral("\r\n") + dir);
}

void TDemoForm::btnSetCasherPasswordClick() {
  PrepareLineDialog(QStringLiteral("Введите пароль кассира"), true);
  if (LineEditForm->ShowModal() != TLineEditForm::mrOk) return;
  if (SetCasherPassword(demo::ToDriver(LineEditForm->Edit->text()).constData()) != 1) demo::ShowMessage(ErrorText());
}

// --- "Дополнительно" -----------------------------------------------------------------------

void TDemoForm::SetWaitStatus(const QString& text) { WaitStatusLabel->setText(text); }

void TDemoForm::btnCheckPrintExClick() {
  if (CopiesForm->ShowModal() != TCopiesForm::mrOk) return;
  if (CheckPrintEx(CopiesForm->CopiesEdit->value()) != 1) demo::ShowMessage(ErrorText());
}

void TDemoForm::btnCheckPrint02MKClick() {
  SetWaitStatus(QStringLiteral("CheckPrint02MK: ждём подтверждения на ККМ — клавиша [ИТОГ] или [ФЦ],[1],[ВВ]."));
  if (CheckPrint02MK() == 1) {
    SetWaitStatus(QStringLiteral("CheckPrint02MK: чек подтверждён на ККМ и напечатан."));
    return;
  }
  SetWaitStatus(QStringLiteral("CheckPrint02MK: чек не напечатан. ") + ErrorText());
  demo::ShowMessage(ErrorText());
}

void TDemoForm::btnStartWaitClick() {
  if (StartWait() == 1) {
    SetWaitStatus(
        QStringLiteral("StartWait: ожидание запущено. Чек напечатается после [ИТОГ] (или [ФЦ],[1],[ВВ]) "
                       "на ККМ; StopWait прекращает ожидание."));
    return;
  }
  SetWaitStatus(QStringLiteral("StartWait: ожидание не запущено. ") + ErrorText());
  demo::ShowMessage(ErrorText());
}

void TDemoForm::btnStopWaitClick() {
  StopWait();
  SetWaitStatus(QStringLiteral("StopWait: ожидание прекращено; чек, не подтверждённый до этого, не печатается."));
}

void TDemoForm::btnCashInOutClick() {
  if (CashInOutForm->ShowModal() != TCashInOutForm::mrOk) return;
  Guarded([] {
    const QString text = CashInOutForm->AmountEdit->text();
    const double kopecks = std::floor(demo::StrToFloat(text) * 100 + 0.5);
    if (!(kopecks >= INT_MIN && kopecks <= INT_MAX))
      throw demo::ConversionError{QStringLiteral("'%1' is not a valid amount").arg(text)};
    if (CashInOut(int(kopecks)) != 1) demo::ShowMessage(ErrorText());
  });
}

void TDemoForm::btnPrintXReportExClick() {
  if (frmReportX->ShowModal() != TfrmReportX::mrOk) return;
  if (PrintXReport(demo::ToDriver(frmReportX->edPassword->text()).constData(),
                   frmReportX->cbReportType->currentIndex()) != 1)
    demo::ShowMessage(ErrorText());
}

void TDemoForm::btnOpenMoneyBoxExClick() {
  PrepareLineDialog(QStringLiteral("Введите пароль кассира"), true);
  if (LineEditForm->ShowModal() != TLineEditForm::mrOk) return;
  if (OpenMoneyBox(demo::ToDriver(LineEditForm->Edit->text()).constData()) != 1) demo::ShowMessage(ErrorText());
}

void TDemoForm::btnGetCashSumClick() {
  double sum = 0;
  if (GetCashSum(0, &sum) == 1)
    demo::ShowMessage(QStringLiteral("Наличные в кассе = ") + demo::FloatToFixed(sum, 2));
  else
    demo::ShowMessage(ErrorText());
}

// --- Program start -------------------------------------------------------------------------

namespace demo {

void CreateForms() {
  DemoForm = new TDemoForm;
  LineEditForm = new TLineEditForm;
  SaleForm = new TSaleForm;
  ListForm = new TListForm;
  CheckParamForm = new TCheckParamForm;
  NumEditForm = new TNumEditForm;
  frmReportX = new TfrmReportX(DemoForm);
  CopiesForm = new TCopiesForm;
  CashInOutForm = new TCashInOutForm;
}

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
