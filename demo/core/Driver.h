// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// The driver exports the demonstration program calls, as one table of function pointers: the
// program's table holds the load-time imports of VellNorda02MK (Imports()); the unit tests put
// recorders in their place to see the order of the calls behind each button.
#pragma once

#include "VellNorda02MK.h"

namespace demo::core {

struct DriverApi {
  // The 38 exports of the original program.
  int(VN_STDCALL* SetCasherPassword)(const char*);
  int(VN_STDCALL* SetProtocolDir)(const char*);
  int(VN_STDCALL* PrintZReport)(const char*);
  int(VN_STDCALL* CheckPrint)(void);
  int(VN_STDCALL* GetCheckCount)(int*);
  int(VN_STDCALL* KKMPrintStr)(const char*);
  int(VN_STDCALL* SetCloseCheckEvent)(TCloseCheckEvent);
  int(VN_STDCALL* SetQueryEvent)(TQueryEvent);
  int(VN_STDCALL* SetErrorEvent)(TErrorEvent);
  int(VN_STDCALL* SetChPrepareEvent)(TChPrepareEvent);
  int(VN_STDCALL* UnLock)(void);
  void(VN_STDCALL* SetSupplierCode)(const char*);
  int(VN_STDCALL* Lock)(void);
  int(VN_STDCALL* GetSmenaStatus)(int*);
  int(VN_STDCALL* GetKKMVers)(void);
  int(VN_STDCALL* GetSmenaNum)(int*);
  int(VN_STDCALL* GetKLNum)(int*);
  int(VN_STDCALL* GetKKMNum)(int*);
  int(VN_STDCALL* Feed)(int);
  const char*(VN_STDCALL* GetErrorMsg)(void);
  int(VN_STDCALL* GetErrorCode)(void);
  int(VN_STDCALL* DisconnectKKM)(void);
  int(VN_STDCALL* ConnectKKM)(int);
  int(VN_STDCALL* ClearIndicator)(void);
  double(VN_STDCALL* cbGetSum)(void);
  int(VN_STDCALL* cbSetDiscountValue)(double);
  double(VN_STDCALL* cbGetCash)(void);
  int(VN_STDCALL* cbSetCash)(double);
  int(VN_STDCALL* cbGetReturnMode)(void);
  int(VN_STDCALL* cbSetReturnMode)(int);
  int(VN_STDCALL* cbGetSalesCount)(void);
  int(VN_STDCALL* cbGetSale)(int, const char**, double*, double*, int*);
  double(VN_STDCALL* cbGetDiscountValue)(void);
  int(VN_STDCALL* cbClearSales)(void);
  int(VN_STDCALL* cbGetCreditMode)(void);
  int(VN_STDCALL* cbSetCreditMode)(int);
  int(VN_STDCALL* cbDeleteSale)(int);
  int(VN_STDCALL* cbAddSaleEx)(const char*, double, double, int, double);
  // The page "Дополнительно": the exports the original program leaves out.
  int(VN_STDCALL* CheckPrintEx)(int);
  int(VN_STDCALL* CashInOut)(int);
  int(VN_STDCALL* PrintXReport)(const char*, int);
  int(VN_STDCALL* OpenMoneyBox)(const char*);
  // Decorated names: stdcall imports on Windows, the header's forwarders on Linux.
  decltype(&::CheckPrint02MK) CheckPrint02MK;
  decltype(&::StartWait) StartWait;
  decltype(&::StopWait) StopWait;
  decltype(&::GetCashSum) GetCashSum;
};

// The program's imports of the library.
const DriverApi& Imports();

}  // namespace demo::core
