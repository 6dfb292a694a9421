#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The register service end to end: real HTTP on loopback, the real emulator on a pseudo-terminal.
Every endpoint's success and refusals, a table of bad inputs, idempotency, authorization, CORS,
a restart over the same journal and a graceful stop."""
import json
import os
import re
import socket
import stat
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt  # noqa: E402


def printed(tape, marker):
    return len(re.findall("^" + re.escape(marker) + "$", tape, re.M))


class GatewayApi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator()
        # "ghost" names a device that is not there: a register that stays disconnected.
        cls.gw = Gateway(["--register", f"emu={cls.emu.device}", "--register", "ghost=/nonexistent/ttyUSB9"])

    @classmethod
    def tearDownClass(cls):
        cls.gw.close()
        cls.emu.close()

    def assertProblem(self, answer, status, field=None):
        code, headers, body = answer
        self.assertEqual(code, status, body)
        self.assertEqual(headers.get("content-type"), "application/problem+json", body)
        for key in ("type", "title", "status", "detail"):
            self.assertIn(key, body)
        self.assertEqual(body["status"], status)
        if field is not None:
            self.assertEqual(body.get("field"), field, body)

    def test_01_registers_and_status(self):
        code, _, body = self.gw.request("GET", "/registers")
        self.assertEqual(code, 200)
        states = {r["id"]: r["state"] for r in body}
        self.assertEqual(states, {"emu": "connected", "ghost": "disconnected"})
        code, _, s = self.gw.request("GET", "/registers/emu")
        self.assertEqual(code, 200)
        self.assertEqual((s["connected"], s["model"], s["factoryNumber"], s["version"]), (True, "НОРДА-02МК", 123, "2.05"))
        for key in ("shiftOpen", "shiftNumber", "checkCount", "drawerCash", "clockDifference", "hardwareError",
                    "queueLength"):
            self.assertIn(key, s)
        self.assertProblem(self.gw.request("GET", "/registers/nope"), 404)

    def test_02_every_operation(self):
        code, _, r = self.gw.post("emu", "receipt", {
            "items": [{"name": "Хлеб", "price": 45.90, "quantity": 2, "section": 1, "discount": 0},
                      {"name": "Сыр", "price": 312.00, "quantity": 0.45, "section": 2, "discount": -5}],
            "cash": 500.00, "nonCash": 0, "return": False, "credit": False, "discount": 3, "header": "ООО «Ромашка»",
            "footer": "Спасибо!", "copies": 1, "confirm": False}, key="every-1")
        self.assertEqual(code, 200, r)
        self.assertTrue(r["ok"])
        doc = r["document"]
        self.assertEqual(doc["checkCount"], 1)
        self.assertAlmostEqual(doc["total"], round((91.80 + 147.42) * 0.97, 2), places=2)
        for key in ("shiftNumber", "time", "total"):
            self.assertIn(key, doc)
        self.assertRegex(doc["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")  # RFC 3339
        tape = self.emu.tape()
        self.assertIn("ООО «Ромашка»", tape)
        self.assertIn("ДУБЛИКАТ", tape)
        code, _, r = self.gw.post("emu", "deposit", {"amount": 150.00}, key="every-2")
        self.assertEqual(code, 200, r)
        code, _, r = self.gw.post("emu", "withdraw", {"amount": 50}, key="every-3")
        self.assertEqual(code, 200, r)
        self.assertIn("ВЫПЛАТА", self.emu.tape())
        code, _, r = self.gw.post("emu", "x-report", {"password": "30", "type": 1}, key="every-4")
        self.assertEqual(code, 200, r)
        self.assertIn("X-ОТЧЕТ ТИП 1", self.emu.tape())
        code, _, r = self.gw.post("emu", "lines", {"lines": ["Строка один", "Строка два"], "feed": 1})
        self.assertEqual(code, 200, r)
        self.assertIn("Строка два", self.emu.tape())
        code, _, r = self.gw.post("emu", "drawer", {"password": "30"})
        self.assertEqual(code, 200, r)
        for body in ({"text": "Итого 91.80"}, {"text": ""}, {"clear": True}):
            code, _, r = self.gw.post("emu", "display", body)
            self.assertEqual(code, 200, (body, r))
            self.assertNotIn("lastDocument", r["document"], "no fiscal document: the last one is another job's")
        # An open shift has an age since the journal first saw it open (a status is read again
        # when it is older than a few seconds).
        for _ in range(300):
            code, _, s = self.gw.request("GET", "/registers/emu")
            if s["shiftOpen"]:
                break
            threading.Event().wait(0.1)
        self.assertTrue(s["shiftOpen"], s)
        self.assertIsInstance(s["shiftAge"], int)
        self.assertGreaterEqual(s["shiftAge"], 0)
        # The register refuses: a withdrawal beyond the drawer's cash, with the driver's code and text.
        answer = self.gw.post("emu", "withdraw", {"amount": 100000}, key="every-5")
        self.assertProblem(answer, 409)
        self.assertEqual((answer[2]["code"], answer[2]["codeText"], answer[2]["linkCode"], answer[2]["linkCodeText"],
                          answer[2]["mayHavePrinted"]),
                         (20, "Недостаточно наличных в кассе", 27, "Cумма наличных в кассе меньше суммы выемки", False))
        answer = self.gw.post("emu", "x-report", {"password": "99"})
        self.assertProblem(answer, 409)
        self.assertEqual((answer[2]["code"], answer[2]["linkCode"], answer[2]["linkCodeText"]),
                         (93, 23, "Пароль кассира не корректен"))
        code, _, r = self.gw.post("emu", "z-report", {"password": "30"}, key="every-6")
        self.assertEqual(code, 200, r)
        self.assertIn("СМЕНА ЗАКРЫТА", self.emu.tape())
        code, _, s = self.gw.request("GET", "/registers/emu")
        self.assertEqual(s["shiftNumber"], r["document"]["shiftNumber"])
        self.assertFalse(s["shiftOpen"])
        self.assertNotIn("shiftAge", s)

    def test_03_bad_inputs(self):
        """Each refused with its status and a problem body, nothing queued, the service keeps serving."""
        tape_before = self.emu.tape()
        item = {"name": "Хлеб", "price": 1, "quantity": 1}
        long_key = "k" * 300
        cases = [
            # (what, register, operation, raw body, headers, status, field)
            ("malformed JSON", "emu", "receipt", b'{"items": [', {}, 400, "body"),
            ("not an object", "emu", "receipt", b"[1, 2]", {}, 422, "body"),
            ("NaN", "emu", "receipt", b'{"items": [{"name": "a", "price": NaN}]}', {}, 400, "body"),
            ("number beyond double", "emu", "receipt", b'{"items": [{"name": "a", "price": 1e400}]}', {}, 400, "body"),
            ("invalid UTF-8", "emu", "receipt", b'{"items": [{"name": "\xff", "price": 1}]}', {}, 400, "body"),
            ("price as text", "emu", "receipt", {"items": [dict(item, price="45.90")]}, {}, 422, "items[0].price"),
            ("huge price", "emu", "receipt", {"items": [dict(item, price=1e12)]}, {}, 422, "items[0].price"),
            ("negative price", "emu", "receipt", {"items": [dict(item, price=-1)]}, {}, 422, "items[0].price"),
            ("negative quantity", "emu", "receipt", {"items": [dict(item, quantity=-2)]}, {}, 422, "items[0].quantity"),
            ("zero quantity", "emu", "receipt", {"items": [dict(item, quantity=0)]}, {}, 422, "items[0].quantity"),
            ("fractional section", "emu", "receipt", {"items": [dict(item, section=1.5)]}, {}, 422, "items[0].section"),
            ("section 0", "emu", "receipt", {"items": [dict(item, section=0)]}, {}, 422, "items[0].section"),
            ("discount 150%", "emu", "receipt", {"items": [dict(item, discount=150)]}, {}, 422, "items[0].discount"),
            ("unknown item field", "emu", "receipt", {"items": [dict(item, colour="red")]}, {}, 422, "items[0].colour"),
            ("unknown field", "emu", "receipt", {"items": [item], "tip": 5}, {}, 422, "tip"),
            ("no items", "emu", "receipt", {"items": []}, {}, 422, "items"),
            ("items missing", "emu", "receipt", {"cash": 5}, {}, 422, "items"),
            ("name missing", "emu", "receipt", {"items": [{"price": 1}]}, {}, 422, "items[0].name"),
            ("name too long", "emu", "receipt", {"items": [dict(item, name="я" * 129)]}, {}, 422, "items[0].name"),
            ("no cp1251 form", "emu", "receipt", {"items": [dict(item, name="Хлеб 😀")]}, {}, 422, "items[0].name"),
            ("control character", "emu", "receipt", {"items": [item], "header": "a\u0001b"}, {}, 422, "header"),
            ("cash as boolean", "emu", "receipt", {"items": [item], "cash": True}, {}, 422, "cash"),
            ("negative cash", "emu", "receipt", {"items": [item], "cash": -1}, {}, 422, "cash"),
            ("return and credit", "emu", "receipt", {"items": [item], "return": True, "credit": True}, {}, 422, "credit"),
            ("copies 99", "emu", "receipt", {"items": [item], "copies": 99}, {}, 422, "copies"),
            ("huge integer", "emu", "receipt", {"items": [item], "copies": 2**70}, {}, 422, "copies"),
            ("deposit negative", "emu", "deposit", {"amount": -5}, {}, 422, "amount"),
            ("deposit zero", "emu", "deposit", {"amount": 0}, {}, 422, "amount"),
            ("deposit as text", "emu", "deposit", {"amount": "5"}, {}, 422, "amount"),
            ("deposit missing", "emu", "withdraw", {}, {}, 422, "amount"),
            ("x-report type 300", "emu", "x-report", {"type": 300}, {}, 422, "type"),
            ("password as number", "emu", "z-report", {"password": 30}, {}, 422, "password"),
            ("lines empty", "emu", "lines", {"lines": []}, {}, 422, "lines"),
            ("line not text", "emu", "lines", {"lines": ["a", 1]}, {}, 422, "lines[1]"),
            ("display text of 17", "emu", "display", {"text": "Итого к оплате 91"}, {}, 422, "text"),
            ("display no cp1251 form", "emu", "display", {"text": "Итого ☃"}, {}, 422, "text"),
            ("display text as number", "emu", "display", {"text": 5}, {}, 422, "text"),
            ("display nothing to show", "emu", "display", {}, {}, 422, "text"),
            ("display text and clear", "emu", "display", {"text": "a", "clear": True}, {}, 422, "clear"),
            ("display clear false", "emu", "display", {"clear": False}, {}, 422, "text"),
            ("1 MiB body", "emu", "receipt", b"{" + b" " * (1 << 20) + b"}", {}, 413, None),
            ("64 KiB + 1", "emu", "receipt", b" " * (64 * 1024 + 1), {}, 413, None),
            ("unknown register", "nope", "receipt", {"items": [item]}, {}, 404, None),
            ("unknown operation", "emu", "explode", {}, {}, 404, None),
            ("key with a space", "emu", "receipt", {"items": [item]}, {"Idempotency-Key": "a b"}, 400, "Idempotency-Key"),
            ("key too long", "emu", "receipt", {"items": [item]}, {"Idempotency-Key": long_key}, 400, "Idempotency-Key"),
            ("disconnected register", "ghost", "receipt", {"items": [item]}, {}, 503, None),
            # Amounts below what the register takes: refused, never sent as 0.
            ("deposit below a kopeck", "emu", "deposit", {"amount": 0.004}, {}, 422, "amount"),
            ("withdraw below a kopeck", "emu", "withdraw", {"amount": 0.001}, {}, 422, "amount"),
            ("price below a kopeck", "emu", "receipt", {"items": [dict(item, price=0.004)]}, {}, 422, "items[0].price"),
            ("quantity below a thousandth", "emu", "receipt", {"items": [dict(item, quantity=0.0004)]}, {}, 422,
             "items[0].quantity"),
            ("cash below a kopeck", "emu", "receipt", {"items": [item], "cash": 0.004}, {}, 422, "cash"),
            ("amount over the limit once rounded", "emu", "deposit", {"amount": 21474836.475}, {}, 422, "amount"),
            ("empty name", "emu", "receipt", {"items": [dict(item, name="")]}, {}, 422, "items[0].name"),
            # No password is built in.
            ("z-report without a password", "emu", "z-report", {}, {}, 422, "password"),
            ("x-report without a password", "emu", "x-report", {"type": 1}, {}, 422, "password"),
            ("drawer without a password", "emu", "drawer", {}, {}, 422, "password"),
            ("empty password", "emu", "drawer", {"password": ""}, {}, 422, "password"),
            ("two keys", "emu", "receipt", {"items": [item]}, [("Idempotency-Key", "k-1"), ("Idempotency-Key", "k-2")],
             400, "Idempotency-Key"),
            ("two equal keys", "emu", "receipt", {"items": [item]},
             [("Idempotency-Key", "k-1"), ("Idempotency-Key", "k-1")], 400, "Idempotency-Key"),
            ("empty key", "emu", "receipt", {"items": [item]}, {"Idempotency-Key": ""}, 400, "Idempotency-Key"),
            ("form body", "emu", "deposit", b"amount=5", {"Content-Type": "application/x-www-form-urlencoded"}, 415,
             None),
            ("text body", "emu", "deposit", b'{"amount": 5}', {"Content-Type": "text/plain"}, 415, None),
            ("no content type", "emu", "deposit", b'{"amount": 5}', {"Content-Type": None}, 415, None),
        ]
        for what, register, op, body, headers, status, field in cases:
            with self.subTest(what):
                raw = body if isinstance(body, bytes) else json.dumps(body, ensure_ascii=False).encode()
                answer = self.gw.request("POST", f"/registers/{register}/{op}", raw=raw, headers=headers)
                self.assertProblem(answer, status, field)
                if status == 503:
                    self.assertEqual(answer[1].get("retry-after"), "5")
        for what, path, status in [("bad wait", "/registers/emu/receipt?wait=abc", 400),
                                   ("bad async", "/registers/emu/receipt?async=maybe", 400)]:
            with self.subTest(what):
                self.assertProblem(self.gw.request("POST", path, {"items": [item]}), status)
        self.assertProblem(self.gw.request("GET", "/tasks/0123456789abcdef"), 404)
        self.assertProblem(self.gw.request("DELETE", "/tasks/0123456789abcdef"), 404)
        # A known path with a method it does not take: 405 naming the ones it does.
        for method, path, allow in [("GET", "/registers/emu/receipt", "POST"), ("PUT", "/registers", "GET"),
                                    ("POST", "/tasks/0123456789abcdef", "GET, DELETE"),
                                    ("DELETE", "/registers/emu", "GET"), ("PATCH", "/session", "GET, POST, DELETE")]:
            with self.subTest(method + " " + path):
                answer = self.gw.request(method, path)
                self.assertProblem(answer, 405)
                self.assertEqual(answer[1].get("allow"), allow)
        # Bytes that are not UTF-8 in a path: a problem body, no exception's text in any header.
        code, headers, body = self.gw.request("GET", "/registers/%FF/tape")
        self.assertEqual((code, body["type"]), (404, "urn:vellnorda:problem:unknown-register"))
        self.assertFalse([h for h in headers if "exception" in h], headers)
        self.assertEqual(self.emu.tape(), tape_before, "nothing printed")
        code, _, s = self.gw.request("GET", "/registers/emu")
        self.assertEqual((code, s["queueLength"], s["connected"]), (200, 0, True))

    def test_04_idempotency(self):
        body = receipt("ИДЕМ-1")
        answers = [self.gw.post("emu", "receipt", body, key="idem-1") for _ in range(10)]
        results = []

        def client():
            for _ in range(5):
                results.append(self.gw.post("emu", "receipt", body, key="idem-1"))

        threads = [threading.Thread(target=client) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        answers += results
        self.assertEqual(len(answers), 30)
        self.assertEqual({a[0] for a in answers}, {200})
        self.assertEqual(len({a[2]["taskId"] for a in answers}), 1)
        self.assertEqual(len({json.dumps(a[2]["document"]) for a in answers}), 1)
        self.assertEqual(printed(self.emu.tape(), "ИДЕМ-1"), 1)
        # Concurrent first use of a fresh key: one document.
        fresh = []
        threads = [threading.Thread(target=lambda: fresh.append(self.gw.post("emu", "receipt", receipt("ИДЕМ-2"),
                                                                              key="idem-2"))) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len({a[2]["taskId"] for a in fresh}), 1)
        self.assertEqual(printed(self.emu.tape(), "ИДЕМ-2"), 1)
        answer = self.gw.post("emu", "receipt", receipt("ИДЕМ-1", price=11), key="idem-1")
        self.assertProblem(answer, 422, "Idempotency-Key")
        answer = self.gw.post("emu", "deposit", {"amount": 1}, key="idem-1")
        self.assertProblem(answer, 422, "Idempotency-Key")

    def test_05_async_task(self):
        code, headers, r = self.gw.post("emu", "receipt", receipt("АСИНХ"), key="async-1", query="?async=1")
        self.assertEqual(code, 202, r)
        self.assertEqual(headers["location"], "/tasks/" + r["taskId"])
        self.assertIn(r["status"], ("queued", "running"))
        for _ in range(600):
            code, _, t = self.gw.request("GET", headers["location"])
            if t["status"] in ("done", "failed"):
                break
            threading.Event().wait(0.05)
        self.assertEqual((code, t["status"]), (200, "done"), t)
        self.assertEqual(t["result"]["document"]["checkCount"] > 0, True)
        code, _, events = self.gw.request("GET", headers["location"] + "/events")
        self.assertEqual(code, 200)
        names = re.findall(r"^event: (.*)$", events, re.M)
        ids = [int(i) for i in re.findall(r"^id: (\d+)$", events, re.M)]
        self.assertEqual(names[-1], "done")
        self.assertEqual(ids, list(range(len(names))), events)
        # A reconnect with Last-Event-ID resumes after that event; past the last one, nothing more.
        for last in range(len(ids)):
            code, _, again = self.gw.request("GET", headers["location"] + "/events",
                                             headers={"Last-Event-ID": str(last)})
            self.assertEqual(code, 200)
            self.assertEqual([int(i) for i in re.findall(r"^id: (\d+)$", again, re.M)], ids[last + 1:], again)
            self.assertEqual(re.findall(r"^event: (.*)$", again, re.M), names[last + 1:])
        # A finished task cannot be cancelled: DELETE is a conflict that says how it finished.
        code, _, t = self.gw.request("DELETE", headers["location"])
        self.assertEqual((code, t["type"].rsplit(":", 1)[-1], t["taskStatus"]), (409, "already-finished", "done"), t)

    def test_06_journal_file_and_logs(self):
        for name in ("journal.sqlite", "journal.sqlite-wal", "journal.sqlite-shm"):
            mode = stat.S_IMODE(os.stat(os.path.join(self.gw.state_dir, name)).st_mode)
            self.assertEqual(mode, 0o600, name)
        self.gw.post("emu", "drawer", {"password": "секрет-пароль"})
        self.assertNotIn("секрет-пароль", self.gw.log_text())
        for line in self.gw.log_text().splitlines():
            self.assertRegex(line, r"^time=\S+ level=(info|warning|error) event=\S+")


class GatewayLifecycle(unittest.TestCase):
    def test_token_cors_restart_and_stop(self):
        emu = Emulator()
        state = tempfile.mkdtemp(prefix="vellnorda-gw-state-")
        token_file = os.path.join(state, "token")
        with open(token_file, "w") as f:
            f.write("s3cret-token-0123456789\n")
        args = ["--register", f"emu={emu.device}", "--token-file", token_file, "--cors-origin", "http://pos.example"]
        gw = Gateway(args, state_dir=state, token="s3cret-token-0123456789")
        try:
            good = {"Authorization": "Bearer s3cret-token-0123456789"}
            for scheme in ("bearer", "BEARER", "Bearer "):
                with self.subTest(scheme):
                    gw.token = None
                    headers = {"Authorization": scheme + " s3cret-token-0123456789"}
                    self.assertEqual(gw.request("GET", "/registers", headers=headers)[0], 200)
                    gw.token = "s3cret-token-0123456789"
            for what, headers in [("none", {}), ("wrong", {"Authorization": "Bearer s3cret-token-012345678X"}),
                                  ("short", {"Authorization": "Bearer s3"}), ("basic", {"Authorization": "Basic eDp5"})]:
                with self.subTest(what):
                    gw.token = None
                    code, h, body = gw.request("GET", "/registers", headers=headers)
                    self.assertEqual(code, 401)
                    self.assertEqual(h.get("www-authenticate"), "Bearer")
                    code, _, _ = gw.post("emu", "receipt", receipt("ТОКЕН"), headers=headers)
                    self.assertEqual(code, 401)
                    gw.token = "s3cret-token-0123456789"
            self.assertEqual(gw.request("GET", "/registers", headers=good)[0], 200)
            # CORS: the configured origin only.
            code, h, _ = gw.request("OPTIONS", "/registers/emu/receipt", headers={
                "Origin": "http://pos.example", "Access-Control-Request-Method": "POST"})
            self.assertEqual((code, h.get("access-control-allow-origin")), (204, "http://pos.example"))
            self.assertIn("Idempotency-Key", h.get("access-control-allow-headers", ""))
            code, h, body = gw.request("GET", "/registers", headers=dict(good, Origin="http://evil.example"))
            self.assertEqual((code, body["type"]), (403, "urn:vellnorda:problem:origin-not-allowed"))
            self.assertNotIn("access-control-allow-origin", h)
            code, _, first = gw.post("emu", "receipt", receipt("ПЕРЕЗАПУСК"), key="restart-1", headers=good)
            self.assertEqual(code, 200, first)
            self.assertEqual(gw.terminate(), 0)
            self.assertIn("event=stopped", gw.log_text())
            # Over the same journal the key is still known: the stored answer, no second document.
            gw.start()
            code, _, again = gw.post("emu", "receipt", receipt("ПЕРЕЗАПУСК"), key="restart-1", headers=good)
            self.assertEqual((code, again), (200, first))
            self.assertEqual(printed(emu.tape(), "ПЕРЕЗАПУСК"), 1)
            code, _, t = gw.request("GET", "/tasks/" + first["taskId"], headers=good)
            self.assertEqual((code, t["status"]), (200, "done"))
        finally:
            gw.close()
            emu.close()
            import shutil
            shutil.rmtree(state, ignore_errors=True)

    def test_configured_password(self):
        emu = Emulator()
        state = tempfile.mkdtemp(prefix="vellnorda-gw-state-")
        with open(os.path.join(state, "password"), "w") as f:
            f.write("30\n")
        with open(os.path.join(state, "gateway.ini"), "w") as f:
            f.write(f"[register kassa1]\ndevice = {emu.device}\npassword-file = {state}/password\n")
        gw = Gateway(["--config", os.path.join(state, "gateway.ini")], state_dir=state)
        try:
            # The X report and the drawer take the register's password; a Z report never does.
            code, _, r = gw.post("kassa1", "x-report", {"type": 1})
            self.assertEqual(code, 200, r)
            self.assertIn("X-ОТЧЕТ ТИП 1", emu.tape())
            code, _, r = gw.post("kassa1", "drawer", {})
            self.assertEqual(code, 200, r)
            code, _, r = gw.post("kassa1", "z-report", {})
            self.assertEqual((code, r.get("field")), (422, "password"), r)
            self.assertNotIn("СМЕНА ЗАКРЫТА", emu.tape())
        finally:
            gw.close()
            emu.close()
            import shutil
            shutil.rmtree(state, ignore_errors=True)

    def test_discover_names_registers_by_factory_number(self):
        emu = Emulator()
        gw = Gateway(["--discover"], env={"VELLNORDA_PORTS": emu.ports})
        try:
            code, _, registers = gw.request("GET", "/registers")
            self.assertEqual(code, 200)
            found = [r for r in registers if r["device"].startswith(emu.ports)]
            self.assertEqual([(r["id"], r["state"]) for r in found], [("123", "connected")])
            code, _, r = gw.post("123", "receipt", receipt("НАЙДЕН"), key="found-1")
            self.assertEqual(code, 200, r)
            self.assertIn("НАЙДЕН", emu.tape())
        finally:
            gw.close()
            emu.close()

    def test_refused_starts(self):
        import shutil
        import subprocess
        from support import GATEWAY
        state = tempfile.mkdtemp(prefix="vellnorda-gw-state-")
        files = {"two-lines": "s3cret-token-0123456789\nsecond-line-0123456789\n",
                 "inner-space": "s3cret-token 0123456789\n", "good": "s3cret-token-0123456789\n"}
        for name, text in files.items():
            with open(os.path.join(state, name), "w") as f:
                f.write(text)
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen()
        try:
            for what, args, code, message in [
                    ("all addresses without a token", ["--listen", "0.0.0.0:1"], 2, "needs --token-file"),
                    ("a name that only starts like loopback", ["--listen", "127.example.com:1"], 2,
                     "needs --token-file"),
                    ("a token file of two lines", ["--token-file", os.path.join(state, "two-lines")], 1, "one line"),
                    ("a token with a space", ["--token-file", os.path.join(state, "inner-space")], 1, "one line"),
                    ("a port in use", ["--listen", "127.0.0.1:%d" % busy.getsockname()[1]], 1,
                     "cannot listen on 127.0.0.1:%d: the address is in use" % busy.getsockname()[1]),
                    ("a password for no register", ["--password-file", "kassa9=" + os.path.join(state, "good")], 2,
                     "register kassa9"),
            ]:
                with self.subTest(what):
                    run = subprocess.run([GATEWAY, "--listen", "127.0.0.1:1", "--state-dir", state, *args],
                                         stderr=subprocess.PIPE, text=True, timeout=30)
                    self.assertEqual(run.returncode, code, run.stderr)
                    self.assertIn(message, run.stderr)
        finally:
            busy.close()
            shutil.rmtree(state, ignore_errors=True)

    def test_register_names_from_the_configuration(self):
        import subprocess
        from support import GATEWAY
        emu1, emu2 = Emulator(), Emulator()
        config = tempfile.NamedTemporaryFile("w", suffix=".ini", delete=False)
        # A name before its device, one after, and a register without one.
        config.write(f"[register a]\nname = Касса у входа\ndevice = {emu1.device}\n"
                     f"[register b]\ndevice = {emu2.device}\nname = Склад\n"
                     f"[register c]\ndevice = {emu2.device}\n")
        config.close()
        gw = None
        try:
            gw = Gateway(["--config", config.name])
            names = {r["id"]: r.get("name") for r in gw.request("GET", "/registers")[2]}
            self.assertEqual(names, {"a": "Касса у входа", "b": "Склад", "c": None})
            self.assertEqual(gw.request("GET", "/registers/b")[2]["name"], "Склад")
        finally:
            if gw:
                gw.close()
            emu1.close()
            emu2.close()
            os.unlink(config.name)
        for text, error in (("[register x]\nname = Без кассы\n", "у ККМ x не указано устройство"),
                            ("[register x]\ndevice = /dev/null\nname =\n", "name — от 1 до 64 байт")):
            with self.subTest(error), tempfile.NamedTemporaryFile("w", suffix=".ini") as bad:
                bad.write(text)
                bad.flush()
                run = subprocess.run([GATEWAY, "--config", bad.name, "--state-dir", tempfile.gettempdir()],
                                     stderr=subprocess.PIPE, text=True, timeout=30)
                self.assertEqual(run.returncode, 2)
                self.assertIn(error, run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
