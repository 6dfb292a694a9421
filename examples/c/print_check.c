// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
/* print_check: prints one sale check on a НОРДА-02МК register through libVellNorda02MK.
 *
 *   cc print_check.c $(pkg-config --cflags --libs vellnorda02mk) -o print_check
 *   VELLNORDA_PORTS=/dev/vellnorda ./print_check 1
 *
 * On Windows, in the folder of the Windows zip (x64 alike):
 *   cl /Iinclude examples\c\print_check.c x86\VellNorda02MK.lib                       Visual Studio
 *   gcc -Iinclude examples\c\print_check.c x86\libVellNorda02MK.dll.a -o print_check.exe   MinGW
 *   print_check.exe 1          (COM1; the VellNorda02MK.dll of the program's bitness beside it)
 *
 * The driver's texts are Windows-1251: the purchase names below are written as cp1251 bytes,
 * and messages from GetErrorMsg are printed as they come (convert with iconv -f cp1251). */
#include <stdio.h>
#include <stdlib.h>

#include "VellNorda02MK.h"

static void VN_STDCALL on_error(int code, const char* message) {
  (void)message;
  fprintf(stderr, "error event: %d\n", code);
}

static void VN_STDCALL on_close_check(void) { printf("check printed\n"); }

static int fail(const char* what) {
  fprintf(stderr, "%s failed: error %d\n", what, GetErrorCode());
  DisconnectKKM();
  return 1;
}

int main(int argc, char** argv) {
  /* The COM port number: argument, or VELLNORDA_COM, or 1. */
  const char* com = argc > 1 ? argv[1] : getenv("VELLNORDA_COM");
  const int port = com ? atoi(com) : 1;

  SetErrorEvent(on_error);
  SetCloseCheckEvent(on_close_check);
  if (!ConnectKKM(port)) return fail("ConnectKKM");

  int number = 0;
  if (!GetKKMNum(&number)) return fail("GetKKMNum");
  printf("register %d, software version %d\n", number, GetKKMVers());

  /* "Хлеб", "Молоко" in Windows-1251. */
  if (!cbAddSale("\xD5\xEB\xE5\xE1", 45.50, 2, 1)) return fail("cbAddSale");
  if (!cbAddSaleEx("\xCC\xEE\xEB\xEE\xEA\xEE", 89.90, 1, 1, 5.0)) return fail("cbAddSaleEx");
  cbSetCash(200.00);
  cbSetTitle("VellNorda C example");
  printf("total %.2f\n", cbGetSum());
  if (!CheckPrint()) return fail("CheckPrint");

  int checks = 0;
  if (!GetCheckCount(&checks)) return fail("GetCheckCount");
  printf("checks in the shift: %d\n", checks);
  DisconnectKKM();
  SetErrorEvent(NULL);
  SetCloseCheckEvent(NULL);
  return 0;
}
