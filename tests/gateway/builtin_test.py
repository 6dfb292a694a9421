#!/usr/bin/python3
"""A built-in register (--emulator N) ends with the service, also when the service is killed with
SIGKILL and has no chance to stop it."""
import ctypes
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Gateway  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
