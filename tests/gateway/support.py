# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Test fixtures of the register service: the emulator program and vellnorda-gateway as real
processes, and an HTTP client on loopback (http.client from Python's standard library).

The programs come from the environment: VELLNORDA_GATEWAY, VELLNORDA_EMULATOR (set by CTest)."""
import glob
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from emulator import EMULATOR, Emulator  # noqa: E402,F401  (the tests import it from here)

GATEWAY = os.environ.get("VELLNORDA_GATEWAY", "vellnorda-gateway")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class HeaderPairs(list):
    """Headers for http.client in the order given, a name possibly twice."""

    def items(self):
        return list(list.__iter__(self))

    def __iter__(self):
        return (name for name, _ in list.__iter__(self))


class Gateway:
    """vellnorda-gateway on a free loopback port with its own state directory."""

    def __init__(self, args, state_dir=None, port=None, token=None, env=None, log_path=None):
        self.port = port or free_port()
        self.env = dict(os.environ, **(env or {}))
        self.token = token
        self.own_state = state_dir is None
        self.state_dir = state_dir or tempfile.mkdtemp(prefix="vellnorda-gw-state-")
        self.args = list(args)
        # Elsewhere when the test fills or breaks the state directory's file system.
        self.log_path = log_path or os.path.join(self.state_dir, "stderr.log")
        self.proc = None
        self.start()

    def start(self, wait_for_registers=True):
        self.log = open(self.log_path, "ab")
        self.proc = subprocess.Popen([GATEWAY, "--listen", f"127.0.0.1:{self.port}", "--state-dir", self.state_dir,
                                     *self.args], stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                     env=self.env)
        deadline = time.time() + 30
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("the gateway stopped at start:\n" + self.log_text())
            try:
                status, _, body = self.request("GET", "/registers", timeout=5)
                if status == 200 and (not wait_for_registers or all(r["state"] != "connecting" for r in body)):
                    return
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError("the gateway did not start:\n" + self.log_text())

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def request(self, method, path, body=None, headers=None, timeout=180, raw=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            data = raw if raw is not None else (None if body is None else json.dumps(body, ensure_ascii=False).encode())
            h = {"Content-Type": "application/json"} if data is not None or method == "POST" else {}
            if self.token:
                h["Authorization"] = "Bearer " + self.token
            # `headers`: a dict, or a list of (name, value) pairs to send a header twice; None drops one.
            extra = list(headers.items()) if isinstance(headers, dict) else list(headers or [])
            for name, _ in extra:
                h.pop(name, None)
            conn.request(method, path, body=data, headers=HeaderPairs(p for p in list(h.items()) + extra if p[1] is not None))
            r = conn.getresponse()
            text = r.read()
            ctype = r.getheader("Content-Type", "")
            parsed = json.loads(text) if text and "json" in ctype else text.decode("utf-8", "replace")
            return r.status, {k.lower(): v for k, v in r.getheaders()}, parsed
        finally:
            conn.close()

    def post(self, register, op, body=None, key=None, query="", headers=None):
        h = dict(headers or {})
        if key is not None:
            h["Idempotency-Key"] = key
        return self.request("POST", f"/registers/{register}/{op}{query}", body, h)

    def kill(self):
        """SIGKILL: a crash; the workers die with it."""
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.log.close()

    def terminate(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(60)
        self.log.close()
        return code

    def worker_pids(self):
        pids = []
        children = []
        # Each thread lists the children it started: the workers belong to the runner threads.
        for task in glob.glob(f"/proc/{self.proc.pid}/task/*/children"):
            try:
                with open(task) as f:
                    children += [int(p) for p in f.read().split()]
            except OSError:
                pass
        for pid in children:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if b"\0--worker\0" in f.read():
                        pids.append(pid)
            except OSError:
                pass
        return pids

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.terminate()
        if self.own_state and not os.environ.get("VELLNORDA_KEEP_STATE"):
            shutil.rmtree(self.state_dir, ignore_errors=True)


def until(what, check, limit=120, pause=0.02):
    """Polls `check()` until it gives a true value, which is returned; fails the test after `limit`
    seconds (a hang guard, not a timing assertion)."""
    deadline = time.time() + limit
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(pause)
    raise AssertionError("timed out waiting for " + what)


def receipt(marker, price=10.0, quantity=1, **extra):
    """A small receipt whose header carries `marker`, so the tape tells which request printed."""
    body = {"items": [{"name": "Товар", "price": price, "quantity": quantity, "section": 1}], "cash": 0,
            "header": marker}
    body.update(extra)
    return body
