#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Runs a host program against vellnorda-emulator on a pseudo-terminal.

usage: with_emulator.py EMULATOR [--com N] [--tape-expect REGEX] [--expect REGEX] -- COMMAND...

The emulator makes PORTS/COM<N> point at its pseudo-terminal; COMMAND runs with
VELLNORDA_PORTS=PORTS, VELLNORDA_COM=N and VELLNORDA_EMULATOR_PID set. The run passes when
COMMAND exits 0, its output (UTF-8) matches every --expect and the tape every --tape-expect.
"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from emulator import Emulator  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("emulator")
    ap.add_argument("--com", type=int, default=1)
    ap.add_argument("--expect", action="append", default=[])
    ap.add_argument("--tape-expect", action="append", default=[])
    ap.add_argument("--emulator-arg", action="append", default=[])
    argv = sys.argv[1:]
    split = argv.index("--") if "--" in argv else len(argv)
    a = ap.parse_args(argv[:split])
    command = argv[split + 1:]
    with Emulator(a.emulator, a.com, a.emulator_arg, prefix="vellnorda-binding-") as emu:
        run = subprocess.run(command, env=emu.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = run.stdout.decode("utf-8", "replace")
        sys.stdout.write(output)
        tape = emu.tape()
    print("--- tape ---\n" + tape)
    ok = run.returncode == 0
    if not ok:
        print(f"FAIL: exit code {run.returncode}")
    for pattern in a.expect:
        if not re.search(pattern, output, re.S):
            print(f"FAIL: output lacks /{pattern}/")
            ok = False
    for pattern in a.tape_expect:
        if not re.search(pattern, tape, re.S):
            print(f"FAIL: tape lacks /{pattern}/")
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
