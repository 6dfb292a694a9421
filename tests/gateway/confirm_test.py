#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The confirmation wait through server-sent events: the prepare percentages and the prompt arrive
in order while the register waits for [ИТОГ]; DELETE cancels the wait with the driver's code 34."""
import http.client
import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt  # noqa: E402


def follow(gw, task, events, prompt_seen):
    """Reads the task's event stream into `events` until it ends."""
    conn = http.client.HTTPConnection("127.0.0.1", gw.port, timeout=120)
    conn.request("GET", f"/tasks/{task}/events")
    r = conn.getresponse()
    if r.status != 200 or not r.getheader("Content-Type", "").startswith("text/event-stream"):
        events.append(("bad-stream", {"status": r.status}))
        return
    name = None
    while True:
        line = r.readline()
        if not line:
            break
        line = line.decode().rstrip("\n")
        if line.startswith("event: "):
            name = line[7:]
        elif line.startswith("data: "):
            events.append((name, json.loads(line[6:])))
            if name == "prompt":
                prompt_seen.set()
    conn.close()


class ConfirmationWait(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator()
        cls.gw = Gateway(["--register", f"emu={cls.emu.device}"])

    @classmethod
    def tearDownClass(cls):
        cls.gw.close()
        cls.emu.close()

    def start(self, marker):
        code, _, r = self.gw.post("emu", "receipt", receipt(marker, confirm=True), key=marker.encode().hex(), query="?async=1")
        self.assertEqual(code, 202, r)
        events, prompt = [], threading.Event()
        reader = threading.Thread(target=follow, args=(self.gw, r["taskId"], events, prompt))
        reader.start()
        self.assertTrue(prompt.wait(60), events)
        return r["taskId"], events, reader

    def test_confirmed_by_the_operator(self):
        task, events, reader = self.start("ПОДТВ-1")
        for _ in range(120):  # the operator presses [ИТОГ] until the register takes it
            self.emu.press_itog()
            reader.join(0.5)
            if not reader.is_alive():
                break
        names = [n for n, _ in events]
        self.assertEqual(names[:2], ["running", "prompt"], events)
        self.assertEqual(names[-1], "done", events)
        # The check is prepared after the operator confirmed: its percentages follow the prompt.
        percents = [d["percent"] for n, d in events if n == "progress"]
        self.assertTrue(percents and percents == sorted(percents) and percents[-1] == 100, percents)
        self.assertLess(names.index("prompt"), names.index("progress"))
        self.assertIn("ИТОГ", events[names.index("prompt")][1]["text"])
        self.assertEqual(self.emu.tape().count("ПОДТВ-1"), 1)

    def test_cancelled_by_delete(self):
        task, events, reader = self.start("ПОДТВ-2")
        code, _, t = self.gw.request("DELETE", f"/tasks/{task}")
        reader.join(60)
        self.assertEqual((code, t["status"]), (200, "failed"), t)
        self.assertEqual(t["result"]["code"], 34, t)
        self.assertEqual(events[-1][0], "failed")
        # The client cancelled, not the operator: the answer and the stream's last event say so.
        for said in (t["result"], events[-1][1]["answer"]):
            self.assertIn("отменено клиентом", said["detail"], said)
            self.assertEqual(said.get("cancelledBy"), "client", said)
        self.assertNotIn("ПОДТВ-2", self.emu.tape())

    def test_queued_task_cancelled(self):
        first, events, reader = self.start("ПОДТВ-3")
        code, _, queued = self.gw.post("emu", "receipt", receipt("ОЧЕРЕДЬ"), key="queued-1", query="?async=1")
        self.assertEqual((code, queued["status"]), (202, "queued"))
        code, _, t = self.gw.request("DELETE", f"/tasks/{queued['taskId']}")
        self.assertEqual((code, t["status"]), (200, "failed"), t)
        self.assertFalse(t["result"]["mayHavePrinted"])
        code, _, t = self.gw.request("DELETE", f"/tasks/{first}")
        reader.join(60)
        self.assertNotIn("ОЧЕРЕДЬ", self.emu.tape())


class GracefulStop(unittest.TestCase):
    def test_sigterm_cancels_the_confirmation_wait_and_refuses_new_jobs(self):
        """Nobody confirms a check for a service that stops: SIGTERM ends the wait at once (code 34,
        told as the service's stop, not the operator's cancel), the task is settled "failed" in the
        journal, and the process is gone well within the unit's stop time."""
        emu = Emulator()
        gw = Gateway(["--register", f"emu={emu.device}"])
        try:
            code, _, r = gw.post("emu", "receipt", receipt("СТОП-1", confirm=True), key="stop-1", query="?async=1")
            self.assertEqual(code, 202, r)
            events, prompt = [], threading.Event()
            reader = threading.Thread(target=follow, args=(gw, r["taskId"], events, prompt))
            reader.start()
            self.assertTrue(prompt.wait(60), events)
            gw.proc.send_signal(signal.SIGTERM)
            for _ in range(100):  # the stop is logged before new jobs are refused
                if "event=stopping" in gw.log_text():
                    break
                time.sleep(0.05)
            try:
                code, headers, body = gw.post("emu", "receipt", receipt("СТОП-2"), key="stop-2")
                self.assertEqual((code, body["type"]), (503, "urn:vellnorda:problem:stopping"))
                self.assertEqual(headers.get("retry-after"), "5")
            except OSError:
                pass  # the service may already be gone: nothing was queued either way
            try:  # the unit's stop allows much more; a wait left running would last 600 s
                self.assertEqual(gw.proc.wait(10), 0)
            except subprocess.TimeoutExpired:
                self.fail("the service did not stop within 10 s of SIGTERM")
            reader.join(10)
            self.assertEqual(events[-1][0], "failed", events)
            answer = events[-1][1]["answer"]
            self.assertEqual((answer["code"], answer["mayHavePrinted"], answer["cancelledBy"]), (34, False, "service"))
            self.assertIn("служба остановлена", answer["detail"])
            gw.start()
            code, _, t = gw.request("GET", "/tasks/" + r["taskId"])
            self.assertEqual((code, t["status"], t["result"]["code"]), (200, "failed", 34), t)
            tape = emu.tape()
            self.assertEqual((tape.count("СТОП-1"), tape.count("СТОП-2")), (0, 0))
        finally:
            gw.close()
            emu.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
