#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The i686 DLL's host event calls run inside a registered SEH frame, checked statically on the
machine code (windows.wine_suite_i686 checks the same at run time under Wine: events that raise,
with and without the host's own fs:[0] frame).

usage: check_seh_frames.py OBJDUMP DLL MAP   (exit 77: the DLL has not been built)

Each of the four event-raising functions must call the host-call function; that function must
put a record on fs:[0] before its indirect call (the host's procedure), take it off after, and
its record's handler must unwind with RtlUnwind."""
import re
import subprocess
import sys
from pathlib import Path

objdump, dll, map_file = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
if not dll.exists() or not map_file.exists():
    print(f"{dll} has not been built (./do build builds it with the win32 preset)")
    sys.exit(77)

symbols = {}
for line in map_file.read_text(errors="replace").splitlines():
    m = re.match(r"\s+0x([0-9a-f]{8})\s+(\S.*)$", line)
    if m:
        symbols.setdefault(m.group(2).strip(), int(m.group(1), 16))


def address(name):
    for symbol, value in symbols.items():
        if symbol == name or symbol.startswith(name + "("):
            return value
    sys.exit(f"FAIL {name} is not in the map")


def disassemble(start, length=0x100, to_first_ret=True):
    out = subprocess.run([objdump, "-d", f"--start-address={start:#x}", f"--stop-address={start + length:#x}", str(dll)],
                         check=True, capture_output=True, text=True).stdout
    lines = []
    for line in out.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*(.*)$", line)
        if m and m.group(2):
            lines.append(m.group(2).strip())
            if to_first_ret and m.group(2).strip() == "ret":
                break
    return lines


failed = 0


def check(ok, what):
    global failed
    print(("ok   " if ok else "FAIL ") + what)
    failed += not ok


host_call = address("vn_call_host_procedure")
rtl_unwind = address("_imp__RtlUnwind@16")
for event in ("RaisePrepareEvent", "RaiseErrorEvent", "RaiseQueryEvent", "RaiseCloseCheckEvent"):
    code = disassemble(address("vn::" + event))
    check(any(re.fullmatch(rf"call\s+0x0*{host_call:x}", i) for i in code), f"vn::{event} calls the host-call function")

code = disassemble(host_call)
reads = [n for n, i in enumerate(code) if re.search(r"mov\s+%fs:0x0,", i)]
writes = [n for n, i in enumerate(code) if re.search(r"mov\s+%\w+,%fs:0x0", i)]
calls = [n for n, i in enumerate(code) if re.match(r"call\s+\*", i)]
check(bool(reads), "the host-call function reads the frame chain (fs:[0])")
check(len(calls) == 1, "it makes one indirect call (the host's procedure)")
check(bool(calls) and any(w < calls[0] for w in writes), "a record goes onto fs:[0] before that call")
check(bool(calls) and any(w > calls[0] for w in writes), "and comes off after it")
handlers = [int(m.group(1), 16) for i in code for m in [re.match(r"movl\s+\$0x([0-9a-f]+),0x[0-9a-f]+\(%esp\)", i)] if m]
unwinding = [h for h in handlers if any(re.fullmatch(rf"call\s+\*0x0*{rtl_unwind:x}", i) for i in disassemble(h, 0x60, False))]
check(bool(unwinding), "the record's handler unwinds the host's frames with RtlUnwind")
print("the i686 DLL was checked statically; it was not run")
sys.exit(1 if failed else 0)
