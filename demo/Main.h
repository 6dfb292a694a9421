// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Main: the main window TDemoForm, its event procedures and the program's forms.
#pragma once

#include <QWidget>

#include "VellNordaHeader.h"
#include "core/Actions.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TDemoForm : public QWidget {
 public:
  TDemoForm();

  // Top panel.
  QWidget* TopPanel;
  QGroupBox* ConnectGroupBox;
  QLineEdit* CodeEdit;
  QSpinBox* sePort;
  QPushButton* ConnectButton;
  QPushButton* Button2;
  QProgressBar* ProgressBar;
  QCheckBox* QueryCheckBox;
  QCheckBox* CloseCheckBox;
  QCheckBox* ProgressCheckBox;
  QCheckBox* ErrorCheckBox;
  QPushButton* PrintCheckButton;

  // Page control and its pages.
  QTabWidget* PageControl;
  QWidget* CheckTabSheet;
  QPushButton* cbClearSalesButton;
  QPushButton* cbAddSaleButton;
  QPushButton* Button1;
  QPushButton* GetCheckButton;
  QPushButton* CheckParamButton;
  QWidget* CommonTabSheet;
  QPushButton* GetKKMNumButton;
  QPushButton* GetKLNumButton;
  QPushButton* GetKKMVersButton;
  QPushButton* GetSmenaNumButton;
  QPushButton* GetSmenaStatusButton;
  QPushButton* GetCheckCountButton;
  QWidget* AdditionTabSheet;
  QPushButton* ClearIndicatorButton;
  QPushButton* FeedButton;
  QPushButton* LockButton;
  QPushButton* UnLockButton;
  QPushButton* PrintStrButton;
  QPushButton* Button4;
  QPushButton* btnPrintZReport;
  QPushButton* btnSetProtocolDir;
  QPushButton* btnSetCasherPassword;
  QPushButton* btnOpenMoneyBox;
  QPushButton* btnPrintXReport;
  // "Дополнительно": the exports the original program leaves out.
  QWidget* ExtraTabSheet;
  QPushButton* btnCheckPrintEx;
  QPushButton* btnCheckPrint02MK;
  QPushButton* btnStartWait;
  QPushButton* btnStopWait;
  QPushButton* btnCashInOut;
  QPushButton* btnPrintXReportEx;
  QPushButton* btnOpenMoneyBoxEx;
  QPushButton* btnGetCashSum;
  // The status line: what the last action did, and the connection indicator.
  QFrame* StatusBar;
  QLabel* StatusLabel;
  QLabel* LinkLabel;
  void SetStatus(const QString& text);
  void SetLink(demo::core::Link link, const QString& text);

  void FormCreate();
  bool FormCloseQuery();

  void ConnectButtonClick();
  void Button2Click();
  void PrintCheckButtonClick();
  void cbClearSalesButtonClick();
  void cbAddSaleButtonClick();
  void Button1Click();
  void GetCheckButtonClick();
  void CheckParamButtonClick();
  void GetKKMNumButtonClick();
  void GetKLNumButtonClick();
  void GetKKMVersButtonClick();
  void GetSmenaNumButtonClick();
  void GetSmenaStatusButtonClick();
  void GetCheckCountButtonClick();
  void ClearIndicatorButtonClick();
  void FeedButtonClick();
  void LockButtonClick();
  void UnLockButtonClick();
  void PrintStrButtonClick();
  void Button4Click();
  void btnPrintZReportClick();
  void btnSetProtocolDirClick();
  void btnSetCasherPasswordClick();
  void btnOpenMoneyBoxClick() {}
  void btnPrintXReportClick() {}
  void btnCheckPrintExClick();
  void btnCheckPrint02MKClick();
  void btnStartWaitClick();
  void btnStopWaitClick();
  void btnCashInOutClick();
  void btnPrintXReportExClick();
  void btnOpenMoneyBoxExClick();
  void btnGetCashSumClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool closing_ = false;
  QPushButton* AddButton(QWidget* page, const char* name, const QString& caption, int index,
                         void (TDemoForm::*handler)());
};

extern TDemoForm* DemoForm;

void VN_STDCALL PrepareEventProc(int percent);
void VN_STDCALL ErrorEventProc(int code, const char* text);
void VN_STDCALL CloseCheckEventProc();

namespace demo {
// What the buttons do with the driver (core/Actions.h), shown in this program's windows.
core::Actions& DemoActions();
// Whether closing left a disconnect waiting on a silent line: the program then ends without
// running the library's unload, which would wait for it.
bool DisconnectAbandoned();
// Program start, step 2: the forms in the original's order. DestroyForms undoes it.
void CreateForms();
void DestroyForms();
}  // namespace demo
