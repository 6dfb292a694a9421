#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Jobs the register's counters cannot tell (an X report, free lines, the drawer) are told by their
own result alone: a refusal by the register did not print, and an answer lost on the line may have
printed (unknown, mayHavePrinted), also right after a check that printed, whose record the driver
still holds."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt  # noqa: E402

# The register's commands whose replies the line loses: every attempt the driver makes.
LOST = "fault noreply command={} count=20"
CASES = [
    # what, kind, body, the emulator's fault (None: none), status, task status, mayHavePrinted
    ("X report, wrong password", "x-report", {"password": "31", "type": 1}, None, 409, "failed", False),
    ("X report, answer lost", "x-report", {"password": "30", "type": 1}, LOST.format(0x37), 502, "unknown", True),
    ("free lines, answer lost", "lines", {"lines": ["СТРОКА"]}, LOST.format(0x51), 502, "unknown", True),
    ("drawer, wrong password", "drawer", {"password": "31"}, None, 409, "failed", False),
    ("drawer, answer lost", "drawer", {"password": "30"}, LOST.format(0x44), 502, "unknown", True),
    ("X report printed", "x-report", {"password": "30", "type": 1}, None, 200, "done", None),
]


class OwnResult(unittest.TestCase):
    def test_told_by_their_own_result(self):
        emu = Emulator(control=True)
        gw = Gateway(["--register", f"emu={emu.device}"])
        try:
            for what, kind, body, fault, status, task_status, may in CASES:
                with self.subTest(what):
                    # A check printed just before: the driver's last document says "printed".
                    code, _, r = gw.post("emu", "receipt", receipt("ЧЕК " + what))
                    self.assertEqual(code, 200, r)
                    if fault:
                        emu.command(fault)
                    code, _, r = gw.post("emu", kind, body)
                    emu.command("clear")
                    self.assertEqual(code, status, r)
                    code, _, t = gw.request("GET", "/tasks/" + r["taskId"])
                    self.assertEqual(t["status"], task_status, t)
                    if may is not None:
                        self.assertEqual(r["mayHavePrinted"], may, r)
        finally:
            gw.close()
            emu.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
