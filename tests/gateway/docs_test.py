#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Runs every curl example of docs/gateway.md as written against `vellnorda-gateway --emulator 1`
on the documented address, and compares each answer with the one the document shows: the same
shape and keys, the same `ok`, `status` and `title`."""
import json
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Gateway  # noqa: E402

DOC = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "gateway.md")


def examples():
    with open(DOC, encoding="utf-8") as f:
        text = f.read()
    return re.findall(r"```sh\n(.*?)```\n```json\n(.*?)```", text, re.S)


class DocumentedExamples(unittest.TestCase):
    def test_curl_examples(self):
        found = examples()
        self.assertGreaterEqual(len(found), 8)
        # A free port, written into each command in place of the documented 8417: a service some
        # other program left on 8417 must not answer for this one.
        gw = Gateway(["--emulator", "1"])
        try:
            for command, shown in found:
                with self.subTest(command.splitlines()[0]):
                    command = command.replace("127.0.0.1:8417", f"127.0.0.1:{gw.port}")
                    run = subprocess.run(["sh", "-c", command], stdout=subprocess.PIPE, timeout=120)
                    self.assertEqual(run.returncode, 0, command)
                    got, want = json.loads(run.stdout), json.loads(shown)
                    self.assertEqual(type(got), type(want), run.stdout)
                    if isinstance(want, list):
                        self.assertEqual(len(got), len(want))
                        got, want = got[0], want[0]
                    self.assertEqual(sorted(got), sorted(want), run.stdout.decode())
                    for key in ("ok", "status", "title", "code"):
                        # An asynchronous answer shows a queued task; the register may have taken it already.
                        accepted = {"queued", "running"} if key == "status" and want.get(key) == "queued" else {want.get(key)}
                        self.assertIn(got.get(key), accepted, run.stdout.decode())
        finally:
            gw.close()


class OpenApiFile(unittest.TestCase):
    def test_paths_match_the_guide(self):
        with open(os.path.join(os.path.dirname(DOC), "gateway.openapi.yaml"), encoding="utf-8") as f:
            spec = f.read()
        with open(DOC, encoding="utf-8") as f:
            guide = f.read()
        placeholder = lambda p: re.sub(r"\{[^}]*\}", "{}", p)  # noqa: E731
        paths = {placeholder(p) for p in re.findall(r"^  (/\S+):$", spec, re.M)}
        documented = {placeholder(p) for p in re.findall(r"`(?:GET|POST|DELETE) (/[^`]+)`", guide)}
        documented |= {placeholder(p) for p in re.findall(r"`(/registers/\{id\}/[a-z-]+)`", guide)}
        documented |= {"/registers/{}/withdraw"} if "`/withdraw`" in guide else set()
        self.assertEqual(paths, documented)


if __name__ == "__main__":
    unittest.main(verbosity=2)
