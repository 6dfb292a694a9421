"""Test fixtures of the register service: the emulator program and vellnorda-gateway as real
processes, and an HTTP client on loopback (http.client from Python's standard library).

The programs come from the environment: VELLNORDA_GATEWAY, VELLNORDA_EMULATOR (set by CTest)."""
import glob
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

GATEWAY = os.environ.get("VELLNORDA_GATEWAY", "vellnorda-gateway")
EMULATOR = os.environ.get("VELLNORDA_EMULATOR", "vellnorda-emulator")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Emulator:
    """vellnorda-emulator on a pseudo-terminal; `device` is the path the gateway is given."""

    def __init__(self, args=(), state=None, trace=False, control=False):
        self.dir = tempfile.mkdtemp(prefix="vellnorda-gw-emu-")
        self.ports = os.path.join(self.dir, "ports")
        os.mkdir(self.ports)
        self.tape_path = os.path.join(self.dir, "tape.txt")
        self.trace_path = os.path.join(self.dir, "trace.txt")
        self.state = state
        self.args = list(args)
        self.trace = trace
        self.control = control
        self.proc = None
        self.start()

    @property
    def device(self):
        return os.path.join(self.ports, "COM1")

    def start(self):
        cmd = [EMULATOR, "--ports-dir", self.ports, "--com", "1", "--tape", self.tape_path, *self.args]
        if self.state:
            cmd += ["--state", self.state]
        if self.trace:
            cmd.append("--trace")
        if self.control:
            cmd.append("--control")
        self.stderr = open(self.trace_path, "ab")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE if self.control else subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.stderr)
        if not self.proc.stdout.readline().strip():
            raise RuntimeError("the emulator did not start")

    def command(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def press_itog(self):
        self.proc.send_signal(signal.SIGUSR1)

    def tape(self):
        try:
            with open(self.tape_path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def trace_lines(self):
        with open(self.trace_path, encoding="utf-8", errors="replace") as f:
            return [l.strip() for l in f if re.match(r"^[0-9A-F]{2}( |$)", l.strip())]

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        if self.proc:
            self.proc.stdout.close()
            if self.proc.stdin:
                self.proc.stdin.close()
        self.stderr.close()

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


class Gateway:
    """vellnorda-gateway on a free loopback port with its own state directory."""

    def __init__(self, args, state_dir=None, port=None, token=None, env=None):
        self.port = port or free_port()
        self.env = dict(os.environ, **(env or {}))
        self.token = token
        self.own_state = state_dir is None
        self.state_dir = state_dir or tempfile.mkdtemp(prefix="vellnorda-gw-state-")
        self.args = list(args)
        self.log_path = os.path.join(self.state_dir, "stderr.log")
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
            h = {"Content-Type": "application/json"} if data is not None else {}
            if self.token:
                h["Authorization"] = "Bearer " + self.token
            h.update(headers or {})
            conn.request(method, path, body=data, headers=h)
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


def receipt(marker, price=10.0, quantity=1, **extra):
    """A small receipt whose header carries `marker`, so the tape tells which request printed."""
    body = {"items": [{"name": "Товар", "price": price, "quantity": quantity, "section": 1}], "cash": 0,
            "header": marker}
    body.update(extra)
    return body
