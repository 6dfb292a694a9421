#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Writes the module-definition files from which dlltool makes the import libraries of
VellNorda02MK.dll, from the declarations of include/VellNorda02MK.h.

i686: a stdcall caller links "Name@<argument bytes>", so each line maps that name to the plain
export ("dlltool -k" drops the suffix); the five decorated exports map the plain name onto the
decorated one ("StartWait@0 == ?StartWait@@YGHXZ"). x86-64: plain names.

With DLL_DEF (the DLL's own export table) it also writes the module-definition files of the
import libraries for Microsoft's linker (made by llvm-dlltool in the short import format, which
a /SAFESEH link accepts). That format names an import only after its own symbol, so the plain
names of the five decorated exports import by the DLL's ordinal of the decorated one, and the
decorated names (what a 32-bit C++ program declaring them without extern "C" links) by name.

usage: import_defs.py HEADER X86_DEF X64_DEF [DLL_DEF MSVC_X86_DEF MSVC_X64_DEF]
"""
import re
import sys

DECORATED = {
    "CheckPrint02MK": "?CheckPrint02MK@@YGHXZ",
    "GetCashSum": "?GetCashSum@@YGHHPAN@Z",
    "KkmLock": "?KkmLock@@YGHXZ",
    "StartWait": "?StartWait@@YGHXZ",
    "StopWait": "?StopWait@@YGHXZ",
}


def declarations(header):
    text = open(header, encoding="utf-8").read()
    windows = text[text.index("#if defined(_WIN32)\n#ifdef __cplusplus"):]  # the decorated block
    common = text[:text.index("#if !defined(_WIN32)\n/* POSIX")]
    seen = {}
    for part in (common, windows):
        for m in re.finditer(r"VN_API\s+[\w\s\*]+?VN_STDCALL\s+(\w+)\(([^)]*)\);", part):
            seen[m.group(1)] = m.group(2)
    return seen


def argument_bytes(args):
    args = args.strip()
    if args in ("", "void"):
        return 0
    return sum(8 if re.fullmatch(r"\s*double\s+\w+\s*", a) else 4 for a in args.split(","))


def ordinals(dll_def):
    found = {}
    for line in open(dll_def, encoding="utf-8"):
        m = re.match(r'\s+"?([^"\s]+)"?(?:\s*=\s*\w+)?\s+@(\d+)', line)
        if m:
            found[m.group(1)] = int(m.group(2))
    return found


def main(header, x86_def, x64_def, dll_def=None, msvc_x86_def=None, msvc_x64_def=None):
    decls = declarations(header)
    x86 = ['LIBRARY "VellNorda02MK.dll"', "EXPORTS"]
    x64 = ['LIBRARY "VellNorda02MK.dll"', "EXPORTS"]
    for name in sorted(decls, key=str.lower):
        size = argument_bytes(decls[name])
        if name in DECORATED:
            x86.append(f"  {name}@{size} == {DECORATED[name]}")
            x64.append(f"  {name} == {DECORATED[name]}")
        else:
            x86.append(f"  {name}@{size}")
            x64.append(f"  {name}")
    count = len(decls)
    if count != 56:
        sys.exit(f"{header}: {count} stdcall declarations, 56 expected")
    open(x86_def, "w").write("\n".join(x86) + "\n")
    open(x64_def, "w").write("\n".join(x64) + "\n")
    if dll_def:
        numbers = ordinals(dll_def)
        msvc_x86 = ['LIBRARY "VellNorda02MK.dll"', "EXPORTS"]
        msvc_x64 = ['LIBRARY "VellNorda02MK.dll"', "EXPORTS"]
        for name in sorted(decls, key=str.lower):
            size = argument_bytes(decls[name])
            if name in DECORATED:
                ordinal = numbers[DECORATED[name]]
                msvc_x86 += [f"  {name}@{size} @{ordinal} NONAME", f"  {DECORATED[name]}"]
                msvc_x64 += [f"  {name} @{ordinal} NONAME", f"  {DECORATED[name]}"]
            else:
                msvc_x86.append(f"  {name}@{size}")
                msvc_x64.append(f"  {name}")
        open(msvc_x86_def, "w").write("\n".join(msvc_x86) + "\n")
        open(msvc_x64_def, "w").write("\n".join(msvc_x64) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
