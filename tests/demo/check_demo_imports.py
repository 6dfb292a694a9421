#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The i686 VellNordaDemo.exe's import table, read with the mingw objdump: it names
VellNorda02MK.dll with exactly the 38 exports of the original program plus the eight of the page
"Дополнительно" (the decorated ones by their decorated names), bound at load time; every other
import is a system DLL (the C++ runtime is linked in).

usage: check_demo_imports.py OBJDUMP EXE   (exit 77: the program has not been built)
"""
import re
import subprocess
import sys

ORIGINAL = [
    "SetCasherPassword", "SetProtocolDir", "PrintZReport", "CheckPrint", "GetCheckCount", "KKMPrintStr",
    "SetCloseCheckEvent", "SetQueryEvent", "SetErrorEvent", "SetChPrepareEvent", "UnLock", "SetSupplierCode",
    "Lock", "GetSmenaStatus", "GetKKMVers", "GetSmenaNum", "GetKLNum", "GetKKMNum", "Feed", "GetErrorMsg",
    "GetErrorCode", "DisconnectKKM", "ConnectKKM", "ClearIndicator", "cbGetSum", "cbSetDiscountValue",
    "cbGetCash", "cbSetCash", "cbGetReturnMode", "cbSetReturnMode", "cbGetSalesCount", "cbGetSale",
    "cbGetDiscountValue", "cbClearSales", "cbGetCreditMode", "cbSetCreditMode", "cbDeleteSale", "cbAddSaleEx",
]
EXTRA = [
    "CheckPrintEx", "CashInOut", "PrintXReport", "OpenMoneyBox", "?CheckPrint02MK@@YGHXZ", "?StartWait@@YGHXZ",
    "?StopWait@@YGHXZ", "?GetCashSum@@YGHHPAN@Z",
]
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll", "msvcrt.dll",
               "advapi32.dll"}


def main():
    objdump, exe = sys.argv[1], sys.argv[2]
    try:
        open(exe, "rb").close()
    except OSError:
        print(f"{exe} has not been built (the win32 preset builds it)")
        return 77
    text = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    failures = []
    if "file format pei-i386" not in subprocess.run([objdump, "-f", exe], capture_output=True, text=True).stdout:
        failures.append("not an i686 program")
    imports = {}
    for block in re.split(r"^\s*DLL Name: ", text[text.index("The Import Tables"):], flags=re.M)[1:]:
        dll = block.split("\n", 1)[0].strip()
        names = re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)\s*$", block.split("\n\n")[0], re.M)
        imports[dll] = names
    driver = [n for d, n in imports.items() if d.lower() == "vellnorda02mk.dll"]
    if not driver:
        failures.append("VellNorda02MK.dll is not in the import table")
    else:
        got = sorted(driver[0])
        want = sorted(ORIGINAL + EXTRA)
        for name in sorted(set(want) - set(got)):
            failures.append(f"{name} is not imported")
        for name in sorted(set(got) - set(want)):
            failures.append(f"{name} is imported but is not one of the demo's exports")
        if len(got) != len(set(got)):
            failures.append("a name is imported twice")
    for dll in imports:
        if dll.lower() != "vellnorda02mk.dll" and dll.lower() not in SYSTEM_DLLS:
            failures.append(f"imports {dll}, not a system DLL")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(driver[0]) if driver else 0} imports of VellNorda02MK.dll" if not failures else "")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
