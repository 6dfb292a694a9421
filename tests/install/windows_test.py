#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The Windows kit.

  windows_test.py imports IMPORT_DIR SOURCE_DIR   a host links against the generated import
      libraries with the mingw-w64 compilers and imports the right names from VellNorda02MK.dll
  windows_test.py zip ZIP_SCRIPT SOURCE_DIR IMPORT_DIR   packs the zip in a scratch directory and
      lists it; exit 77 (skipped) while no Windows DLL has been built
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

failures = []


def expect(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def imports(import_dir, source):
    scratch = tempfile.mkdtemp(prefix="vellnorda-win-")
    try:
        for arch, triple in (("x86", "i686-w64-mingw32"), ("x64", "x86_64-w64-mingw32")):
            lib = os.path.join(import_dir, arch, "libVellNorda02MK.dll.a")
            expect(os.path.exists(lib) and os.path.exists(os.path.join(import_dir, arch, "VellNorda02MK.lib")),
                   f"{arch}: libVellNorda02MK.dll.a and VellNorda02MK.lib")
            symbols = subprocess.run([f"{triple}-nm", lib], stdout=subprocess.PIPE, text=True).stdout
            prefix = "_" if arch == "x86" else ""
            for name in ("ConnectKKM@4", "cbAddSaleEx@32", "StopWait@0") if arch == "x86" else (
                    "ConnectKKM", "cbAddSaleEx", "StopWait"):
                expect(f"__imp_{prefix}{name}\n" in symbols, f"{arch}: __imp_{prefix}{name}")
            gcc = shutil.which(f"{triple}-gcc")
            if not gcc:
                print(f"{triple}-gcc not found: no link check for {arch}")
                continue
            exe = os.path.join(scratch, f"consumer-{arch}.exe")
            subprocess.run([gcc, os.path.join(source, "tests", "install", "consumer", "consumer.c"),
                            "-I" + os.path.join(source, "include"), lib, "-o", exe], check=True)
            example = os.path.join(scratch, f"print_check-{arch}.exe")
            built = subprocess.run([gcc, "-Wall", "-Werror", os.path.join(source, "examples", "c", "print_check.c"),
                                    "-I" + os.path.join(source, "include"), lib, "-o", example])
            expect(built.returncode == 0, f"{arch}: the C example builds with MinGW against the import library")
            table = subprocess.run([f"{triple}-objdump", "-p", exe], stdout=subprocess.PIPE, text=True).stdout
            section = table[table.find("DLL Name: VellNorda02MK.dll"):]
            for name in ("?StopWait@@YGHXZ", "GetErrorCode", "GetErrorMsg", "cbGetSale"):
                expect(f" {name}\n" in section, f"{arch}: the host imports {name} from VellNorda02MK.dll")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def pack(script, source, import_dir):
    scratch = tempfile.mkdtemp(prefix="vellnorda-zip-")
    try:
        zip_path = os.path.join(scratch, "VellNorda02MK-windows.zip")
        run = subprocess.run([sys.executable, script, zip_path, source, import_dir])
        if run.returncode == 77:
            print("no Windows DLL built (presets win32, win64): the zip is not made")
            return 77
        expect(run.returncode == 0, "windows_zip.py")
        names = zipfile.ZipFile(zip_path).namelist()
        for name in names:
            print("  " + name)
        for name in ("include/VellNorda02MK.h", "x86/VellNorda02MK.lib", "x64/libVellNorda02MK.dll.a",
                     "x86/VellNorda02MK-x86.def", "x64/VellNorda02MK.lib", "x86/libVellNorda02MK.dll.a",
                     "pascal/VellNordaHeader.pas", "README.md", "docs/api.md", "LICENSE",
                     "examples/c/print_check.c", "examples/pascal/print_check.pas",
                     "examples/csharp/VellNorda.cs", "examples/csharp/PrintCheck.cs"):
            expect(name in names, name)
        # Microsoft's import libraries are not MinGW's renamed: short import members (0000 FFFF)
        # that a /SAFESEH link accepts.
        z = zipfile.ZipFile(zip_path)
        for arch in ("x86", "x64"):
            msvc, mingw = z.read(f"{arch}/VellNorda02MK.lib"), z.read(f"{arch}/libVellNorda02MK.dll.a")
            expect(msvc != mingw and msvc.count(b"\x00\x00\xff\xff") >= 56,
                   f"{arch}/VellNorda02MK.lib: the short import format, not the MinGW archive")
        # The documentation's links lead to files of the zip; its README speaks of no ./do.
        broken = []
        for doc in (n for n in names if n.endswith(".md")):
            text = zipfile.ZipFile(zip_path).read(doc).decode("utf-8")
            for link in re.findall(r"\]\(([^)\s#]+)\)", text):
                if not re.match(r"[a-z]+:", link) and \
                        os.path.normpath(os.path.join(os.path.dirname(doc), link)).replace(os.sep, "/") not in names:
                    broken.append(doc + ": " + link)
        expect(not broken, "every link of the zip's documentation resolves in the zip " + str(broken))
        expect("./do" not in zipfile.ZipFile(zip_path).read("README.md").decode("utf-8"), "the zip's README: no ./do")
        expect("x86/VellNorda02MK.dll" in names or "x64/VellNorda02MK.dll" in names, "a VellNorda02MK.dll")
        for arch in ("x86", "x64"):
            if f"{arch}/VellNorda02MK.dll" in names:
                expect(f"{arch}/vellnorda.exe" in names, f"{arch}/vellnorda.exe beside its DLL")
        # Every name the import library asks for is in the DLL's export table.
        z = zipfile.ZipFile(zip_path)
        for arch, triple in (("x86", "i686-w64-mingw32"), ("x64", "x86_64-w64-mingw32")):
            if f"{arch}/VellNorda02MK.dll" not in names:
                continue
            z.extract(f"{arch}/VellNorda02MK.dll", scratch)
            table = subprocess.run([f"{triple}-objdump", "-p", os.path.join(scratch, arch, "VellNorda02MK.dll")],
                                   stdout=subprocess.PIPE, text=True).stdout
            exported = set(re.findall(r"^\t\[\s*\d+\] (\S+)$", table, re.M))
            wanted = set()
            for line in z.read(f"{arch}/VellNorda02MK-{arch}.def").decode().splitlines()[2:]:
                parts = line.split()
                wanted.add(parts[2] if len(parts) == 3 else parts[0].split("@")[0])
            expect(len(wanted) == 56 and wanted <= exported,
                   f"{arch}: the DLL exports the 56 names the import library imports {sorted(wanted - exported)}")
            if f"{arch}/vellnorda.exe" in names:
                z.extract(f"{arch}/vellnorda.exe", scratch)
                exe_table = subprocess.run([f"{triple}-objdump", "-p", os.path.join(scratch, arch, "vellnorda.exe")],
                                           stdout=subprocess.PIPE, text=True).stdout
                dlls = {d.lower() for d in re.findall(r"^\s*DLL Name: (\S+)$", exe_table, re.M)}
                section = exe_table[exe_table.find("DLL Name: VellNorda02MK.dll"):]
                section = section[:section.find("DLL Name:", 10)] if "DLL Name:" in section[10:] else section
                used = set(re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)$", section, re.M))
                expect(dlls <= {"kernel32.dll", "msvcrt.dll", "vellnorda02mk.dll"} and used and used <= exported,
                       f"{arch}: vellnorda.exe imports {sorted(used - exported)} beyond the DLL's exports, "
                       f"DLLs {sorted(dlls)}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "imports":
        imports(*sys.argv[2:4])
    elif pack(*sys.argv[2:5]) == 77:
        sys.exit(77)
    sys.exit(1 if failures else 0)
