// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// VellNordaHeader: the driver exports the demonstration program imports. The program links
// against libVellNorda02MK.so, so these are bound by the loader before main() runs and the
// program does not start without the library. Each import is pinned to its exported
// signature here, so a change of the library's interface breaks the build, not the program.
#pragma once

#include <type_traits>

#include "VellNorda02MK.h"

namespace VellNordaHeader {

template <typename Expected, typename Actual>
constexpr bool kSame = std::is_same_v<Expected, Actual>;

using IntOfText = int(VN_STDCALL*)(const char*);
using IntOfVoid = int(VN_STDCALL*)(void);
using IntOfInt = int(VN_STDCALL*)(int);
using IntOfIntOut = int(VN_STDCALL*)(int*);
using DoubleOfVoid = double(VN_STDCALL*)(void);
using IntOfDouble = int(VN_STDCALL*)(double);

// The 38 imports of the original program, in its order.
static_assert(kSame<IntOfText, decltype(&SetCasherPassword)>);
static_assert(kSame<IntOfText, decltype(&SetProtocolDir)>);
static_assert(kSame<IntOfText, decltype(&PrintZReport)>);
static_assert(kSame<IntOfVoid, decltype(&CheckPrint)>);
static_assert(kSame<IntOfIntOut, decltype(&GetCheckCount)>);
static_assert(kSame<IntOfText, decltype(&KKMPrintStr)>);
static_assert(kSame<int(VN_STDCALL*)(TCloseCheckEvent), decltype(&SetCloseCheckEvent)>);
static_assert(kSame<int(VN_STDCALL*)(TQueryEvent), decltype(&SetQueryEvent)>);
static_assert(kSame<int(VN_STDCALL*)(TErrorEvent), decltype(&SetErrorEvent)>);
static_assert(kSame<int(VN_STDCALL*)(TChPrepareEvent), decltype(&SetChPrepareEvent)>);
static_assert(kSame<IntOfVoid, decltype(&UnLock)>);
static_assert(kSame<void(VN_STDCALL*)(const char*), decltype(&SetSupplierCode)>);
static_assert(kSame<IntOfVoid, decltype(&Lock)>);
static_assert(kSame<IntOfIntOut, decltype(&GetSmenaStatus)>);
static_assert(kSame<IntOfVoid, decltype(&GetKKMVers)>);
static_assert(kSame<IntOfIntOut, decltype(&GetSmenaNum)>);
static_assert(kSame<IntOfIntOut, decltype(&GetKLNum)>);
static_assert(kSame<IntOfIntOut, decltype(&GetKKMNum)>);
static_assert(kSame<IntOfInt, decltype(&Feed)>);
static_assert(kSame<const char*(VN_STDCALL*)(void), decltype(&GetErrorMsg)>);
static_assert(kSame<IntOfVoid, decltype(&GetErrorCode)>);
static_assert(kSame<IntOfVoid, decltype(&DisconnectKKM)>);
static_assert(kSame<IntOfInt, decltype(&ConnectKKM)>);
static_assert(kSame<IntOfVoid, decltype(&ClearIndicator)>);
static_assert(kSame<DoubleOfVoid, decltype(&cbGetSum)>);
static_assert(kSame<IntOfDouble, decltype(&cbSetDiscountValue)>);
static_assert(kSame<DoubleOfVoid, decltype(&cbGetCash)>);
static_assert(kSame<IntOfDouble, decltype(&cbSetCash)>);
static_assert(kSame<IntOfVoid, decltype(&cbGetReturnMode)>);
static_assert(kSame<IntOfInt, decltype(&cbSetReturnMode)>);
static_assert(kSame<IntOfVoid, decltype(&cbGetSalesCount)>);
static_assert(kSame<int(VN_STDCALL*)(int, const char**, double*, double*, int*), decltype(&cbGetSale)>);
static_assert(kSame<DoubleOfVoid, decltype(&cbGetDiscountValue)>);
static_assert(kSame<IntOfVoid, decltype(&cbClearSales)>);
static_assert(kSame<IntOfVoid, decltype(&cbGetCreditMode)>);
static_assert(kSame<IntOfInt, decltype(&cbSetCreditMode)>);
static_assert(kSame<IntOfInt, decltype(&cbDeleteSale)>);
static_assert(kSame<int(VN_STDCALL*)(const char*, double, double, int, double), decltype(&cbAddSaleEx)>);

// The page "Дополнительно" adds the exports the original leaves out: CheckPrintEx, CashInOut,
// PrintXReport, OpenMoneyBox (plain names), and CheckPrint02MK, StartWait, StopWait,
// GetCashSum (decorated names, reached through the public header's forwarders).
static_assert(kSame<IntOfInt, decltype(&CheckPrintEx)>);
static_assert(kSame<IntOfInt, decltype(&CashInOut)>);
static_assert(kSame<int(VN_STDCALL*)(const char*, int), decltype(&PrintXReport)>);
static_assert(kSame<IntOfText, decltype(&OpenMoneyBox)>);

}  // namespace VellNordaHeader
