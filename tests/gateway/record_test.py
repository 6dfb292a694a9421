#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The service and the driver's document record agree after a crash: a receipt's line dies after
its print command, the service is killed with SIGKILL (its worker dies with it), and the service
started again on the same state directory settles the task through the driver's record of it.
The task's status, the record's outcome in the register's record file and the tape say the same."""
import glob
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt, until  # noqa: E402


def on_tape(tape, marker):
    return len(re.findall("^" + re.escape(marker) + "$", tape, re.M))


def records(state_dir):
    """The document records in the service's protocol directories: tag -> (state, copies printed)."""
    found = {}
    for path in glob.glob(os.path.join(state_dir, "log", "**", "VellNorda02MK_document_*.rec"), recursive=True):
        with open(path, encoding="ascii") as f:
            lines = f.read().splitlines()
        tag = state = copies = None
        for line in lines[1:]:
            word, _, rest = line.partition(" ")
            if word == "tag":
                tag = "" if rest == "-" else bytes.fromhex(rest).decode("cp1251")
            elif word == "state":
                state = rest.split()[0]
            elif word == "copies":
                copies = int(rest.split()[1])
            elif word == "end":
                found[tag] = (state, copies)
    return found


def settled_in_log(state_dir):
    """The outcomes of records read from the file and settled, as the driver's protocol log says."""
    found = []
    for path in glob.glob(os.path.join(state_dir, "log", "**", "*"), recursive=True):
        if not os.path.isfile(path) or path.endswith(".rec"):
            continue
        with open(path, encoding="cp1251", errors="replace") as f:
            for m in re.finditer(r"Документ с неизвестным результатом \([^)]*\) (не напечатан|напечатан) \(", f.read()):
                found.append("printed" if m.group(1) == "напечатан" else "notprinted")
    return found


class RecordAfterCrash(unittest.TestCase):
    def test_the_task_and_the_drivers_record_agree(self):
        # (what, the emulator's settings, the fault on the print command, whether the print command
        #  runs, the task's status, the record's state, copies asked: the check printed before the
        #  crash, its duplicate never did, and the answer says so)
        cases = [
            # The register prints, its answer is lost and it answers nothing while it prints.
            ("printed, answer lost", ["--print-time", "4000"], "fault noreply command=0x23", True, "done", "printed", 1),
            # The register goes silent at the print command without running it.
            ("silent before printing", [], "fault silence command=0x23 ms=6000", False, "failed", "notprinted", 0),
        ]
        for what, args, fault, runs, status, state, copies in cases:
            with self.subTest(what):
                emu = Emulator(args=args, control=True)
                gw = Gateway(["--register", f"emu={emu.device}"])
                try:
                    marker = "ЗАПИСЬ-" + ("1" if runs else "0")
                    emu.command(fault)
                    code, _, r = gw.post("emu", "receipt", receipt(marker, copies=copies), key="record-" + str(int(runs)), query="?async=1")
                    self.assertEqual(code, 202, r)
                    task = r["taskId"]
                    # The record is on disk before the print command goes out.
                    until("the job's record", lambda: records(gw.state_dir).get(task, (None,))[0] == "inflight")
                    if runs:
                        until("the check on the tape", lambda: on_tape(emu.tape(), marker) == 1)
                    else:
                        time.sleep(1.0)  # the print command is on the wire by now; the register is silent
                    self.assertEqual(records(gw.state_dir)[task][0], "inflight", "killed before the driver settled it")
                    gw.kill()

                    gw.start(wait_for_registers=False)

                    def settled():
                        c, _, t = gw.request("GET", "/tasks/" + task, timeout=10)
                        return t if c == 200 and t["status"] not in ("queued", "running") else None

                    t = until("the task settled after the restart", settled)
                    self.assertEqual(t["status"], status, t)
                    result = t["result"]
                    self.assertEqual(result["driverRecord"]["tag"], task, result)
                    self.assertEqual(result["driverRecord"]["state"], state.replace("notprinted", "not-printed"), result)
                    # The driver logs how it settled the record it read from the file; the record
                    # itself is gone once the service has looked at the register's status.
                    self.assertEqual(settled_in_log(gw.state_dir), [state], "the driver's settlement")
                    self.assertNotIn(task, records(gw.state_dir))
                    self.assertEqual(on_tape(emu.tape(), marker), 1 if runs else 0, emu.tape())
                    if runs:
                        self.assertEqual(result["driverRecord"]["copiesPrinted"], 0, result)
                        self.assertEqual(result["document"]["copies"], 0, result)
                    else:
                        self.assertFalse(result["mayHavePrinted"], result)
                    # The next job is a new document and prints: never taken for the earlier one's retry.
                    code, _, nxt = gw.post("emu", "receipt", receipt(marker), key="record-next-" + str(int(runs)))
                    self.assertEqual(code, 200, nxt)
                    self.assertEqual(on_tape(emu.tape(), marker), 2 if runs else 1, emu.tape())
                finally:
                    gw.close()
                    emu.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
