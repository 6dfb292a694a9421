#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""vellnorda-gateway's command line as an administrator meets it: --version and --help at once,
in the operator's language; a wrong option or configuration refused with its reason (exit 2);
a service started with no register warns and says how to add one."""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import free_port  # noqa: E402

GATEWAY = os.environ.get("VELLNORDA_GATEWAY", "vellnorda-gateway")
HANG_GUARD = 60  # seconds; only a hang ever reaches it


def run(*args):
    return subprocess.run([GATEWAY, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=HANG_GUARD, stdin=subprocess.DEVNULL)


class CommandLine(unittest.TestCase):
    def test_version_and_help(self):
        version = re.search(r"project\(VellNorda VERSION (\S+)",
                            open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")).read()).group(1)
        r = run("--version")
        self.assertEqual((r.returncode, r.stdout), (0, "vellnorda-gateway %s\n" % version), r.stderr)
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("Использование: vellnorda-gateway", r.stdout)
        self.assertIn("journalctl -u vellnorda-gateway", r.stdout)
        self.assertNotRegex(r.stdout, r"\b(usage|options|default)\b")

    def test_refusals(self):
        config = tempfile.NamedTemporaryFile("w", suffix=".ini", delete=False)
        config.write("[gateway]\nlisten = nowhere\n")
        config.close()
        self.addCleanup(os.unlink, config.name)
        for args, said in [(["--bogus"], "неизвестный параметр --bogus"),
                           (["--listen"], "--listen: нужно значение"),
                           (["--emulator", "99"], "--emulator: нужно число от 1 до 16"),
                           (["--register", "shop1"], "--register: нужно ИМЯ=ПУТЬ"),
                           (["--register", "a b=/dev/ttyS0"], "имя ККМ «a b»"),
                           (["--config", config.name], config.name + ":2: listen: нужен АДРЕС:ПОРТ")]:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("vellnorda-gateway: " + said, r.stderr)
                self.assertIn("Справка: vellnorda-gateway --help", r.stderr)

    def test_no_register_warns_how_to_add_one(self):
        state = tempfile.mkdtemp(prefix="vellnorda-gateway-none-")
        proc = subprocess.Popen([GATEWAY, "--listen", "127.0.0.1:%d" % free_port(), "--state-dir", state,
                                 "--config", os.devnull], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, text=True)
        lines = []
        deadline = time.time() + HANG_GUARD
        try:
            while time.time() < deadline:
                line = proc.stderr.readline()
                if not line:
                    break
                lines.append(line)
                if "event=listening" in line:
                    break
        finally:
            proc.send_signal(signal.SIGTERM)
            proc.communicate(timeout=HANG_GUARD)
        warning = [l for l in lines if "event=no-register" in l]
        self.assertTrue(warning and "level=warning" in warning[0] and "[register ID]" in warning[0] and
                        "--register ID=PATH" in warning[0], "".join(lines))


if __name__ == "__main__":
    unittest.main()
