#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""cmake --install into a scratch prefix, then a host built against it with pkg-config and with
find_package(VellNorda02MK), and the installed programs run from there.

usage: install_test.py BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

build, source = sys.argv[1], sys.argv[2]
consumer = os.path.join(source, "tests", "install", "consumer")
scratch = tempfile.mkdtemp(prefix="vellnorda-install-")
root = os.path.join(scratch, "root")
failures = []


def run(*cmd, **kw):
    print("$", " ".join(cmd), flush=True)
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True, **kw).stdout


def expect(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


try:
    run("cmake", "--install", build, "--prefix", root)
    libdir = next(os.path.join(d, "") for d, _, files in os.walk(root) if "libVellNorda02MK.so" in files)
    expect(os.path.islink(libdir + "libVellNorda02MK.so"), "the development link libVellNorda02MK.so")
    expect(os.readlink(libdir + "libVellNorda02MK.so.1") == "libVellNorda02MK.so.1.0.0", "the soname link")
    for path in ["include/VellNorda02MK.h", "bin/vellnorda", "bin/vellnorda-emulator",
                 "share/doc/vellnorda-tools/99-vellnorda.rules", "share/man/man1/vellnorda.1.gz",
                 "lib/python3/dist-packages/vellnorda.py"]:
        expect(os.path.exists(os.path.join(root, path)), path)
    expect(os.path.exists(os.path.join(libdir, "pkgconfig", "vellnorda02mk.pc")), "vellnorda02mk.pc")
    expect(os.path.exists(os.path.join(libdir, "cmake", "VellNorda02MK", "VellNorda02MKConfig.cmake")),
           "VellNorda02MKConfig.cmake")

    # pkg-config
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"))
    flags = run("pkg-config", "--cflags", "--libs", "vellnorda02mk", env=env).split()
    expect(flags[:2] == ["-I" + os.path.join(root, "include"), "-L" + libdir.rstrip("/")],
           "pkg-config: the prefix installed to, no ../ in the paths: " + " ".join(flags))
    exe = os.path.join(scratch, "consumer-pkg-config")
    run("cc", os.path.join(consumer, "consumer.c"), *flags, "-Wl,-rpath," + libdir, "-o", exe)
    expect(run(exe).strip() == "consumer ok", "consumer built with pkg-config")

    # find_package
    cbuild = os.path.join(scratch, "consumer-cmake")
    run("cmake", "-S", consumer, "-B", cbuild, "-DCMAKE_PREFIX_PATH=" + root, "-DCMAKE_BUILD_TYPE=Release")
    run("cmake", "--build", cbuild)
    expect(run(os.path.join(cbuild, "consumer")).strip() == "consumer ok", "consumer built with find_package")

    # The installed command-line host finds the installed library and the emulator beside it.
    status = subprocess.run([os.path.join(root, "bin", "vellnorda"), "--emulator", "status"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=scratch,
                            env=dict(os.environ, LD_LIBRARY_PATH=""))
    out = status.stdout.decode("utf-8", "replace")
    print(out)
    expect(status.returncode == 0 and "Заводской номер:     123" in out, "installed vellnorda --emulator status")
except subprocess.CalledProcessError as e:
    print(e.stdout or "", e)
    failures.append(str(e))
finally:
    shutil.rmtree(scratch, ignore_errors=True)

sys.exit(1 if failures else 0)
