#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Crash safety: the service (or its worker) is killed with SIGKILL at moments drawn from a seeded
random generator while receipts are printed, or the register's line drops. After each restart every task a client was told
about resolves to done or failed, and the tape shows every "done" exactly once and nothing else.
A client that lost its answer sends the same request with the same Idempotency-Key again."""
import os
import random
import re
import signal
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt  # noqa: E402

SEED = int(os.environ.get("VELLNORDA_CRASH_SEED", "20261215"))
ROUNDS = int(os.environ.get("VELLNORDA_CRASH_ROUNDS", "50"))
UNPLUGS = int(os.environ.get("VELLNORDA_UNPLUG_ROUNDS", "15"))


class CrashSafety(unittest.TestCase):
    def test_kills_during_receipts(self):
        def kill(rng, gw, emu):
            workers = gw.worker_pids()
            if rng.random() < 0.3 and workers:
                os.kill(workers[0], 9)  # the watchdog restarts it and settles its job
                return "worker"
            gw.kill()
            return "gateway"

        self.disturb(ROUNDS, kill, control=False)

    def test_register_unplugged_during_receipts(self):
        def unplug(rng, gw, emu):
            if rng.random() < 0.5:
                # The line drops after the register's next reply; it comes back on a new device
                # 200 ms later behind the same path, as a USB register plugged in again.
                emu.command("fault hangup")
                return "line drop"
            # The register answers nothing for seconds (the cable pulled), then is back.
            emu.proc.send_signal(signal.SIGSTOP)
            time.sleep(rng.uniform(1.0, 12.0))
            emu.proc.send_signal(signal.SIGCONT)
            return "silence"

        self.disturb(UNPLUGS, unplug, control=True)

    def disturb(self, rounds, action, control):
        rng = random.Random(SEED)
        emu = Emulator(args=["--print-time", "40"], control=control)
        gw = Gateway(["--register", f"emu={emu.device}"])
        told = {}          # key -> task id, once a client was answered
        unanswered = set()  # keys sent without an answer
        lock = threading.Lock()
        serial = [0]

        def send(key, wait):
            """Sends the receipt; True when the client was answered with its task id."""
            try:
                code, _, body = gw.post("emu", "receipt", receipt(key), key=key, query="" if wait else "?async=1")
            except OSError:
                code, body = None, None
            with lock:
                if code in (200, 202, 409, 502):
                    told[key] = body["taskId"]
                    unanswered.discard(key)
                    return True
                unanswered.add(key)
                return False

        def finished(key):
            try:
                code, _, t = gw.request("GET", "/tasks/" + told[key], timeout=10)
                return code == 200 and t["status"] not in ("queued", "running")
            except OSError:
                return False

        def client(stop, wait):
            """One till: a synchronous one waits for each answer, an asynchronous one polls its task;
            neither has more than one receipt outstanding."""
            while not stop.is_set():
                with lock:
                    serial[0] += 1
                    key = f"CRASH-{serial[0]:05d}"
                if send(key, wait) and not wait:
                    while not stop.is_set() and not finished(key):
                        time.sleep(0.05)
                time.sleep(rng.uniform(0.0, 0.1))

        kinds = []
        try:
            for round_ in range(rounds):
                stop = threading.Event()
                clients = [threading.Thread(target=client, args=(stop, wait)) for wait in (True, False)]
                for c in clients:
                    c.start()
                time.sleep(rng.uniform(0.05, 1.5))
                victim = action(rng, gw, emu)
                kinds.append(victim)
                stop.set()
                for c in clients:
                    c.join()
                if victim == "gateway":
                    gw.start()
                # A client that lost its answer asks again with the same key.
                for key in sorted(unanswered):
                    send(key, False)
            for key in sorted(unanswered):
                send(key, False)
            self.assertFalse(unanswered, "requests never answered")

            states = {}
            deadline = time.time() + 120
            for key, task in told.items():
                while True:
                    code, _, t = gw.request("GET", "/tasks/" + task)
                    self.assertEqual(code, 200, t)
                    if t["status"] not in ("queued", "running") or time.time() > deadline:
                        break
                    time.sleep(0.05)
                states[key] = t["status"]
            tape = emu.tape()
            on_tape = re.findall(r"^(CRASH-\d{5})$", tape, re.M)
            counts = {k: on_tape.count(k) for k in set(on_tape)}
            unsettled = {k: s for k, s in states.items() if s not in ("done", "failed")}
            disagreements = [k for k, s in states.items() if (s == "done") != (counts.get(k, 0) == 1)]
            duplicates = [k for k, n in counts.items() if n > 1]
            strangers = [k for k in counts if k not in states]
            done = sum(1 for s in states.values() if s == "done")
            print(f"seed {SEED}: {rounds} disturbances ({', '.join(f'{kinds.count(k)} {k}' for k in sorted(set(kinds)))}), "
                  f"{len(states)} tasks told, {done} done, {len(states) - done} failed, "
                  f"{len(disagreements)} disagreements, {len(duplicates)} duplicates")
            self.assertEqual(unsettled, {})
            self.assertEqual(disagreements, [])
            self.assertEqual(duplicates, [])
            self.assertEqual(strangers, [])
            self.assertGreater(done, rounds)
        finally:
            gw.close()
            emu.close()

    def test_the_same_sale_after_a_lost_line_prints_again(self):
        """The line drops right after the print command's reply: that check's outcome is settled
        from the counters once the register is back. The next task with the very same sale is
        another sale and prints too: two tasks done, two checks on the tape."""
        # The printer stays busy past the line's drop: the driver cannot ask how the check ended.
        emu = Emulator(args=["--print-time", "600"], control=True)
        gw = Gateway(["--register", f"emu={emu.device}"])
        try:
            sale = receipt("SAME SALE")
            code, _, body = gw.post("emu", "receipt", sale, key="SAME-1")
            self.assertEqual(code, 200, body)
            emu.command("fault hangup command=0x23 count=1")
            code, _, first = gw.post("emu", "receipt", sale, key="SAME-2")
            self.assertEqual(code, 200, first)
            self.assertTrue(first.get("settledFromCounters"), first)
            code, _, second = gw.post("emu", "receipt", sale, key="SAME-3")
            self.assertEqual(code, 200, second)
            self.assertEqual(second["document"]["checkCount"], first["document"]["checkCount"] + 1, second)
            self.assertEqual(emu.tape().count("SAME SALE"), 3)
        finally:
            gw.close()
            emu.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
