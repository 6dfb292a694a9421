#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Packs the Windows kit: VellNorda02MK.dll, the command-line host vellnorda.exe and the
demonstration program VellNordaDemo.exe of the win32 (x86) and win64 (x64) preset trees, the
header, the module-definition files, the import libraries (MinGW's .dll.a and Microsoft's .lib),
the licence and the examples.

usage: windows_zip.py ZIP SOURCE_DIR IMPORT_DIR      exit 77 when neither DLL has been built
"""
import glob
import os
import sys
import zipfile

zip_path, source, imports = sys.argv[1:4]


def built_dll(preset):
    found = [p for p in glob.glob(os.path.join(source, "build", preset, "**", "VellNorda02MK.dll"), recursive=True)
             if "CMakeFiles" not in p]
    return min(found, key=len) if found else None


# The documentation as it reads in the zip: a README of its own (the repository's speaks of ./do),
# the documents its links lead to (api.md's link to ../include/VellNorda02MK.h holds in the zip too).
entries = {"include/VellNorda02MK.h": os.path.join(source, "include", "VellNorda02MK.h"),
           "README.md": os.path.join(source, "packaging", "README.windows.md"),
           "pascal/VellNordaHeader.pas": os.path.join(source, "bindings", "pascal", "VellNordaHeader.pas")}
for doc in ("api.md", "errors.md", "deviations.md", "hardware.md", "log.md", "cli.md"):
    entries["docs/" + doc] = os.path.join(source, "docs", doc)
# The licence and the examples a Windows programmer starts from.
entries["LICENSE"] = os.path.join(source, "LICENSE")
for example in ("c/print_check.c", "pascal/print_check.pas", "csharp/VellNorda.cs", "csharp/PrintCheck.cs"):
    entries["examples/" + example] = os.path.join(source, "examples", *example.split("/"))
exports_def = os.path.join(source, "driver", "interface", "win32", "VellNorda02MK.def")
if os.path.exists(exports_def):
    entries["VellNorda02MK.def"] = exports_def  # the DLL's own export table: names and ordinals
dlls = 0
for preset, arch in (("win32", "x86"), ("win64", "x64")):
    entries[f"{arch}/VellNorda02MK-{arch}.def"] = os.path.join(imports, f"VellNorda02MK-{arch}.def")
    entries[f"{arch}/libVellNorda02MK.dll.a"] = os.path.join(imports, arch, "libVellNorda02MK.dll.a")
    entries[f"{arch}/VellNorda02MK.lib"] = os.path.join(imports, arch, "VellNorda02MK.lib")
    dll = built_dll(preset)
    if dll:
        entries[f"{arch}/VellNorda02MK.dll"] = dll
        dlls += 1
        # The command-line host beside its DLL, where Windows looks for it first.
        # The command-line host and the demonstration program beside their DLL, where Windows looks
        # for it first.
        for folder, program in (("cli", "vellnorda.exe"), ("demo", "VellNordaDemo.exe")):
            exe = os.path.join(source, "build", preset, folder, program)
            if os.path.exists(exe):
                entries[f"{arch}/{program}"] = exe
            else:
                print(f"windows_zip: no build/{preset}/{folder}/{program} (cmake --build --preset {preset})")
    else:
        print(f"windows_zip: no build/{preset} tree with VellNorda02MK.dll (cmake --build --preset {preset})")
if dlls == 0:
    sys.exit(77)
with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, path in sorted(entries.items()):
        z.write(path, name)
print(zip_path)
for name in sorted(entries):
    print("  " + name)
