#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""A host killed with SIGKILL right after its print command, over a pseudo-terminal.

usage: killed_host.py EMULATOR

The first host process sends a check to vellnorda-emulator (which stays silent for three
seconds while it prints) and is killed as soon as the check is on the tape. The next process,
on the same protocol directory, settles the document from the record file at its ConnectKKM
(its log says so), and its retry of the same sale returns 1 with one check on the tape.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bindings", "python"))

SALE = [("Кофе", 150.00, 2, 1), ("Круассан", 95.50, 1, 2)]


def host(logdir):
    import vellnorda
    kkm = vellnorda.Driver()
    kkm.set_protocol_dir(logdir + "/")
    kkm.connect(int(os.environ["VELLNORDA_COM"]))
    print("connected", kkm.last_document(), flush=True)
    record = kkm.record()
    if record:
        print("record state", record["state"], "checks before", record["before"]["checkCount"],
              "turnover before", record["before"]["shiftTurnover"], flush=True)
    for name, price, quantity, section in SALE:
        kkm.add_sale(name, price, quantity, section)
    kkm.set_cash(500)
    print("printing", flush=True)
    try:
        kkm.check_print()
        print("result 1", flush=True)
    except vellnorda.VellNordaError as e:
        print("result 0", e.code, flush=True)
    print("last", kkm.last_document(), flush=True)
    kkm.disconnect()
    return 0


def main():
    from emulator import Emulator
    failures = []
    with Emulator(sys.argv[1], 8, ["--print-time", "3000"], prefix="vellnorda-killed-") as emu:
        logdir = tempfile.mkdtemp(prefix="vellnorda-killed-log-")
        first = subprocess.Popen([sys.executable, __file__, "--host", logdir], env=emu.env(),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        while time.time() < deadline and "ИТОГ" not in emu.tape():
            time.sleep(0.005)
        first.send_signal(signal.SIGKILL)
        first.wait()
        print("first host:", first.stdout.read().decode("utf-8", "replace"))
        if first.returncode != -signal.SIGKILL:
            failures.append(f"the first host was not killed (exit {first.returncode})")
        records = [f for f in os.listdir(logdir) if f.endswith(".rec")]
        if records != ["VellNorda02MK_document_123.rec"]:
            failures.append(f"record files after the kill: {records}")

        second = subprocess.run([sys.executable, __file__, "--host", logdir], env=emu.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        out = second.stdout.decode("utf-8", "replace")
        print("second host:", out)
        if "record state 2 checks before 0 turnover before 0" not in out:
            failures.append("the second host does not read the record settled printed")
        if "connected (1, 1, 1)" not in out:
            failures.append("the second host's ConnectKKM did not settle the check as printed")
        if "result 1" not in out:
            failures.append("the retry of the same sale did not return 1")
        log = ""
        for f in os.listdir(logdir):
            if f.endswith(".log"):
                with open(os.path.join(logdir, f), encoding="cp1251") as fh:
                    log += fh.read()
        if not re.search(r"Документ с неизвестным результатом \(чек от [^)]*\) напечатан", log):
            failures.append("the log does not say the document was settled")
        if not re.search(r"Печать чека: счетчики перед документом: смена \d+", log):
            failures.append("the log lacks the counters before the check")
        if "Печать чека: команда печати отправлена" not in log:
            failures.append("the log does not say the print command went out")
        tape = emu.tape()
        checks = tape.count("ИТОГ =")
        print("--- tape ---\n" + tape)
        if checks != 1:
            failures.append(f"{checks} checks on the tape")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--host":
        sys.exit(host(sys.argv[2]))
    sys.exit(main())
