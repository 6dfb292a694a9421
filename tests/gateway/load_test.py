#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Load: 4 clients x 250 receipts on 2 emulated registers, each request with its own
Idempotency-Key: every one answered, each printed exactly once on its register's tape."""
import os
import re
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt  # noqa: E402

CLIENTS = 4
RECEIPTS = int(os.environ.get("VELLNORDA_LOAD_RECEIPTS", "250"))


class Load(unittest.TestCase):
    def test_four_clients_two_registers(self):
        emus = [Emulator(), Emulator()]
        gw = Gateway(["--register", f"r0={emus[0].device}", "--register", f"r1={emus[1].device}"])
        answers, failures = {}, []
        lock = threading.Lock()

        def client(c):
            for i in range(RECEIPTS):
                key = f"LOAD-{c}-{i:03d}"
                register = f"r{(c + i) % 2}"
                try:
                    code, _, body = gw.post(register, "receipt", receipt(key), key=key)
                except OSError as e:
                    code, body = None, str(e)
                with lock:
                    if code == 200:
                        answers[key] = (register, body["taskId"])
                    else:
                        failures.append((key, code, body))

        try:
            threads = [threading.Thread(target=client, args=(c,)) for c in range(CLIENTS)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            self.assertEqual(failures, [])
            self.assertEqual(len(answers), CLIENTS * RECEIPTS)
            self.assertEqual(len({task for _, task in answers.values()}), CLIENTS * RECEIPTS)
            printed = {}
            for n, emu in enumerate(emus):
                for key in re.findall(r"^(LOAD-\d-\d{3})$", emu.tape(), re.M):
                    printed.setdefault(key, []).append(f"r{n}")
            duplicates = {k: v for k, v in printed.items() if len(v) > 1}
            lost = [k for k in answers if k not in printed]
            misplaced = [k for k, v in printed.items() if k in answers and v[0] != answers[k][0]]
            print(f"{len(answers)} receipts answered, {len(printed)} on the tapes, {len(duplicates)} duplicates, "
                  f"{len(lost)} lost")
            self.assertEqual(duplicates, {})
            self.assertEqual(lost, [])
            self.assertEqual(misplaced, [])
            self.assertEqual(len(printed), CLIENTS * RECEIPTS)
        finally:
            gw.close()
            for e in emus:
                e.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
