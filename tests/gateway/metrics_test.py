#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""GET /metrics: the Prometheus text format, the register's figures and the service's counts, the
shift's age kept in the journal across a restart, and answers that never wait for a printing register."""
import os
import re
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt, until  # noqa: E402

HANG_GUARD = 120  # seconds; only a hang ever reaches it

SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')


def parse(text):
    """{(name, frozenset(labels)): value}, checking the exposition format's lines on the way."""
    samples, typed = {}, {}
    for line in text.splitlines():
        if line.startswith("# TYPE "):
            _, _, name, kind = line.split(" ")
            assert kind in ("gauge", "counter", "histogram"), line
            typed[name] = kind
            continue
        if line.startswith("# HELP ") or not line:
            continue
        m = SAMPLE.match(line)
        assert m, f"not a sample line: {line!r}"
        name, labels = m.group(1), frozenset(LABEL.findall(m.group(3) or ""))
        family = re.sub(r"_(bucket|sum|count)$", "", name) if name not in typed else name
        assert family in typed, f"{name} has no TYPE line"
        samples[(name, labels)] = float(m.group(4))
    return samples


def value(samples, name, **labels):
    for (n, ls), v in samples.items():
        if n == name and all((k, v2) in ls for k, v2 in labels.items()):
            return v
    return None


class Metrics(unittest.TestCase):
    def scrape(self, gw):
        status, headers, body = gw.request("GET", "/metrics", timeout=HANG_GUARD)
        self.assertEqual(status, 200)
        self.assertTrue(headers["content-type"].startswith("text/plain; version=0.0.4"))
        return parse(body)

    def until(self, gw, check):
        """Scrapes until `check(samples)` holds: the figures are read from the register between scrapes."""
        return until("the figures to show it", lambda: (lambda s: s if check(s) else None)(self.scrape(gw)),
                     HANG_GUARD, pause=0.3)

    def test_figures_counts_and_shift_age(self):
        emu = Emulator(control=True)
        gw = Gateway(["--register", f"kassa1={emu.device}"])
        try:
            for i in range(3):
                status, _, body = gw.post("kassa1", "receipt", receipt(f"m{i}", price=12.5))
                self.assertEqual(status, 200, body)
            status, _, body = gw.post("kassa1", "z-report", {"password": "1"})
            self.assertEqual(status, 409, body)
            code = str(body["code"])
            # 37.50 + 745.16: 782.66 in the drawer, a double whose 17 digits are 782.65999999999997.
            status, _, body = gw.post("kassa1", "deposit", {"amount": 745.16})
            self.assertEqual(status, 200, body)
            status, _, body = gw.post("kassa1", "display", {"text": "Итого 37.50"})  # not a document
            self.assertEqual(status, 200, body)
            s = self.until(gw, lambda s: value(s, "vellnorda_drawer_cash_roubles", register="kassa1") == 782.66)
            text = gw.request("GET", "/metrics")[2]
            self.assertRegex(text, r'(?m)^vellnorda_drawer_cash_roubles\{register="kassa1",model="НОРДА-02МК"\} 782\.66$')
            self.assertEqual(value(s, "vellnorda_documents_total", register="kassa1", kind="deposit"), 1)
            self.assertIsNone(value(s, "vellnorda_documents_total", register="kassa1", kind="display"))
            self.assertEqual(value(s, "vellnorda_unknown_outcomes_total", register="kassa1"), 0)
            self.assertEqual(value(s, "vellnorda_oldest_task_age_seconds", register="kassa1"), 0)
            self.assertEqual(value(s, "vellnorda_journal_ok"), 1)
            s = self.until(gw, lambda s: value(s, "vellnorda_shift_open", register="kassa1") == 1)
            self.assertEqual(value(s, "vellnorda_up", register="kassa1", model="НОРДА-02МК"), 1)
            self.assertEqual(value(s, "vellnorda_checks_total", register="kassa1"), 3)
            self.assertEqual(value(s, "vellnorda_documents_total", register="kassa1", kind="receipt"), 3)
            self.assertEqual(value(s, "vellnorda_errors_total", register="kassa1", code=code), 1)
            self.assertEqual(value(s, "vellnorda_drawer_cash_roubles", register="kassa1"), 782.66)
            self.assertEqual(value(s, "vellnorda_paper_out", register="kassa1"), 0)
            self.assertEqual(value(s, "vellnorda_queue_length", register="kassa1"), 0)
            self.assertIsNotNone(value(s, "vellnorda_clock_offset_seconds", register="kassa1"))
            self.assertEqual(value(s, "vellnorda_link_retries_total", register="kassa1"), 0)
            # The histogram: six tasks ran, the buckets are cumulative and end at +Inf.
            self.assertEqual(value(s, "vellnorda_task_duration_seconds_count", register="kassa1"), 6)
            self.assertEqual(value(s, "vellnorda_task_duration_seconds_bucket", register="kassa1", le="+Inf"), 6)
            buckets = sorted((float(dict(ls)["le"]), v) for (n, ls), v in s.items()
                             if n == "vellnorda_task_duration_seconds_bucket" and dict(ls)["le"] != "+Inf")
            self.assertEqual([v for _, v in buckets], sorted(v for _, v in buckets))
            self.assertGreater(value(s, "vellnorda_task_duration_seconds_sum", register="kassa1"), 0)
            for name in ("process_cpu_seconds_total", "process_resident_memory_bytes", "process_open_fds",
                         "process_start_time_seconds"):
                self.assertGreater(value(s, name), 0, name)
            self.assertLess(abs(value(s, "process_start_time_seconds") - time.time()), 3600)

            # The shift's age grows, and a restarted service keeps the time its journal first saw the shift open.
            age = value(s, "vellnorda_shift_age_seconds", register="kassa1")
            self.until(gw, lambda s: value(s, "vellnorda_shift_age_seconds", register="kassa1") >= age + 2)
            gw.terminate()
            gw.start()
            s = self.until(gw, lambda s: value(s, "vellnorda_shift_open", register="kassa1") == 1)
            self.assertGreaterEqual(value(s, "vellnorda_shift_age_seconds", register="kassa1"), age + 2)
            self.assertEqual(value(s, "vellnorda_checks_total", register="kassa1"), 0)  # counts since the start

            # Paper out, as the register reports it.
            emu.command("paper-out")
            self.until(gw, lambda s: value(s, "vellnorda_paper_out", register="kassa1") == 1)
            emu.command("paper-in")
            self.until(gw, lambda s: value(s, "vellnorda_paper_out", register="kassa1") == 0)

            # The register gone: down, and the last figures are still told with it.
            emu.stop()
            s = self.until(gw, lambda s: value(s, "vellnorda_up", register="kassa1") == 0)
        finally:
            gw.close()
            emu.close()

    def test_labels_stay_the_same_before_the_first_status(self):
        """A register never reached is told with the same labels as one that answers: a series
        does not change its labels when the first status is read."""
        missing = os.path.join(os.path.dirname(os.path.abspath(__file__)), "no-such-device")
        gw = Gateway(["--register", f"gone={missing}"], env={"VELLNORDA_PORTS": ""})
        try:
            s = self.until(gw, lambda s: value(s, "vellnorda_up", register="gone") is not None)
            self.assertEqual(value(s, "vellnorda_up", register="gone", model="НОРДА-02МК"), 0)
            models = {dict(ls).get("model") for (n, ls), _ in s.items() if n.startswith("vellnorda_")} - {None}
            self.assertEqual(models, {"НОРДА-02МК"})
        finally:
            gw.close()

    def test_label_values_are_escaped(self):
        emu = Emulator()
        gw = Gateway(["--register", f"a_b-1={emu.device}"])
        try:
            s = self.scrape(gw)
            self.assertEqual(value(s, "vellnorda_up", register="a_b-1"), 1)
        finally:
            gw.close()
            emu.close()

    def test_answers_while_a_long_check_prints(self):
        emu = Emulator()
        gw = Gateway(["--register", f"kassa1={emu.device}"])
        try:
            body = receipt("long")
            body["items"] = [{"name": f"Товар {i}", "price": 1, "quantity": 1, "section": 1} for i in range(99)]
            status, _, answer = gw.post("kassa1", "receipt", body, query="?async=1")
            self.assertEqual(status, 202, answer)
            task = answer["taskId"]
            until("the task to run", lambda: gw.request("GET", f"/tasks/{task}")[2]["status"] == "running",
                  HANG_GUARD, pause=0.05)
            for path in ("/metrics", "/", "/panel.js", "/registers", "/tasks"):
                status, _, _ = gw.request("GET", path, timeout=HANG_GUARD)
                self.assertEqual(status, 200, path)
                self.assertEqual(gw.request("GET", f"/tasks/{task}")[2]["status"], "running",
                                 f"{path} answered only after the check")
            status, _, done = gw.request("GET", f"/tasks/{task}?wait=1")
            until("the task to end", lambda: gw.request("GET", f"/tasks/{task}")[2]["status"] != "running",
                  HANG_GUARD, pause=0.2)
            self.assertEqual(gw.request("GET", f"/tasks/{task}")[2]["status"], "done")
        finally:
            gw.close()
            emu.close()


if __name__ == "__main__":
    unittest.main()
