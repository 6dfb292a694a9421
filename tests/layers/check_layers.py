#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The one rule of the driver's layers: an include points down only.

  platform <- link <- core <- commands <- operations <- interface

A file under driver/<layer>/ includes headers of its own layer or of the layers below it, the
public header (include/) and the cp1251 texts (common/); nothing else of the tree. The simulated
platform (driver/platform/sim/) is for tests: no driver file includes it. The emulator includes
nothing of the driver but in its one bridge to the simulated wire (emulator/inprocess.*). The
hosts (cli/, demo/, gateway/) see the public header only: nothing of driver/.

Usage: check_layers.py SOURCE_DIR; prints every wrong include and exits 1 when there is one.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "link", "core", "commands", "operations", "interface"]
HOSTS = ["cli", "demo", "gateway"]
EMULATOR_BRIDGE = {"emulator/inprocess.h": {"driver/platform/sim/sim.h"},
                   "emulator/inprocess.cpp": {"driver/platform/sim/sim.h"}}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCES = ("*.h", "*.cpp", "*.c")


def sources(folder):
    for pattern in SOURCES:
        yield from sorted(folder.rglob(pattern))


def includes(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    for match in INCLUDE.finditer(text):
        line = text.count("\n", 0, match.start()) + 1
        yield line, match.group(1)


def check_driver(root, shared):
    faults = []
    for path in sources(root / "driver"):
        rel = path.relative_to(root).as_posix()
        layer = rel.split("/")[1]
        if layer not in LAYERS:
            faults.append(f"{rel}: not in a layer folder ({', '.join(LAYERS)})")
            continue
        rank = LAYERS.index(layer)
        in_sim = rel.startswith("driver/platform/sim/")
        for line, name in includes(path):
            where = f"{rel}:{line}: #include \"{name}\""
            if name.startswith("driver/"):
                parts = name.split("/")
                target = parts[1] if len(parts) > 2 else ""
                if target not in LAYERS:
                    faults.append(f"{where}: not a layer")
                elif LAYERS.index(target) > rank:
                    faults.append(f"{where}: {layer} is below {target}")
                elif name.startswith("driver/platform/sim/") and not in_sim:
                    faults.append(f"{where}: the simulated platform is for tests only")
            elif name in shared or (path.parent / name).exists():
                continue
            else:
                faults.append(f"{where}: outside the driver's layers, include/ and common/")
    return faults


def check_outside(root, folder, allowed):
    faults = []
    for path in sources(root / folder):
        rel = path.relative_to(root).as_posix()
        for line, name in includes(path):
            if name.startswith("driver/") and name not in allowed.get(rel, set()):
                faults.append(f"{rel}:{line}: #include \"{name}\": {folder}/ uses nothing of driver/")
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    shared = {p.name for d in ("include", "common") for p in (root / d).iterdir() if p.suffix == ".h"}
    faults = check_driver(root, shared)
    faults += check_outside(root, "emulator", EMULATOR_BRIDGE)
    for host in HOSTS:
        faults += check_outside(root, host, {})
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers (docs/architecture.md)")
        return 1
    print("every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
