#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The browser rules and the panel's session through raw HTTP, as tables: each request's Host,
Origin, Sec-Fetch-Site and Content-Type against the status and problem type it gets, and the
tapes of both built-in registers unchanged by every refused request."""
import os
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from support import Gateway  # noqa: E402

PROBLEM = "urn:vellnorda:problem:"
POS = "http://pos.example"
JSON = "application/json"
PRINTS = {"receipt": {"items": [{"name": "Атака", "price": 1}], "header": "АТАКА"},
          "deposit": {"amount": 777.77}, "withdraw": {"amount": 1}, "x-report": {"password": "30", "type": 1},
          "z-report": {"password": "30"}, "lines": {"lines": ["АТАКА"]}, "drawer": {"password": "30"},
          "display": {"text": "АТАКА"}}


def tapes(gw):
    return [gw.request("GET", f"/registers/emu{i}/tape")[2] for i in (1, 2)]


class BrowserRules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gw = Gateway(["--emulator", "2", "--cors-origin", POS, "--host-name", "kassa.shop.lan"])
        cls.own = f"http://127.0.0.1:{cls.gw.port}"

    @classmethod
    def tearDownClass(cls):
        cls.gw.close()

    def check(self, what, method, path, headers, body, status, problem, raw=None):
        with self.subTest(what):
            code, h, answer = self.gw.request(method, path, body, headers=headers, raw=raw)
            self.assertEqual(code, status, (what, answer))
            if problem:
                self.assertEqual(answer["type"], PROBLEM + problem, answer)
                self.assertEqual(h["content-type"], "application/problem+json")
            return h

    def test_requests_by_their_headers(self):
        port = self.gw.port
        display = {"text": "ok"}
        rows = [
            # (what, method, path, headers, body, status, problem type)
            ("Host of another name", "GET", "/registers", {"Host": f"evil.example:{port}"}, None, 421, "wrong-host"),
            ("Host of another port", "GET", "/registers", {"Host": "127.0.0.1:1"}, None, 421, "wrong-host"),
            ("Host without its port", "GET", "/registers", {"Host": "127.0.0.1"}, None, 421, "wrong-host"),
            ("Host given twice", "GET", "/registers", [("Host", f"127.0.0.1:{port}"), ("Host", f"evil.example:{port}")],
             None, 421, "wrong-host"),
            ("Host of a rebinding page, POST", "POST", "/registers/emu1/display", {"Host": f"evil.example:{port}"},
             display, 421, "wrong-host"),
            ("Host first: before Origin and type", "POST", "/registers/emu1/deposit",
             {"Host": f"evil.example:{port}", "Origin": "http://evil.example", "Content-Type": "text/plain"},
             {"amount": 1}, 421, "wrong-host"),
            ("Host localhost", "GET", "/registers", {"Host": f"localhost:{port}"}, None, 200, None),
            ("Host in capitals", "GET", "/registers", {"Host": f"LOCALHOST:{port}"}, None, 200, None),
            ("Host [::1]", "GET", "/registers", {"Host": f"[::1]:{port}"}, None, 200, None),
            ("Host a configured name", "GET", "/registers", {"Host": f"kassa.shop.lan:{port}"}, None, 200, None),
            ("Origin null", "GET", "/registers", {"Origin": "null"}, None, 403, "origin-not-allowed"),
            ("Origin null, POST", "POST", "/registers/emu1/display", {"Origin": "null"}, display, 403,
             "origin-not-allowed"),
            ("Origin of another site", "POST", "/registers/emu1/display", {"Origin": "http://evil.example"}, display,
             403, "origin-not-allowed"),
            ("Origin of another loopback port", "POST", "/registers/emu1/display", {"Origin": "http://127.0.0.1:1"},
             display, 403, "origin-not-allowed"),
            ("Origin of another loopback name", "POST", "/registers/emu1/display",
             {"Origin": f"http://localhost:{port}"}, display, 403, "origin-not-allowed"),
            ("Origin that starts like an allowed one", "POST", "/registers/emu1/display",
             {"Origin": POS + ".evil.example"}, display, 403, "origin-not-allowed"),
            ("Origin before the type", "POST", "/registers/emu1/deposit",
             {"Origin": "http://evil.example", "Content-Type": "text/plain"}, {"amount": 1}, 403, "origin-not-allowed"),
            ("DELETE from another origin", "DELETE", "/tasks/0123456789abcdef", {"Origin": "http://evil.example"},
             None, 403, "origin-not-allowed"),
            ("the service's own origin", "POST", "/registers/emu1/display", {"Origin": self.own}, display, 200, None),
            ("a configured origin", "POST", "/registers/emu1/display", {"Origin": POS}, display, 200, None),
            ("cross-site without Origin", "GET", "/registers", {"Sec-Fetch-Site": "cross-site"}, None, 403,
             "cross-site"),
            ("same-site without Origin (another port)", "GET", "/tasks", {"Sec-Fetch-Site": "same-site"}, None, 403,
             "cross-site"),
            ("cross-site tape", "GET", "/registers/emu1/tape", {"Sec-Fetch-Site": "cross-site"}, None, 403,
             "cross-site"),
            ("cross-site metrics", "GET", "/metrics", {"Sec-Fetch-Site": "cross-site"}, None, 403, "cross-site"),
            ("cross-site with a configured Origin", "GET", "/registers", {"Sec-Fetch-Site": "cross-site", "Origin": POS},
             None, 200, None),
            ("cross-site link to the panel", "GET", "/", {"Sec-Fetch-Site": "cross-site"}, None, 200, None),
            ("same-origin", "GET", "/registers", {"Sec-Fetch-Site": "same-origin"}, None, 200, None),
            ("typed in the address bar", "GET", "/registers", {"Sec-Fetch-Site": "none"}, None, 200, None),
            ("POST text/plain", "POST", "/registers/emu1/deposit", {"Content-Type": "text/plain"}, {"amount": 1}, 415,
             "unsupported-media-type"),
            ("POST form", "POST", "/registers/emu1/deposit", {"Content-Type": "application/x-www-form-urlencoded"},
             {"amount": 1}, 415, "unsupported-media-type"),
            ("POST multipart", "POST", "/registers/emu1/deposit", {"Content-Type": "multipart/form-data; boundary=x"},
             {"amount": 1}, 415, "unsupported-media-type"),
            ("POST without a type", "POST", "/registers/emu1/deposit", {"Content-Type": None}, {"amount": 1}, 415,
             "unsupported-media-type"),
            ("POST without a type or body", "POST", "/registers/emu1/x-report", {"Content-Type": None}, None, 415,
             "unsupported-media-type"),
            ("POST of a type that starts like JSON", "POST", "/registers/emu1/deposit",
             {"Content-Type": "application/jsonp"}, {"amount": 1}, 415, "unsupported-media-type"),
            ("POST JSON with a charset", "POST", "/registers/emu1/display",
             {"Content-Type": "application/json; charset=utf-8"}, display, 200, None),
            ("POST JSON in capitals", "POST", "/registers/emu1/display", {"Content-Type": "Application/JSON"}, display,
             200, None),
        ]
        for what, method, path, headers, body, status, problem in rows:
            self.check(what, method, path, headers, body, status, problem)
        # Every print endpoint of both registers, with each refused form of a request.
        refused = [({"Content-Type": "text/plain"}, 415), ({"Content-Type": "application/x-www-form-urlencoded"}, 415),
                   ({"Origin": "http://evil.example"}, 403), ({"Origin": "null"}, 403),
                   ({"Sec-Fetch-Site": "cross-site"}, 403), ({"Host": f"evil.example:{port}"}, 421)]
        before = tapes(self.gw)
        for register in ("emu1", "emu2"):
            for kind, body in PRINTS.items():
                for headers, status in refused:
                    code, _, answer = self.gw.request("POST", f"/registers/{register}/{kind}", body, headers=headers)
                    self.assertEqual(code, status, (register, kind, headers, answer))
        self.assertEqual(tapes(self.gw), before, "not a line printed")
        code, _, tasks = self.gw.request("GET", "/tasks")
        self.assertEqual([t["kind"] for t in tasks if t["kind"] != "display"], [], "no job but the allowed displays")

    def test_a_refused_body_is_never_read_as_a_request(self):
        # A refused request's body is not read: were the connection kept, a request hidden in it
        # would be taken as the next one, without the Origin that refused the first.
        port = self.gw.port
        inner = (f"POST /registers/emu1/deposit HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                 "Content-Type: application/json\r\nContent-Length: 15\r\n\r\n{\"amount\": 5.5}").encode()
        for what, headers in [("another origin", "Origin: http://evil.example\r\nContent-Type: text/plain"),
                              ("a form's type", "Content-Type: application/x-www-form-urlencoded"),
                              ("cross-site", "Sec-Fetch-Site: cross-site\r\nContent-Type: text/plain")]:
            with self.subTest(what):
                outer = (f"POST /registers/emu1/deposit HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{headers}\r\n"
                         f"Content-Length: {len(inner)}\r\n\r\n").encode() + inner
                with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
                    s.sendall(outer)
                    answer = b""
                    while chunk := s.recv(65536):
                        answer += chunk
                self.assertEqual(answer.count(b"HTTP/1.1 "), 1, answer)
                self.assertRegex(answer, rb"^HTTP/1.1 4(03|15) [^\r]*\r\n(.*\r\n)*Connection: close\r\n")
        code, _, tasks = self.gw.request("GET", "/tasks")
        self.assertEqual([t["kind"] for t in tasks if t["kind"] == "deposit"], [])

    def test_preflight(self):
        pna = {"Access-Control-Request-Method": "POST", "Access-Control-Request-Private-Network": "true"}
        h = self.check("allowed origin asking for the private network", "OPTIONS", "/registers/emu1/receipt",
                       dict(pna, Origin=POS), None, 204, None)
        self.assertEqual((h.get("access-control-allow-origin"), h.get("access-control-allow-private-network")),
                         (POS, "true"))
        self.assertIn("Content-Type", h.get("access-control-allow-headers", ""))
        h = self.check("another origin asking for the private network", "OPTIONS", "/registers/emu1/receipt",
                       dict(pna, Origin="http://evil.example"), None, 403, "origin-not-allowed")
        self.assertNotIn("access-control-allow-private-network", h)
        self.assertNotIn("access-control-allow-origin", h)
        h = self.check("allowed origin, an ordinary preflight", "OPTIONS", "/registers/emu1/receipt",
                       {"Origin": POS, "Access-Control-Request-Method": "POST"}, None, 204, None)
        self.assertNotIn("access-control-allow-private-network", h)


class Session(unittest.TestCase):
    TOKEN = "panel-token-0123456789abcdef"

    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.mkdtemp(prefix="vellnorda-gw-state-")
        with open(os.path.join(cls.state, "token"), "w") as f:
            f.write(cls.TOKEN + "\n")
        cls.gw = Gateway(["--emulator", "1", "--token-file", os.path.join(cls.state, "token"), "--cors-origin", POS],
                         state_dir=cls.state, token=cls.TOKEN)
        cls.gw.token = None  # each request below says what it carries
        cls.own = f"http://127.0.0.1:{cls.gw.port}"

    @classmethod
    def tearDownClass(cls):
        cls.gw.token = cls.TOKEN
        cls.gw.own_state = True
        cls.gw.close()

    def login(self):
        code, h, _ = self.gw.request("POST", "/session", {"token": self.TOKEN}, headers={"Origin": self.own})
        self.assertEqual(code, 204)
        cookie = h["set-cookie"]
        self.assertRegex(cookie, r"^vellnorda_session=[0-9a-f]{64}; HttpOnly; SameSite=Strict; Path=/$")
        return cookie.split(";")[0]

    def test_login_cookie_and_logout(self):
        gw = self.gw
        self.assertEqual(gw.request("GET", "/session")[::2], (200, {"required": True, "authenticated": False}))
        code, _, r = gw.request("POST", "/session", {"token": "wrong-token-0123456789"}, headers={"Origin": self.own})
        self.assertEqual((code, r["type"]), (401, PROBLEM + "unauthorized"))
        code, _, r = gw.request("POST", "/session", raw=b'{"token": "x"}', headers={"Content-Type": "text/plain"})
        self.assertEqual((code, r["type"]), (415, PROBLEM + "unsupported-media-type"))
        cookie = self.login()
        self.assertNotEqual(cookie, self.login(), "every login its own session")
        with_cookie = {"Cookie": cookie}
        display = {"text": "ok"}
        rows = [
            # (what, method, path, headers, body, status)
            ("the panel's files without anything", "GET", "/", {}, None, 200),
            ("the panel's script without anything", "GET", "/panel.js", {}, None, 200),
            ("the API without anything", "GET", "/registers", {}, None, 401),
            ("the tape without anything", "GET", "/registers/emu1/tape", {}, None, 401),
            ("the metrics without anything", "GET", "/metrics", {}, None, 401),
            ("bearer in lower case", "GET", "/registers", {"Authorization": "bearer " + self.TOKEN}, None, 200),
            ("a wrong bearer beside a good cookie", "GET", "/registers",
             dict(with_cookie, Authorization="Bearer nope"), None, 401),
            ("the cookie, GET", "GET", "/registers", with_cookie, None, 200),
            ("the cookie, the session's state", "GET", "/session", with_cookie, None, 200),
            ("the cookie, GET same-origin", "GET", "/tasks", dict(with_cookie, **{"Sec-Fetch-Site": "same-origin"}),
             None, 200),
            ("the cookie, GET from a configured origin", "GET", "/registers",
             dict(with_cookie, Origin=POS, **{"Sec-Fetch-Site": "same-site"}), None, 401),
            ("the cookie, POST from the panel", "POST", "/registers/emu1/display", dict(with_cookie, Origin=self.own),
             display, 200),
            ("the cookie, POST without Origin", "POST", "/registers/emu1/display", with_cookie, display, 401),
            ("the cookie, POST from a configured origin", "POST", "/registers/emu1/display",
             dict(with_cookie, Origin=POS), display, 401),
            ("a made-up cookie", "GET", "/registers", {"Cookie": "vellnorda_session=" + "0" * 64}, None, 401),
            ("the token at a configured origin", "POST", "/registers/emu1/display",
             {"Origin": POS, "Authorization": "Bearer " + self.TOKEN}, display, 200),
        ]
        for what, method, path, headers, body, status in rows:
            with self.subTest(what):
                code, h, answer = gw.request(method, path, body, headers=headers)
                self.assertEqual(code, status, (what, answer))
                if status == 401:
                    self.assertEqual(answer["type"], PROBLEM + "unauthorized")
        self.assertEqual(gw.request("GET", "/session", headers=with_cookie)[2]["authenticated"], True)
        code, h, _ = gw.request("DELETE", "/session", headers=dict(with_cookie, Origin=self.own))
        self.assertEqual(code, 204)
        self.assertRegex(h["set-cookie"], r"^vellnorda_session=; .*Max-Age=0")
        self.assertEqual(gw.request("GET", "/registers", headers=with_cookie)[0], 401, "logged out")


if __name__ == "__main__":
    unittest.main(verbosity=2)
