# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The register program (vellnorda-emulator) on a pseudo-terminal for the Python tests: the
service's tests (tests/gateway/support.py), the bindings' runner (tests/bindings/with_emulator.py)
and the command-line host's tests (tests/cli/cli_test.py).

The program is VELLNORDA_EMULATOR from the environment unless given."""
import os
import re
import shutil
import signal
import subprocess
import tempfile

EMULATOR = os.environ.get("VELLNORDA_EMULATOR", "vellnorda-emulator")


class Emulator:
    """vellnorda-emulator in a scratch directory; a context manager. `device` is the link
    PORTS/COM<com> the driver opens, `pty` the pseudo-terminal behind it; the program's messages
    (its trace) go to `trace_path`."""

    def __init__(self, program=None, com=1, args=(), state=None, trace=False, control=False,
                 prefix="vellnorda-emu-"):
        self.program = program or EMULATOR
        self.com = com
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.ports = os.path.join(self.dir, "ports")
        os.mkdir(self.ports)
        self.tape_path = os.path.join(self.dir, "tape.txt")
        self.trace_path = os.path.join(self.dir, "trace.txt")
        self.state = state
        self.args = list(args)
        self.trace = trace
        self.control = control
        self.proc = None
        self.stderr = None
        self.start()

    @property
    def device(self):
        return os.path.join(self.ports, f"COM{self.com}")

    def start(self):
        cmd = [self.program, "--ports-dir", self.ports, "--com", str(self.com), "--tape", self.tape_path, *self.args]
        if self.state:
            cmd += ["--state", self.state]
        if self.trace:
            cmd.append("--trace")
        if self.control:
            cmd.append("--control")
        self.stderr = open(self.trace_path, "ab")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE if self.control else subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.stderr)
        self.pty = self.proc.stdout.readline().decode().strip()  # printed once the program is ready
        if not self.pty:
            self.close()
            raise RuntimeError("the emulator did not start")

    def env(self):
        """The environment for a host program that connects to COM<com>."""
        env = dict(os.environ)
        env.update(VELLNORDA_PORTS=self.ports, VELLNORDA_COM=str(self.com),
                   VELLNORDA_EMULATOR_PID=str(self.proc.pid))
        return env

    def command(self, line):
        """A line on the program's control input (control=True)."""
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
        if self.stderr:
            self.stderr.close()

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
