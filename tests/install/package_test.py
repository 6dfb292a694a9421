#!/usr/bin/env python3
"""Builds the Debian package with CPack, unpacks it in a scratch root (dpkg-deb -x) and loads
the library from there by path, the way a host that ships its own copy does.

usage: package_test.py BUILD_DIR
"""
import ctypes
import glob
import os
import shutil
import subprocess
import sys
import tempfile

build = sys.argv[1]
scratch = tempfile.mkdtemp(prefix="vellnorda-deb-")
root = os.path.join(scratch, "root")
failures = []


def expect(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


try:
    subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", scratch],
                   check=True, stdout=subprocess.PIPE)
    debs = glob.glob(os.path.join(scratch, "vellnorda_*.deb"))
    expect(len(debs) == 1, "one package vellnorda_<version>_<arch>.deb")
    deb = debs[0]
    info = subprocess.run(["dpkg-deb", "--field", deb, "Package", "Depends"], check=True,
                          stdout=subprocess.PIPE, text=True).stdout
    print(info)
    expect("libtinyxml2" in info, "the package depends on tinyxml2")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)

    library = glob.glob(os.path.join(root, "usr", "lib", "**", "libVellNorda02MK.so.1"), recursive=True)
    expect(len(library) == 1, "usr/lib/.../libVellNorda02MK.so.1")
    for path in ["usr/include/VellNorda02MK.h", "usr/bin/vellnorda", "usr/bin/vellnorda-emulator",
                 "usr/share/doc/vellnorda/99-vellnorda.rules", "usr/share/doc/vellnorda/api.md"]:
        expect(os.path.exists(os.path.join(root, path)), path)

    lib = ctypes.CDLL(library[0])  # dlopen by path
    start_wait, connect = lib["?StartWait@@YGHXZ"], lib["ConnectKKM"]  # dlsym
    expect(start_wait is not None and connect is not None, 'dlsym "?StartWait@@YGHXZ" and "ConnectKKM"')
    expect(lib["?StopWait@@YGHXZ"]() == 1 and lib.GetErrorCode() == 0, "the unpacked library answers")

    help_run = subprocess.run([os.path.join(root, "usr", "bin", "vellnorda-emulator"), "--help"],
                              stdout=subprocess.PIPE)
    expect(help_run.returncode == 0 and b"--ports-dir" in help_run.stdout, "the unpacked emulator runs")
except (subprocess.CalledProcessError, OSError, IndexError) as e:
    print("FAIL", e)
    failures.append(str(e))
finally:
    shutil.rmtree(scratch, ignore_errors=True)

sys.exit(1 if failures else 0)
