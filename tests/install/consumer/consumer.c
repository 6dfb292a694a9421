// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
/* A host built against an installed VellNorda tree: the header, the library, a decorated name. */
#include <stdio.h>
#include <string.h>

#include <VellNorda02MK.h>

int main(void) {
  /* "Операция успешно завершена" in Windows-1251. */
  static const char ok_text[] =
      "\xCE\xEF\xE5\xF0\xE0\xF6\xE8\xFF \xF3\xF1\xEF\xE5\xF8\xED\xEE "
      "\xE7\xE0\xE2\xE5\xF0\xF8\xE5\xED\xE0";
  const char* name = 0;
  double price = 0, quantity = 0;
  int section = 0;
  if (GetErrorCode() != 0 || strcmp(GetErrorMsg(), ok_text) != 0) return 1;
  if (cbGetSale(1, &name, &price, &quantity, &section) != 0 || GetErrorCode() != 10) return 2;
  if (StopWait() != 1) return 3; /* "?StopWait@@YGHXZ" through the header's forwarder */
  printf("consumer ok\n");
  return 0;
}
