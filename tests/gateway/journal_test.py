#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The journal decides what is told. Its file system fills up, or fails outright, while receipts are
printed: no answer disagrees with the tape, no document is printed after a "failed" answer, and once
the disk is usable again every job is told "done" or "failed" exactly as the tape has it. A journal
corrupted while the service runs shows in /registers, in vellnorda_journal_ok and in the log. One
service per state directory.

The file-system cases mount a small tmpfs (and an ext4 image on a loop device) and need root, as CI
has; they are skipped with a message otherwise."""
import errno
import fcntl
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt, until  # noqa: E402
from metrics_test import parse, value  # noqa: E402

HANG_GUARD = 120  # seconds; only a hang ever reaches it
FINAL = {200: "done", 409: "failed", 502: "unknown"}
# Refusals that promise nothing: the client asks again with the same key.
NOT_FINAL = {"urn:vellnorda:problem:journal-unavailable", "urn:vellnorda:problem:register-disconnected",
             "urn:vellnorda:problem:stopping"}
EXT4_IOC_SHUTDOWN = 0x8004587D
EXT4_GOING_FLAGS_NOLOGFLUSH = 2  # the disk is gone: what was not synced is lost, as in a power cut


def run(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True)


class Ledger:
    """Every answer a till got, by Idempotency-Key, and the check against the tape."""

    def __init__(self, test, gw):
        self.test, self.gw = test, gw
        self.answers = {}  # key -> [(status, type or state)]
        self.lock = threading.Lock()

    def send(self, key, wait=True):
        try:
            code, headers, body = self.gw.post("emu", "receipt", receipt(key), key=key,
                                               query="" if wait else "?async=1")
        except OSError:
            return None
        what = body.get("type") or body.get("status") if isinstance(body, dict) else body
        with self.lock:
            self.answers.setdefault(key, []).append((code, what))
        if code == 503:
            self.test.assertIn(what, NOT_FINAL, body)
            self.test.assertIn("retry-after", headers, body)
        else:
            self.test.assertIn(code, (200, 202, 409, 502), body)
        return code

    def refused_for_the_journal(self):
        return sum(1 for a in self.answers.values() for code, what in a
                   if what == "urn:vellnorda:problem:journal-unavailable")

    def settle(self):
        """Each key asked again until its answer is final, as a till does after a refusal."""
        for key in sorted(self.answers):
            until(f"a final answer for {key}", lambda: self.send(key) in FINAL, HANG_GUARD, pause=0.2)

    def check(self, tape, prefix):
        on_tape = re.findall(rf"^({prefix}-\d+)$", tape, re.M)
        counts = {k: on_tape.count(k) for k in set(on_tape)}
        told = {k: [FINAL[c] for c, _ in a if c in FINAL] for k, a in self.answers.items()}
        disagreements = {k: (t, counts.get(k, 0)) for k, t in told.items()
                         if any((s == "done") != (counts.get(k, 0) == 1) for s in t)}
        printed_after_failed = [k for k, t in told.items() if "failed" in t and counts.get(k, 0)]
        print(f"{len(self.answers)} jobs, {sum(counts.values())} on the tape, "
              f"{self.refused_for_the_journal()} refusals for the journal, {len(disagreements)} disagreements")
        self.test.assertEqual(disagreements, {})
        self.test.assertEqual(printed_after_failed, [])
        self.test.assertEqual({k: n for k, n in counts.items() if n > 1}, {})
        self.test.assertEqual([k for k in counts if k not in self.answers], [])
        self.test.assertEqual([k for k, t in told.items() if t[-1:] not in (["done"], ["failed"])], [])


def journal_state(test, gw):
    status, _, regs = gw.request("GET", "/registers", timeout=HANG_GUARD)
    test.assertEqual(status, 200)
    status, _, text = gw.request("GET", "/metrics", timeout=HANG_GUARD)
    test.assertEqual(status, 200)
    return regs[0], value(parse(text), "vellnorda_journal_ok")


def fill(path):
    """Writes a file until the file system is full; returns its name."""
    filler = os.path.join(path, "filler")
    with open(filler, "wb") as f:
        try:
            while True:
                f.write(b"\0" * 65536)
                f.flush()
        except OSError as e:
            if e.errno != errno.ENOSPC:
                raise
    return filler


@unittest.skipUnless(os.geteuid() == 0, "mounting a file system for the state directory needs root (CI runs as root)")
class DiskTrouble(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="vellnorda-journal-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.mnt = os.path.join(self.scratch, "mnt")
        os.mkdir(self.mnt)
        self.emu = Emulator()
        self.addCleanup(self.emu.close)

    def mount(self, *args):
        r = run("mount", *args, self.mnt)
        if r.returncode != 0:
            self.skipTest(f"cannot mount {args}: {r.stderr.strip()}")
        self.addCleanup(lambda: run("umount", "-l", self.mnt))

    def gateway(self):
        gw = Gateway(["--register", f"emu={self.emu.device}"], state_dir=os.path.join(self.mnt, "state"),
                     log_path=os.path.join(self.scratch, "gateway.log"))
        self.addCleanup(gw.close)
        return gw

    def tills(self, ledger, prefix, count, first=0):
        """Two tills, one waiting for each answer, one asynchronous, `count` receipts in all."""
        def till(keys, wait):
            for k in keys:
                ledger.send(k, wait)
        keys = [f"{prefix}-{i}" for i in range(first, first + count)]
        threads = [threading.Thread(target=till, args=(keys[n::2], n == 0)) for n in range(2)]
        for t in threads:
            t.start()
        return threads

    def test_full_file_system(self):
        self.mount("-t", "tmpfs", "-o", "size=6m,mode=0700", "tmpfs")
        gw = self.gateway()
        ledger = Ledger(self, gw)
        for i in range(3):
            self.assertEqual(ledger.send(f"FULL-{i}"), 200)
        # A check waits for the operator's confirmation; the disk fills; the wait is cancelled. Its
        # result cannot be written, so it is not told: it is the journal's once the disk is free.
        code, _, waiting = gw.post("emu", "receipt", receipt("FULL-CONFIRM", confirm=True), key="FULL-CONFIRM",
                                   query="?async=1")
        self.assertEqual(code, 202, waiting)
        task = waiting["taskId"]
        until("the confirmation wait", lambda: gw.request("GET", f"/tasks/{task}")[2]["status"] == "running",
              HANG_GUARD)
        time.sleep(1)  # the register shows its prompt
        filler = fill(self.mnt)
        code, _, cancelled = gw.request("DELETE", f"/tasks/{task}")
        self.assertNotEqual(cancelled.get("status"), "failed", cancelled)
        self.assertIn(f"event=result-not-recorded register=emu task={task} status=failed", gw.log_text())
        for t in self.tills(ledger, "FULL", 30, first=3):
            t.join()
        self.assertGreater(ledger.refused_for_the_journal(), 0, "the journal never met the full disk")
        # The failing journal shows, and new work is refused while it lasts.
        register, ok = journal_state(self, gw)
        self.assertEqual((register["journalOk"], ok), (False, 0), register)
        self.assertIn("full", register["journalError"], register)
        self.assertIn("event=journal-unavailable", gw.log_text())
        code, headers, body = gw.post("emu", "receipt", receipt("FULL-NEW"), key="FULL-NEW")
        self.assertEqual((code, body["type"]), (503, "urn:vellnorda:problem:journal-unavailable"), body)
        self.assertNotIn("FULL-NEW", self.emu.tape())
        os.remove(filler)
        ledger.settle()
        register, ok = journal_state(self, gw)
        self.assertEqual((register["journalOk"], ok), (True, 1), register)
        ledger.check(self.emu.tape(), "FULL")
        t = until("the cancelled check's result", lambda: (lambda t: t if t["status"] == "failed" else None)(
            gw.request("GET", f"/tasks/{task}")[2]), HANG_GUARD, pause=0.2)
        self.assertEqual(t["result"]["code"], 34, t)
        code, _, again = gw.post("emu", "receipt", receipt("FULL-CONFIRM", confirm=True), key="FULL-CONFIRM")
        self.assertEqual((code, again["taskId"]), (409, task), again)
        self.assertNotIn("FULL-CONFIRM", self.emu.tape())

    def test_disk_fails_while_jobs_run(self):
        """The state directory's disk fails while receipts print (an ext4 shut down: every write
        fails, and what was not synced is lost). After a restart on the repaired disk every job is
        told as the tape has it."""
        image = os.path.join(self.scratch, "disk.img")
        with open(image, "wb") as f:
            f.truncate(32 << 20)
        if run("mkfs.ext4", "-q", "-F", image).returncode != 0:
            self.skipTest("mkfs.ext4 is not available")
        self.mount("-o", "loop", image)
        gw = self.gateway()
        ledger = Ledger(self, gw)
        self.assertEqual(ledger.send("DISK-0"), 200)
        threads = self.tills(ledger, "DISK", 40, first=1)
        until("a few receipts", lambda: len(ledger.answers) >= 6, HANG_GUARD)
        fd = os.open(self.mnt, os.O_RDONLY)
        try:
            fcntl.ioctl(fd, EXT4_IOC_SHUTDOWN, struct.pack("I", EXT4_GOING_FLAGS_NOLOGFLUSH))
        finally:
            os.close(fd)
        for t in threads:
            t.join()
        self.assertGreater(ledger.refused_for_the_journal(), 0, "the journal never met the failed disk")
        register, ok = journal_state(self, gw)
        self.assertEqual((register["journalOk"], ok), (False, 0), register)
        gw.terminate()
        until("the disk to unmount", lambda: run("umount", self.mnt).returncode == 0, HANG_GUARD, pause=0.2)
        self.mount("-o", "loop", image)
        gw.start()
        ledger.settle()
        ledger.check(self.emu.tape(), "DISK")


class CorruptJournal(unittest.TestCase):
    def test_corrupted_while_running(self):
        emu = Emulator()
        gw = Gateway(["--register", f"emu={emu.device}"])
        try:
            for i in range(3):
                code, _, body = gw.post("emu", "receipt", receipt(f"CORRUPT-{i}"), key=f"corrupt-{i}")
                self.assertEqual(code, 200, body)
            self.assertEqual(journal_state(self, gw)[1], 1)
            # A stop folds the write-ahead log into the file: the page corrupted below is read from it.
            gw.terminate()
            gw.start()
            wal = os.path.join(gw.state_dir, "journal.sqlite-wal")
            self.assertFalse(os.path.exists(wal) and os.path.getsize(wal), "the log still holds pages")
            with open(os.path.join(gw.state_dir, "journal.sqlite"), "r+b") as f:
                f.seek(4096)  # page 2
                f.write(os.urandom(4096))
                f.flush()
                os.fsync(f.fileno())
            try:
                until("the corrupt journal to show", lambda: journal_state(self, gw)[1] == 0, HANG_GUARD, pause=0.5)
            except AssertionError:
                print(gw.log_text())
                raise
            register, _ = journal_state(self, gw)
            self.assertFalse(register["journalOk"], register)
            self.assertIn("corrupt", register["journalError"], register)
            self.assertRegex(gw.log_text(), r"event=journal-unavailable .*corrupt=yes")
            code, _, body = gw.post("emu", "receipt", receipt("CORRUPT-NEW"), key="corrupt-new")
            self.assertEqual((code, body["type"]), (503, "urn:vellnorda:problem:journal-unavailable"), body)
            self.assertNotIn("CORRUPT-NEW", emu.tape())
            self.alert_fires(journal_state(self, gw)[1])
        finally:
            gw.close()
            emu.close()


    def alert_fires(self, scraped):
        """The example alerting rules, fed the value scraped above for a few minutes, fire."""
        promtool = shutil.which("promtool")
        if not promtool:
            print("promtool not found (Debian package prometheus): the alert is not checked here")
            return
        rules = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "prometheus",
                             "vellnorda.rules.yml")
        with tempfile.TemporaryDirectory() as d:
            test = os.path.join(d, "journal.test.yml")
            with open(test, "w") as f:
                f.write(f"""rule_files: ['{rules}']
evaluation_interval: 30s
tests:
  - interval: 30s
    input_series:
      - series: 'vellnorda_journal_ok{{job="vellnorda-gateway",instance="shop1:8417"}}'
        values: '{int(scraped)}x10'
    alert_rule_test:
      - eval_time: 2m
        alertname: VellNordaJournalFailing
        exp_alerts:
          - exp_labels: {{severity: critical, job: vellnorda-gateway, instance: "shop1:8417"}}
            exp_annotations:
              summary: "Журнал службы vellnorda-gateway на shop1:8417 не записывается: печать остановлена"
              description: "Освободите место или проверьте диск каталога состояния; причина указана в журнале службы (event=journal-unavailable) и в /registers (journalError)."
""")
            r = run(promtool, "test", "rules", test)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


class OneServicePerStateDirectory(unittest.TestCase):
    def test_second_instance_refuses(self):
        emu = Emulator()
        gw = Gateway(["--register", f"emu={emu.device}"])
        try:
            second = subprocess.run([os.environ.get("VELLNORDA_GATEWAY", "vellnorda-gateway"), "--listen",
                                     "127.0.0.1:0", "--state-dir", gw.state_dir, "--register", f"emu={emu.device}"],
                                    capture_output=True, text=True, timeout=HANG_GUARD)
            self.assertEqual(second.returncode, 1, second.stderr)
            self.assertIn(f"the state directory {gw.state_dir} is in use by another vellnorda-gateway "
                          f"(PID {gw.proc.pid})", second.stderr)
            self.assertNotIn("event=listening", second.stderr)
            self.assertIsNone(gw.proc.poll())
            code, _, body = gw.post("emu", "receipt", receipt("LOCK-1"), key="lock-1")
            self.assertEqual(code, 200, body)
        finally:
            gw.close()
            emu.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
