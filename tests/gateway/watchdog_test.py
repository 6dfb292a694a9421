#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""A worker that hangs is killed by the watchdog and started again, its job settled truthfully
from the register's counters; a register that goes away is answered with 503 and Retry-After
(nothing queued), while a job queued before that waits and prints once it is back."""
import http.client
import json
import os
import re
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt, until  # noqa: E402

WATCHDOG = 10  # seconds; the register's slow answers below keep a job's events well within it


def printed(tape, marker):
    return len(re.findall("^" + re.escape(marker) + "$", tape, re.M))


def transfer_begun(gw, task, percent):
    """Waits on the task's event stream for its prepare percentage to reach `percent`: the driver
    has read the counters and begun the document (a task is "running" from when it is taken)."""
    conn = http.client.HTTPConnection("127.0.0.1", gw.port, timeout=60)
    try:
        conn.request("GET", f"/tasks/{task}/events")
        r = conn.getresponse()
        name = None
        while True:
            line = r.readline()
            if not line:
                raise AssertionError("the task's events ended before its document began")
            line = line.decode().rstrip("\n")
            if line.startswith("event: "):
                name = line[7:]
            elif line.startswith("data: ") and name == "progress" and json.loads(line[6:]).get("percent", 0) >= percent:
                return
    finally:
        conn.close()


class Watchdog(unittest.TestCase):
    def test_hung_worker_is_restarted_and_its_job_settled(self):
        # The register answers every state query half a second late: a receipt runs for seconds,
        # long enough to stop its worker in the middle of it.
        emu = Emulator(control=True)
        gw = Gateway(["--register", f"emu={emu.device}", "--watchdog", str(WATCHDOG)])
        try:
            emu.command("fault delay command=0x20 count=1000000 ms=500")
            for round_ in range(2):
                with self.subTest(round=round_):
                    marker = f"ЗАВИС-{round_}"
                    [old] = gw.worker_pids()
                    code, _, r = gw.post("emu", "receipt", receipt(marker), key=f"hang-{round_}", query="?async=1")
                    self.assertEqual(code, 202, r)
                    task = "/tasks/" + r["taskId"]
                    transfer_begun(gw, r["taskId"], 2)
                    os.kill(old, signal.SIGSTOP)
                    t = until("the job to be settled",
                              lambda: (lambda t: t if t["status"] not in ("queued", "running") else None)(
                                  gw.request("GET", task)[2]))
                    # The tape is the truth: "done" exactly when the check is on it, "failed" when not.
                    self.assertIn(t["status"], ("done", "failed"), t)
                    self.assertEqual(printed(emu.tape(), marker), 1 if t["status"] == "done" else 0, t)
                    self.assertTrue(t["result"].get("settledFromCounters"), t)
                    if t["status"] == "failed":
                        self.assertFalse(t["result"]["mayHavePrinted"])
                    self.assertFalse(os.path.exists(f"/proc/{old}"), "the hung worker is gone")
                    # A new worker serves the register: the next receipt prints.
                    [new] = until("a new worker", gw.worker_pids)
                    self.assertNotEqual(new, old)
                    code, _, r = gw.post("emu", "receipt", receipt(marker + "-ПОСЛЕ"), key=f"after-{round_}")
                    self.assertEqual(code, 200, r)
                    self.assertEqual(printed(emu.tape(), marker + "-ПОСЛЕ"), 1)
            self.assertGreaterEqual(len(re.findall(r"event=worker-hung", gw.log_text())), 2)
        finally:
            gw.close()
            emu.close()


class Disconnected(unittest.TestCase):
    def test_503_while_the_register_is_away(self):
        state = os.path.join(tempfile.mkdtemp(prefix="vellnorda-gw-reg-"), "register.state")
        emu = Emulator(state=state, control=True)
        gw = Gateway(["--register", f"emu={emu.device}"])

        def settled(task):
            t = gw.request("GET", "/tasks/" + task["taskId"])[2]
            return t if t["status"] not in ("queued", "running") else None

        try:
            # The register falls silent in the middle of a running job, at its first purchase ...
            emu.command("fault silence command=0x21 ms=600000")
            code, _, running = gw.post("emu", "receipt", receipt("ИДЁТ"), key="running-1", query="?async=1")
            self.assertEqual(code, 202, running)
            transfer_begun(gw, running["taskId"], 4)
            # ... and a request arriving meanwhile is queued behind it: nobody knows yet.
            code, _, queued = gw.post("emu", "receipt", receipt("ОЧЕРЕДЬ"), key="queued-1", query="?async=1")
            self.assertEqual((code, queued["status"]), (202, "queued"), queued)
            # Then it is gone: its device disappears.
            emu.proc.kill()
            emu.stop()
            until("the register to be seen away",
                  lambda: gw.request("GET", "/registers/emu")[2]["state"] == "disconnected")
            for body, op in [(receipt("ОТКАЗ"), "receipt"), ({"amount": 5}, "deposit"), ({"text": "x"}, "display")]:
                with self.subTest(op):
                    code, headers, problem = gw.post("emu", op, body, key="refused-" + op)
                    self.assertEqual(code, 503, problem)
                    self.assertEqual(headers.get("retry-after"), "5")
                    self.assertEqual(headers.get("content-type"), "application/problem+json")
                    self.assertEqual(problem["type"], "urn:vellnorda:problem:register-disconnected")
            # A known key is still answered while the register is away: with its task, not refused.
            code, _, again = gw.post("emu", "receipt", receipt("ИДЁТ"), key="running-1", query="?async=1")
            self.assertIn(code, (202, 409), again)  # still running, or its stored result
            self.assertEqual(again.get("taskId"), running["taskId"], again)
            code, _, other = gw.post("emu", "receipt", receipt("ДРУГОЙ"), key="running-1", query="?async=1")
            self.assertEqual((code, other["type"]), (422, "urn:vellnorda:problem:idempotency-key-reused"), other)
            self.assertEqual(gw.request("GET", "/registers/emu")[2]["queueLength"], 1)
            self.assertEqual(gw.request("GET", "/tasks/" + queued["taskId"])[2]["status"], "queued")
            # Back: the cut-off job did not print (its print command never went out), the queued
            # one prints once.
            emu.start()
            cut = until("the cut-off job settled", lambda: settled(running))
            self.assertEqual(cut["status"], "failed", cut)
            self.assertFalse(cut["result"]["mayHavePrinted"], cut)
            self.assertEqual(printed(emu.tape(), "ИДЁТ"), 0)
            self.assertEqual(until("the queued job", lambda: settled(queued))["status"], "done")
            self.assertEqual(printed(emu.tape(), "ОЧЕРЕДЬ"), 1, emu.tape())
            self.assertEqual(printed(emu.tape(), "ОТКАЗ"), 0)
            # The refused requests were not kept: the same key now runs.
            code, _, r = gw.post("emu", "deposit", {"amount": 5}, key="refused-deposit")
            self.assertEqual(code, 200, r)
        finally:
            gw.close()
            emu.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
