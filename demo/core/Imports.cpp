// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
#include "Driver.h"

namespace demo::core {

// The table is built on the first call as a function-local static, whose initialization C++
// guarantees to run once. Its initializers are positional, so they must keep DriverApi's field
// order: two swapped fields of the same type would still compile.
const DriverApi& Imports() {
  static const DriverApi api{
      &::SetCasherPassword,
      &::SetProtocolDir,
      &::PrintZReport,
      &::CheckPrint,
      &::GetCheckCount,
      &::KKMPrintStr,
      &::SetCloseCheckEvent,
      &::SetQueryEvent,
      &::SetErrorEvent,
      &::SetChPrepareEvent,
      &::UnLock,
      &::SetSupplierCode,
      &::Lock,
      &::GetSmenaStatus,
      &::GetKKMVers,
      &::GetSmenaNum,
      &::GetKLNum,
      &::GetKKMNum,
      &::Feed,
      &::GetErrorMsg,
      &::GetErrorCode,
      &::DisconnectKKM,
      &::ConnectKKM,
      &::ClearIndicator,
      &::cbGetSum,
      &::cbSetDiscountValue,
      &::cbGetCash,
      &::cbSetCash,
      &::cbGetReturnMode,
      &::cbSetReturnMode,
      &::cbGetSalesCount,
      &::cbGetSale,
      &::cbGetDiscountValue,
      &::cbClearSales,
      &::cbGetCreditMode,
      &::cbSetCreditMode,
      &::cbDeleteSale,
      &::cbAddSaleEx,
      &::CheckPrintEx,
      &::CashInOut,
      &::PrintXReport,
      &::OpenMoneyBox,
      &::CheckPrint02MK,
      &::StartWait,
      &::StopWait,
      &::GetCashSum,
  };
  // A reference to the static table is returned, and it stays valid until the program ends.
  return api;
}

}  // namespace demo::core
