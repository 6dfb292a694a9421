// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
/* A freestanding program for Microsoft's toolchain (no C runtime, its own entry point) linked to
 * VellNorda02MK.dll through the kit's import library VellNorda02MK.lib: every export of the
 * header resolves at link time and again when the loader binds the program to the DLL, stdcall on
 * x86 (the linker runs with /safeseh there). The exit status is the number of failed checks.
 *
 *   clang --target=i686-pc-windows-msvc -c link_test.c decorated.cpp
 *   lld-link /safeseh /nodefaultlib /entry:entry /subsystem:console link_test.obj decorated.obj VellNorda02MK.lib
 */
#include "VellNorda02MK.h"

int _fltused = 0; /* the compiler's marker of floating-point use, normally from the C runtime */

/* volatile: the compiler may not fold the comparisons of function addresses below */
static const void* volatile kEveryExport[] = {
    (const void*)&ConnectKKM,
    (const void*)&DisconnectKKM,
    (const void*)&GetErrorCode,
    (const void*)&GetErrorMsg,
    (const void*)&SetProtocolDir,
    (const void*)&SetChPrepareEvent,
    (const void*)&SetErrorEvent,
    (const void*)&SetQueryEvent,
    (const void*)&SetCloseCheckEvent,
    (const void*)&SetSupplierCode,
    (const void*)&CheckPrint,
    (const void*)&CheckPrintEx,
    (const void*)&CashInOut,
    (const void*)&PrintXReport,
    (const void*)&PrintZReport,
    (const void*)&ClearIndicator,
    (const void*)&Feed,
    (const void*)&Lock,
    (const void*)&UnLock,
    (const void*)&KKMPrintStr,
    (const void*)&SetCasherPassword,
    (const void*)&OpenMoneyBox,
    (const void*)&GetKKMNum,
    (const void*)&GetKKMVers,
    (const void*)&GetSmenaNum,
    (const void*)&GetKLNum,
    (const void*)&GetSmenaStatus,
    (const void*)&GetCheckCount,
    (const void*)&cbAddSale,
    (const void*)&cbAddSaleEx,
    (const void*)&cbDeleteSale,
    (const void*)&cbClearSales,
    (const void*)&cbGetSalesCount,
    (const void*)&cbGetSale,
    (const void*)&cbSetReturnMode,
    (const void*)&cbGetReturnMode,
    (const void*)&cbSetCreditMode,
    (const void*)&cbGetCreditMode,
    (const void*)&cbSetDiscountValue,
    (const void*)&cbGetDiscountValue,
    (const void*)&cbSetCash,
    (const void*)&cbGetCash,
    (const void*)&cbSetNonCash,
    (const void*)&cbGetNonCash,
    (const void*)&cbSetClearBufMode,
    (const void*)&cbGetClearBufMode,
    (const void*)&cbSetTitle,
    (const void*)&cbGetTitle,
    (const void*)&cbSetBottom,
    (const void*)&cbGetBottom,
    (const void*)&cbGetSum,
    (const void*)&CheckPrint02MK,
    (const void*)&GetCashSum,
    (const void*)&KkmLock,
    (const void*)&StartWait,
    (const void*)&StopWait,
};

#if defined(_M_IX86)
/* decorated.cpp: the addresses of the five exports with decorated names, declared in C++ as
 * their names say; they must be those of the plain names, which import by ordinal. */
void DecoratedExports(const void* volatile* five);
#endif

static int Same(const void* volatile a, const void* volatile b) { return a == b; }

int entry(void) {
  int failed = 0;
  unsigned i;
  for (i = 0; i < sizeof kEveryExport / sizeof kEveryExport[0]; ++i)
    if (!kEveryExport[i]) ++failed;
  if (!Same((const void*)&GetKLNum, (const void*)&GetSmenaNum)) ++failed;
  if (!Same((const void*)&KkmLock, (const void*)&Lock)) ++failed;
  if (GetErrorCode() != 0) ++failed;
  /* Doubles in and out: arguments on the stack, the result in st(0) on x86, xmm0 on x64. */
  if (cbAddSale("x", 1.25, 2, 1) != 1 || cbGetSalesCount() != 1 || cbGetSum() != 2.5) ++failed;
  if (cbSetCash(7.5) != 1 || cbGetCash() != 7.5) ++failed;
  if (StopWait() != 1) ++failed;
#if defined(_M_IX86)
  {
    const void* volatile decorated[5];
    DecoratedExports(decorated);
    if (!Same(decorated[0], (const void*)&CheckPrint02MK) || !Same(decorated[1], (const void*)&GetCashSum) ||
        !Same(decorated[2], (const void*)&KkmLock) || !Same(decorated[3], (const void*)&StartWait) ||
        !Same(decorated[4], (const void*)&StopWait))
      ++failed;
  }
#endif
  return failed;
}
