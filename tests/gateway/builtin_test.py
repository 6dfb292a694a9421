#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""A built-in register (--emulator N) ends with the service, also when the service is killed with
SIGKILL and has no chance to stop it; it keeps its fiscal memory and tape in the state directory, so a
job cut off by the kill is settled from its counters after the restart; and a built-in register that
ends is started again."""
import ctypes
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Gateway, receipt, until  # noqa: E402

HANG_GUARD = 120  # seconds; only a hang ever reaches it

PR_SET_CHILD_SUBREAPER = 36


def children(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return found


def program_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return os.path.basename(f.read().split(b"\0")[0].decode())
    except OSError:
        return ""


class BuiltinRegister(unittest.TestCase):
    def test_ends_with_a_killed_gateway(self):
        # Orphans of the killed service come to this process, which can then see them end.
        libc = ctypes.CDLL(None, use_errno=True)
        self.assertEqual(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0)
        gw = Gateway(["--emulator", "1"])
        scratch = None
        try:
            emulators = [p for p in children(gw.proc.pid) if program_of(p) == "vellnorda-emulator"]
            self.assertEqual(len(emulators), 1, gw.log_text())
            status, _, body = gw.request("GET", "/registers/emu1")
            self.assertEqual(status, 200)
            self.assertTrue(body["connected"], body)
            scratch = os.path.dirname(os.path.dirname(body["device"]))  # the register's own directory
            gw.kill()
            # The register's own stop on SIGTERM takes milliseconds; the bound only guards a hang.
            deadline = time.monotonic() + 20
            ended = False
            while not ended and time.monotonic() < deadline:
                pid, _ = os.waitpid(emulators[0], os.WNOHANG)
                ended = pid == emulators[0]
                if not ended:
                    time.sleep(0.05)
            self.assertTrue(ended, "the built-in register outlived the killed gateway")
        finally:
            if gw.proc.poll() is None:
                gw.kill()
            for pid in children(os.getpid()):  # its workers, if any are still there
                try:
                    os.kill(pid, 9)
                    os.waitpid(pid, 0)
                except OSError:
                    pass
            if scratch and os.path.basename(scratch).startswith("vellnorda-register-"):
                shutil.rmtree(scratch, ignore_errors=True)
            gw.close()


class BuiltinRegisterState(unittest.TestCase):
    def setUp(self):
        self.gw = Gateway(["--emulator", "1"])
        self.addCleanup(self.gw.close)

    def tape(self):
        status, _, text = self.gw.request("GET", "/registers/emu1/tape", timeout=HANG_GUARD)
        self.assertEqual(status, 200)
        return text

    def emulator_pid(self):
        found = [p for p in children(self.gw.proc.pid) if program_of(p) == "vellnorda-emulator"]
        return found[0] if len(found) == 1 else None

    def test_killed_service_settles_from_the_kept_register(self):
        status, _, body = self.gw.post("emu1", "receipt", receipt("ДО-1"), key="before-1")
        self.assertEqual(status, 200, body)
        long = receipt("ПОСЕРЕДИНЕ")
        long["items"] = [{"name": f"Товар {i}", "price": 1, "quantity": 1, "section": 1} for i in range(60)]
        status, _, body = self.gw.post("emu1", "receipt", long, key="middle-1", query="?async=1")
        self.assertEqual(status, 202, body)
        task = body["taskId"]
        until("the receipt to run", lambda: self.gw.request("GET", f"/tasks/{task}")[2]["status"] == "running",
              HANG_GUARD, pause=0.01)
        time.sleep(0.2)  # the driver is sending its purchases
        self.gw.kill()
        self.gw.start()
        self.assertIn("ДО-1", self.tape())
        t = until("the cut-off receipt to settle",
                  lambda: (lambda t: t if t["status"] not in ("queued", "running") else None)(
                      self.gw.request("GET", f"/tasks/{task}")[2]), HANG_GUARD, pause=0.1)
        self.assertIn(t["status"], ("done", "failed"), t)
        self.assertEqual(self.tape().count("ПОСЕРЕДИНЕ"), 1 if t["status"] == "done" else 0, t)
        # The register's counters went on from where they were: the next check follows the first.
        status, _, body = self.gw.post("emu1", "receipt", receipt("ПОСЛЕ-1"), key="after-1")
        self.assertEqual(status, 200, body)
        self.assertEqual(body["document"]["checkCount"], 2 if t["status"] == "failed" else 3, body)

    def test_killed_register_is_started_again(self):
        first = self.emulator_pid()
        self.assertIsNotNone(first, self.gw.log_text())
        status, _, body = self.gw.post("emu1", "receipt", receipt("ПЕРВЫЙ"), key="first-1")
        self.assertEqual(status, 200, body)
        os.kill(first, 9)
        second = until("the register to start again", lambda: (lambda p: p if p and p != first else None)(
            self.emulator_pid()), HANG_GUARD, pause=0.05)
        self.assertFalse(os.path.exists(f"/proc/{first}"), "the killed register was left a zombie")
        self.assertIn("event=emulator-exited", self.gw.log_text())
        # The runner finds the line gone at the next job, reconnects to the same device path and runs it.
        status, _, body = self.gw.post("emu1", "receipt", receipt("ВТОРОЙ"), key="second-1")
        self.assertEqual(status, 200, body)
        self.assertEqual(body["document"]["checkCount"], 2, body)
        tape = self.tape()
        self.assertEqual((tape.count("ПЕРВЫЙ"), tape.count("ВТОРОЙ")), (1, 1))
        self.assertEqual(self.emulator_pid(), second)


if __name__ == "__main__":
    unittest.main()
