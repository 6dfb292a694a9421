#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The i686 VellNorda02MK.dll's export directory, read with the mingw objdump: the module name
"Norda02mkVellLib.dll", exactly the 56 names with ordinals 1 to 56, and no other export. Its
imports name only system DLLs (the C++ runtime is linked in).

usage: check_exports.py OBJDUMP DLL   (exit 77: the DLL has not been built)
"""
import re
import subprocess
import sys

EXPECTED = [
    "CashInOut", "?CheckPrint02MK@@YGHXZ", "CheckPrint", "CheckPrintEx", "ClearIndicator", "ConnectKKM",
    "DisconnectKKM", "Feed", "?GetCashSum@@YGHHPAN@Z", "GetCheckCount", "GetErrorCode", "GetErrorMsg",
    "GetKKMNum", "GetKKMVers", "GetKLNum", "GetSmenaNum", "GetSmenaStatus", "KKMPrintStr", "?KkmLock@@YGHXZ",
    "Lock", "OpenMoneyBox", "PrintXReport", "PrintZReport", "SetCasherPassword", "SetChPrepareEvent",
    "SetCloseCheckEvent", "SetErrorEvent", "SetProtocolDir", "SetQueryEvent", "SetSupplierCode",
    "?StartWait@@YGHXZ", "?StopWait@@YGHXZ", "UnLock", "cbAddSale", "cbAddSaleEx", "cbClearSales",
    "cbDeleteSale", "cbGetBottom", "cbGetCash", "cbGetClearBufMode", "cbGetCreditMode", "cbGetDiscountValue",
    "cbGetNonCash", "cbGetReturnMode", "cbGetSale", "cbGetSalesCount", "cbGetSum", "cbGetTitle", "cbSetBottom",
    "cbSetCash", "cbSetClearBufMode", "cbSetCreditMode", "cbSetDiscountValue", "cbSetNonCash", "cbSetReturnMode",
    "cbSetTitle",
]
SHARED = [("GetKLNum", "GetSmenaNum"), ("?KkmLock@@YGHXZ", "Lock")]
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "version.dll", "advapi32.dll", "gdi32.dll"}


def main():
    objdump, dll = sys.argv[1], sys.argv[2]
    try:
        open(dll, "rb").close()
    except OSError:
        print(f"{dll} has not been built (./do build builds it when mingw-w64 is installed)")
        return 77
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    section = text[text.index("The Export Tables"):]
    failures = []

    for imported in re.findall(r"^\s*DLL Name: (\S+)$", text, re.M):
        if imported.lower() not in SYSTEM_DLLS:
            failures.append(f"imports {imported}, not a system DLL")

    name = re.search(r"^Name\s+\S+\s+(\S+)$", section, re.M)
    if not name or name.group(1) != "Norda02mkVellLib.dll":
        failures.append(f"module name {name.group(1) if name else None!r}")
    base = int(re.search(r"^Ordinal Base\s+(\d+)", section, re.M).group(1))

    addresses = {}
    for index, rva in re.findall(r"^\s*\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-f]+) Export RVA", section, re.M):
        addresses[int(index) + base] = rva
    table = section[section.index("[Ordinal/Name Pointer] Table"):]
    names = {}
    for line in table.splitlines()[1:]:
        m = re.match(r"^\s*\[\s*(\d+)\] (\S+)$", line)
        if not m:
            break
        names[m.group(2)] = int(m.group(1)) + base

    expected = {n: i + 1 for i, n in enumerate(EXPECTED)}
    if names != expected:
        for n in sorted(set(names) | set(expected)):
            if names.get(n) != expected.get(n):
                failures.append(f"{n}: ordinal {names.get(n)}, expected {expected.get(n)}")
    if sorted(addresses) != list(range(1, 57)):
        failures.append(f"export address table has ordinals {sorted(addresses)}")
    for a, b in SHARED:
        if a in names and b in names and addresses.get(names[a]) != addresses.get(names[b]):
            failures.append(f"{a} and {b} do not share one entry")

    for f in failures:
        print("FAIL", f)
    print(f"{len(names)} named exports, module {name.group(1) if name else None}")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
