#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The Debian packages as a user gets them: cpack builds the set; each .deb's contents and
dependencies are checked (dpkg-deb -c, dpkg-deb -f), its copyright is the MIT licence in Debian's
machine-readable format; lintian reports no error and no warning; the library's exports match its
symbols file (dpkg-gensymbols -c4) and it has no maintainer script but the ldconfig trigger; the
links of the installed documentation resolve; the unit passes systemd-analyze (verify, and
security under 3.0); the set installs on this machine (dpkg -i), the service is enabled, every
program answers --version with the one version, /usr/bin/python3 -c "import vellnorda" works, and
the set is purged cleanly, the unit's enablement with it. The Python wheel is built with
python3-build (--no-isolation), carries the licence, and is imported from its contents.

usage: package_test.py BUILD_DIR SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

build, source = sys.argv[1], sys.argv[2]
scratch = tempfile.mkdtemp(prefix="vellnorda-deb-")
failures = []
ARCH = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True).stdout.strip()
MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], stdout=subprocess.PIPE,
                           text=True).stdout.strip() or "x86_64-linux-gnu"
LIB = "usr/lib/" + MULTIARCH
VERSION = re.search(r"project\(VellNorda VERSION (\S+)", open(os.path.join(source, "CMakeLists.txt")).read()).group(1)
MAN, MAN_RU = "usr/share/man/man1/", "usr/share/man/ru/man1/"
UNIT = "usr/lib/systemd/system/vellnorda-gateway.service"
ENABLED = "/etc/systemd/system/multi-user.target.wants/vellnorda-gateway.service"


def expect(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        if detail:
            print("     " + detail.replace("\n", "\n     "), flush=True)
        failures.append(what)


def out(*cmd, check=True, env=None):
    return subprocess.run(cmd, check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          env=env).stdout


# Each package: files it must hold, words its Depends must hold and must not hold.
PACKAGES = {
    "libvellnorda02mk1": {
        "files": [LIB + "/libVellNorda02MK.so.1", LIB + "/libVellNorda02MK.so.1.0.0"],
        "depends": ["libtinyxml2-9", "libc6"], "not_depends": ["libqt", "python3"], "arch": ARCH},
    "libvellnorda02mk-dev": {
        "files": ["usr/include/VellNorda02MK.h", LIB + "/libVellNorda02MK.so",
                  LIB + "/pkgconfig/vellnorda02mk.pc", LIB + "/cmake/VellNorda02MK/VellNorda02MKConfig.cmake",
                  "usr/share/doc/libvellnorda02mk-dev/README.md", "usr/share/doc/libvellnorda02mk-dev/api.md",
                  "usr/share/doc/libvellnorda02mk-dev/examples/c/print_check.c",
                  "usr/share/doc/libvellnorda02mk-dev/pascal/VellNordaHeader.pas"],
        "depends": ["libvellnorda02mk1 (= "], "not_depends": ["libqt"], "arch": ARCH},
    "vellnorda-tools": {
        "files": ["usr/bin/vellnorda", "usr/bin/vellnorda-emulator", MAN + "vellnorda.1.gz",
                  MAN + "vellnorda-emulator.1.gz", MAN_RU + "vellnorda.1.gz", MAN_RU + "vellnorda-emulator.1.gz",
                  "usr/share/bash-completion/completions/vellnorda", "usr/share/zsh/vendor-completions/_vellnorda",
                  "usr/share/doc/vellnorda-tools/README.md",
                  "usr/share/doc/vellnorda-tools/cli.md", "usr/share/doc/vellnorda-tools/99-vellnorda.rules"],
        "depends": ["libvellnorda02mk1 (= "], "not_depends": ["libqt", "qt6"], "arch": ARCH},
    "vellnorda-demo": {
        "files": ["usr/bin/VellNordaDemo", MAN + "VellNordaDemo.1.gz", MAN_RU + "VellNordaDemo.1.gz"],
        "depends": ["libvellnorda02mk1 (= ", "vellnorda-tools (= ", "libqt6widgets6"], "not_depends": [],
        "arch": ARCH},
    "vellnorda-gateway": {
        "files": ["usr/bin/vellnorda-gateway", UNIT, "usr/share/doc/vellnorda-gateway/gateway.md",
                  MAN + "vellnorda-gateway.1.gz", MAN_RU + "vellnorda-gateway.1.gz",
                  "usr/share/bash-completion/completions/vellnorda-gateway",
                  "usr/share/zsh/vendor-completions/_vellnorda-gateway"],
        "depends": ["libvellnorda02mk1 (= ", "vellnorda-tools (= ", "libsqlite3"], "not_depends": ["libqt", "qt6"],
        "arch": ARCH},
    "python3-vellnorda": {
        "files": ["usr/lib/python3/dist-packages/vellnorda.py"],
        "depends": ["libvellnorda02mk1 (= ", "python3"], "not_depends": ["libqt"], "arch": "all"},
}


def markdown_links(path):
    text = open(path, encoding="utf-8").read()
    return [m for m in re.findall(r"\]\(([^)\s]+)\)", text) if not re.match(r"[a-z]+:", m) and not m.startswith("#")]


def installed(package):
    return out("dpkg-query", "-W", "-f=${Status}", package, check=False).startswith("install ok installed")


try:
    out("cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", scratch)
    debs = {os.path.basename(p).split("_")[0]: p for p in glob.glob(os.path.join(scratch, "*.deb"))}
    if "vellnorda-demo" not in debs and not os.path.exists(os.path.join(build, "demo", "VellNordaDemo")):
        PACKAGES.pop("vellnorda-demo")  # no Qt 6 here: no demo program, no package
    expect(sorted(debs) == sorted(PACKAGES), "the packages " + ", ".join(sorted(PACKAGES)), str(sorted(debs)))

    root = os.path.join(scratch, "root")  # every package unpacked into one tree
    for name, want in PACKAGES.items():
        deb = debs[name]
        listing = out("dpkg-deb", "-c", deb)
        files = {line.split()[5].lstrip("./").split(" -> ")[0] for line in listing.splitlines()}
        missing = [f for f in want["files"] + ["usr/share/doc/%s/copyright" % name,
                                                "usr/share/doc/%s/changelog.gz" % name] if f not in files]
        expect(not missing, name + ": contents", "missing: %s\n%s" % (missing, listing))
        fields = out("dpkg-deb", "-f", deb, "Depends", "Architecture")
        depends = re.search(r"^Depends: (.*)$", fields, re.M)
        depends = depends.group(1) if depends else ""
        expect(all(d in depends for d in want["depends"]) and not any(d in depends for d in want["not_depends"]) and
               "Architecture: " + want["arch"] in fields, name + ": Depends " + depends)
        out("dpkg-deb", "-x", deb, root)
        copyright = open(os.path.join(root, "usr/share/doc/%s/copyright" % name), encoding="utf-8").read()
        expect(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/") and
               re.search(r"^Files: \*\nCopyright: .+\nLicense: MIT$", copyright, re.M) and
               "Permission is hereby granted" in copyright, name + ": copyright, MIT, machine-readable")

    # The library: its exports are the symbols file's (a new or lost export fails here), and
    # its only maintainer script is the ldconfig trigger.
    lib_deb = debs["libvellnorda02mk1"]
    control = out("dpkg-deb", "-I", lib_deb)
    expect("triggers" in control and "symbols" in control and "postinst" not in control and "postrm" not in control,
           "libvellnorda02mk1: the ldconfig trigger and the symbols file, no maintainer script", control)
    symbols = subprocess.run(["dpkg-gensymbols", "-c4", "-v" + VERSION, "-plibvellnorda02mk1", "-P" + root,
                              "-I" + os.path.join(source, "packaging", "libvellnorda02mk1", "symbols"),
                              "-O" + os.path.join(scratch, "symbols.out"),
                              "-e" + os.path.join(root, LIB, "libVellNorda02MK.so.1")],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=scratch)
    expect(symbols.returncode == 0, "dpkg-gensymbols -c4: the exports match packaging/libvellnorda02mk1/symbols",
           symbols.stdout)
    pc = open(os.path.join(root, LIB, "pkgconfig", "vellnorda02mk.pc")).read()
    expect(("\n" + pc).find("\nprefix=/usr\n") >= 0 and "${prefix}/include" in pc and ".." not in pc,
           "vellnorda02mk.pc: prefix /usr, the rest relative to it", pc)

    # The unit as shipped: well-formed, and confined.
    security = out("systemd-analyze", "security", "--offline=yes", os.path.join(root, UNIT), check=False)
    level = re.search(r"Overall exposure level for \S+: ([0-9.]+)", security)
    expect(level and float(level.group(1)) < 3.0, "systemd-analyze security: exposure %s, under 3.0"
           % (level.group(1) if level else "?"), security[-3000:])
    # The installed documentation's links lead to files of the set.
    broken = []
    for md in glob.glob(os.path.join(root, "usr/share/doc/*/**/*.md"), recursive=True):
        for link in markdown_links(md):
            target = os.path.join(root, link.lstrip("/")) if link.startswith("/") else \
                os.path.join(os.path.dirname(md), link.split("#")[0])
            if not os.path.exists(target):
                broken.append("%s: %s" % (os.path.relpath(md, root), link))
    expect(not broken, "installed documentation: every link resolves", "\n".join(broken))
    readme = open(os.path.join(root, "usr/share/doc/vellnorda-tools/README.md"), encoding="utf-8").read()
    expect("./do" not in readme, "the installed README speaks of an installed system (no ./do)")

    lintian = shutil.which("lintian")
    if lintian:
        report = out(lintian, "-I", "--tag-display-limit", "0", *debs.values(), check=False)
        errors = [line for line in report.splitlines() if line.startswith(("E:", "W:"))]
        expect(not errors, "lintian: no error, no warning", report)
        # Built as Debian builds: fortified, bound at load, no compiler notes; a symbols file.
        named = [line for line in report.splitlines() if re.search(
            r"hardening-no-|binary-has-unneeded-section|no-symbols-control-file|maintscript-calls-ldconfig", line)]
        expect(not named, "lintian: hardened binaries, no unneeded sections, a symbols file", "\n".join(named))
    else:
        expect(False, "lintian is installed (./do setup)")

    # The set on this machine: install, use, purge.
    if os.geteuid() == 0:
        names = list(PACKAGES)
        out("dpkg", "--purge", *names, check=False)
        result = subprocess.run(["dpkg", "-i", *debs.values()], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        expect(result.returncode == 0 and all(installed(n) for n in names), "dpkg -i the set", result.stdout)
        clean_env = {k: v for k, v in os.environ.items() if k not in ("VELLNORDA_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
        py = subprocess.run(["/usr/bin/python3", "-c", "import vellnorda; d = vellnorda.Driver(); "
                             "print(vellnorda.__file__, d.raw.GetErrorCode())"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=clean_env, cwd=scratch)
        expect(py.returncode == 0 and "/usr/lib/python3/dist-packages/vellnorda.py 0" in py.stdout,
               '/usr/bin/python3 -c "import vellnorda" loads the installed library', py.stdout)
        programs = ["vellnorda", "vellnorda-emulator", "vellnorda-gateway"] + \
            (["VellNordaDemo"] if "vellnorda-demo" in PACKAGES else [])
        for program in programs:
            version = subprocess.run(["/usr/bin/" + program, "--version"], stdout=subprocess.PIPE, text=True,
                                     env=clean_env)
            expect(version.returncode == 0 and version.stdout == "%s %s\n" % (program, VERSION),
                   "/usr/bin/%s --version: %s" % (program, VERSION), version.stdout)
        # The service's unit: known to systemd where it runs, else verified as installed; enabled.
        if os.path.isdir("/run/systemd/system"):
            known = out("systemctl", "is-enabled", "vellnorda-gateway.service", check=False)
            expect(known.strip() == "enabled", "systemctl is-enabled vellnorda-gateway", known)
        verify = subprocess.run(["systemd-analyze", "verify", "/" + UNIT], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        expect(verify.returncode == 0 and not verify.stdout.strip(), "systemd-analyze verify on the installed unit",
               verify.stdout)
        expect(os.path.islink(ENABLED), "the package enables the service (%s)" % ENABLED)
        status = subprocess.run(["/usr/bin/vellnorda", "--emulator", "status"], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, env=clean_env, cwd=scratch, timeout=120)
        expect(status.returncode == 0 and "Заводской номер:     123" in status.stdout,
               "/usr/bin/vellnorda --emulator status with /usr/bin/vellnorda-emulator", status.stdout)
        ldd = out("ldd", "/usr/bin/vellnorda")
        dynamic = out("readelf", "-d", "/usr/bin/vellnorda")
        expect("%s/libVellNorda02MK.so.1" % MULTIARCH in ldd and "RUNPATH" not in dynamic and "RPATH" not in dynamic,
               "the installed vellnorda loads the system's library, no search path of its own", ldd + dynamic)
        purge = subprocess.run(["dpkg", "--purge", *names], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        left = [p for p in ["/usr/bin/vellnorda", "/%s/libVellNorda02MK.so.1" % LIB, "/usr/include/VellNorda02MK.h",
                            "/usr/lib/python3/dist-packages/vellnorda.py", "/usr/share/doc/vellnorda-tools",
                            "/" + UNIT, ENABLED, "/usr/bin/vellnorda-gateway"]
                if os.path.lexists(p)]
        expect(purge.returncode == 0 and not any(installed(n) for n in names) and not left,
               "dpkg --purge the set leaves nothing", purge.stdout + str(left))
    else:
        print("skip install: not root")

    # The wheel, built from a copy of the binding's sources.
    src = os.path.join(scratch, "python-src")
    os.mkdir(src)
    for name in ("pyproject.toml", "README.md", "vellnorda.py", "LICENSE"):
        shutil.copy(os.path.join(source, "bindings", "python", name), src)
    wheel_build = subprocess.run(["/usr/bin/python3", "-m", "build", "--no-isolation", "--wheel", "--outdir",
                                  os.path.join(scratch, "dist"), src], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
    wheels = glob.glob(os.path.join(scratch, "dist", "vellnorda-*-py3-none-any.whl"))
    expect(wheel_build.returncode == 0 and len(wheels) == 1, "python3 -m build --no-isolation --wheel",
           wheel_build.stdout[-2000:])
    if wheels:
        expect(os.path.basename(wheels[0]).startswith("vellnorda-%s-" % VERSION),
               "the wheel's version is the project's " + VERSION)
        unpacked = os.path.join(scratch, "wheel")
        zipfile.ZipFile(wheels[0]).extractall(unpacked)
        info = os.path.join(unpacked, "vellnorda-%s.dist-info" % VERSION)
        metadata = open(os.path.join(info, "METADATA"), encoding="utf-8").read()
        expect("\nLicense: MIT\n" in metadata and "License :: OSI Approved :: MIT License" in metadata and
               "Permission is hereby granted" in open(os.path.join(info, "LICENSE"), encoding="utf-8").read(),
               "the wheel: MIT in its metadata, the licence text in dist-info", metadata[:600])
        library = glob.glob(os.path.join(build, "driver", "libVellNorda02MK.so.1"))[0]
        py = subprocess.run(["/usr/bin/python3", "-c", "import vellnorda; print(vellnorda.Driver().raw.GetErrorCode())"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=scratch,
                            env=dict(os.environ, PYTHONPATH=unpacked, VELLNORDA_LIBRARY=library))
        expect(py.returncode == 0 and py.stdout.strip() == "0", "the wheel's module loads $VELLNORDA_LIBRARY", py.stdout)
except (subprocess.CalledProcessError, OSError, KeyError) as e:
    print("FAIL", e, getattr(e, "stdout", ""))
    failures.append(str(e))
finally:
    shutil.rmtree(scratch, ignore_errors=True)

sys.exit(1 if failures else 0)
