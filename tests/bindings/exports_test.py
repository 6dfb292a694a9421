#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The Pascal unit, the Python module and the C# declarations name exactly the library's 56 exports.

usage: exports_test.py LIBRARY SOURCE_DIR
"""
import os
import re
import subprocess
import sys

library, source = sys.argv[1:3]
symbols = subprocess.run(["nm", "-D", "--defined-only", library], check=True, stdout=subprocess.PIPE,
                         text=True).stdout.split("\n")
exported = {line.split()[-1] for line in symbols if re.match(r"^[0-9a-f]+ T ", line)}
extensions = {name for name in exported if name.startswith("VellNorda")}
driver = exported - extensions
failures = 0


def same(what, names, expected):
    global failures
    missing, extra = sorted(expected - names), sorted(names - expected)
    ok = not missing and not extra
    print(("ok   " if ok else "FAIL ") + what + ("" if ok else f": missing {missing}, extra {extra}"))
    failures += 0 if ok else 1


print(f"{len(driver)} exports, {len(extensions)} extensions")
same("the library exports 56 names", set() if len(driver) == 56 else {"count"}, set())

pas = open(os.path.join(source, "bindings", "pascal", "VellNordaHeader.pas"), encoding="utf-8").read()
bound = set(re.findall(r"external VellNordaLib name '([^']+)'", pas))
looked_up = set(re.findall(r"dlsym\(Handle, '([^']+)'\)", pas))
same("VellNordaHeader.pas: the 56 exports", bound - extensions | looked_up, driver)
same("VellNordaHeader.pas: the Linux extensions", bound & extensions, extensions)

sys.path.insert(0, os.path.join(source, "bindings", "python"))
import vellnorda  # noqa: E402
same("vellnorda.py: the 56 exports", {e[1] for e in vellnorda.EXPORTS}, driver)
same("vellnorda.py: the Linux extensions", {e[0] for e in vellnorda.POSIX_EXTENSIONS}, extensions)
cs = open(os.path.join(source, "examples", "csharp", "VellNorda.cs"), encoding="utf-8").read()
same("VellNorda.cs: the 56 exports", set(re.findall(r'EntryPoint = "([^"]+)"', cs)), driver)
sys.exit(1 if failures else 0)
