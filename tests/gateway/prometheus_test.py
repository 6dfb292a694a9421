#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""A real Prometheus on loopback scrapes `vellnorda-gateway --emulator 2` every second: its query API
tells the checks printed, the open shift, and a shift's age that grows; and every panel's
expression of the Grafana dashboard (packaging/grafana/vellnorda.json) returns data."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
from support import Gateway, free_port, receipt  # noqa: E402

PROMETHEUS = os.environ.get("VELLNORDA_PROMETHEUS", "prometheus")
WORK_DIR = os.environ.get("VELLNORDA_PROMETHEUS_WORK", tempfile.gettempdir())
DASHBOARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "grafana",
                         "vellnorda.json")
# Grafana's variables as a dashboard user leaves them: every register, its default rate window.
GRAFANA_VARIABLES = {"$register": ".+", "$__rate_interval": "1m"}
HANG_GUARD = 180  # seconds; only a hang ever reaches it


class RealPrometheus(unittest.TestCase):
    def setUp(self):
        self.gw = Gateway(["--emulator", "2"])
        self.addCleanup(self.gw.close)
        os.makedirs(WORK_DIR, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix="prometheus-", dir=WORK_DIR)
        self.addCleanup(shutil.rmtree, self.dir, True)
        config = os.path.join(self.dir, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                    "scrape_configs:\n  - job_name: vellnorda-gateway\n    static_configs:\n"
                    f"      - targets: ['127.0.0.1:{self.gw.port}']\n")
        self.port = free_port()
        self.log = open(os.path.join(self.dir, "prometheus.log"), "wb")
        self.prom = subprocess.Popen(
            [PROMETHEUS, f"--config.file={config}", f"--storage.tsdb.path={self.dir}/data",
             f"--web.listen-address=127.0.0.1:{self.port}", "--storage.tsdb.retention.time=1h"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.addCleanup(self.stop_prometheus)

    def stop_prometheus(self):
        if self.prom.poll() is None:
            self.prom.terminate()
            try:
                self.prom.wait(60)
            except subprocess.TimeoutExpired:
                self.prom.kill()
                self.prom.wait()
        self.log.close()

    def query(self, expr):
        url = f"http://127.0.0.1:{self.port}/api/v1/query?" + urllib.parse.urlencode({"query": expr})
        try:
            with urllib.request.urlopen(url, timeout=30) as r:
                answer = json.load(r)
        except OSError:
            return None
        self.assertEqual(answer["status"], "success", answer)
        return {s["metric"].get("register"): float(s["value"][1]) for s in answer["data"]["result"]}

    def until(self, expr, check):
        deadline = time.time() + HANG_GUARD
        while True:
            self.assertIsNone(self.prom.poll(), "prometheus stopped")
            got = self.query(expr)
            if got is not None and check(got):
                return got
            self.assertLess(time.time(), deadline, f"{expr}: {got}")
            time.sleep(0.5)

    def test_scraped_figures(self):
        self.until('up{job="vellnorda-gateway"}', lambda r: list(r.values()) == [1.0])
        for i in range(3):
            status, _, body = self.gw.post("emu1", "receipt", receipt(f"p{i}"))
            self.assertEqual(status, 200, body)
        status, _, body = self.gw.post("emu2", "receipt", receipt("q"))
        self.assertEqual(status, 200, body)
        self.until("vellnorda_checks_total", lambda r: r == {"emu1": 3.0, "emu2": 1.0})
        self.until("vellnorda_shift_open", lambda r: r == {"emu1": 1.0, "emu2": 1.0})
        self.until('vellnorda_up{model="НОРДА-02МК"}', lambda r: r == {"emu1": 1.0, "emu2": 1.0})
        first = self.until("vellnorda_shift_age_seconds", lambda r: len(r) == 2)
        self.until("vellnorda_shift_age_seconds", lambda r: r["emu1"] >= first["emu1"] + 2)


    def test_dashboard_expressions_return_data(self):
        self.until('up{job="vellnorda-gateway"}', lambda r: list(r.values()) == [1.0])
        for register in ("emu1", "emu2"):
            status, _, body = self.gw.post(register, "receipt", receipt("g-" + register))
            self.assertEqual(status, 200, body)
        status, _, body = self.gw.post("emu1", "withdraw", {"amount": 100000})  # refused: an error to count
        self.assertNotEqual(status, 200, body)
        with open(DASHBOARD, encoding="utf-8") as f:
            dashboard = json.load(f)
        targets = [(p["title"], t["expr"]) for p in dashboard["panels"] for t in p["targets"]]
        self.assertGreater(len(targets), 10)
        for title, expr in targets:
            for name, value in GRAFANA_VARIABLES.items():
                expr = expr.replace(name, value)
            with self.subTest(panel=title, expr=expr):
                self.until(expr, lambda r: len(r) > 0)
        # The register variable's query: label_values(vellnorda_up, register).
        url = (f"http://127.0.0.1:{self.port}/api/v1/label/register/values?" +
               urllib.parse.urlencode({"match[]": "vellnorda_up"}))
        with urllib.request.urlopen(url, timeout=30) as r:
            self.assertEqual(sorted(json.load(r)["data"]), ["emu1", "emu2"])


if __name__ == "__main__":
    unittest.main()
