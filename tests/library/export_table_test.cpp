// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Every export of the driver resolves by name from the shared library, decorated names included.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The 56 exports in their ordinal order.
const std::vector<std::string> kExports = {
    "CashInOut",
    "?CheckPrint02MK@@YGHXZ",
    "CheckPrint",
    "CheckPrintEx",
    "ClearIndicator",
    "ConnectKKM",
    "DisconnectKKM",
    "Feed",
    "?GetCashSum@@YGHHPAN@Z",
    "GetCheckCount",
    "GetErrorCode",
    "GetErrorMsg",
    "GetKKMNum",
    "GetKKMVers",
    "GetKLNum",
    "GetSmenaNum",
    "GetSmenaStatus",
    "KKMPrintStr",
    "?KkmLock@@YGHXZ",
    "Lock",
    "OpenMoneyBox",
    "PrintXReport",
    "PrintZReport",
    "SetCasherPassword",
    "SetChPrepareEvent",
    "SetCloseCheckEvent",
    "SetErrorEvent",
    "SetProtocolDir",
    "SetQueryEvent",
    "SetSupplierCode",
    "?StartWait@@YGHXZ",
    "?StopWait@@YGHXZ",
    "UnLock",
    "cbAddSale",
    "cbAddSaleEx",
    "cbClearSales",
    "cbDeleteSale",
    "cbGetBottom",
    "cbGetCash",
    "cbGetClearBufMode",
    "cbGetCreditMode",
    "cbGetDiscountValue",
    "cbGetNonCash",
    "cbGetReturnMode",
    "cbGetSale",
    "cbGetSalesCount",
    "cbGetSum",
    "cbGetTitle",
    "cbSetBottom",
    "cbSetCash",
    "cbSetClearBufMode",
    "cbSetCreditMode",
    "cbSetDiscountValue",
    "cbSetNonCash",
    "cbSetReturnMode",
    "cbSetTitle",
};

TEST(ExportTable, AllNamesResolveAndSharedEntriesAreOne) {
  ASSERT_EQ(kExports.size(), 56u);
  void* lib = dlopen(VELLNORDA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const std::string& name : kExports) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
  EXPECT_EQ(dlsym(lib, "GetKLNum"), dlsym(lib, "GetSmenaNum"));
  EXPECT_EQ(dlsym(lib, "?KkmLock@@YGHXZ"), dlsym(lib, "Lock"));
  // The decorated functions are not reachable under their plain names.
  for (const char* plain : {"CheckPrint02MK", "GetCashSum", "KkmLock", "StartWait", "StopWait"})
    EXPECT_EQ(dlsym(lib, plain), nullptr) << plain;
  // Directly after loading the error state is clear.
  auto get_error_code = reinterpret_cast<int (*)()>(dlsym(lib, "GetErrorCode"));
  EXPECT_EQ(get_error_code(), 0);
  dlclose(lib);
}

}  // namespace
