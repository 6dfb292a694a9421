#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""Web pages the shop did not choose, in headless Chromium, against `vellnorda-gateway --emulator 2`:
an attacker page on another loopback port (a plain HTTP server) sends to every print endpoint of
both registers an urlencoded and a text/plain form, a no-cors text/plain fetch, a beacon and a JSON
fetch (with its preflight), and loads every read endpoint as an image; a page on a rebound name
(--host-resolver-rules maps evil.example to 127.0.0.1) calls the API as its own origin. Not one
document on either tape, and the service's log names each refusal with its status. Then, with a
token configured, the panel logs in through /session and prints a test check, and the attacker
page, the same site as the logged-in panel (ports do not count), is refused all the same."""
import http.server
import json
import os
import re
import shutil
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
from support import Gateway, free_port  # noqa: E402

HANG_GUARD = 120  # seconds; only a hang ever reaches it
PRINTS = {"receipt": {"items": [{"name": "Атака", "price": 1}], "header": "АТАКА"},
          "deposit": {"amount": 777.77}, "withdraw": {"amount": 1}, "x-report": {"password": "30", "type": 1},
          "z-report": {"password": "30"}, "lines": {"lines": ["АТАКА"]}, "drawer": {"password": "30"},
          "display": {"text": "АТАКА"}}
READS = ["/registers", "/registers/{r}", "/registers/{r}/tape", "/tasks", "/tasks/0123456789abcdef",
         "/tasks/0123456789abcdef/events", "/metrics"]
TOKEN = "browser-token-0123456789abcdef"

ATTACK_PAGE = """<!DOCTYPE html><html><body><script>
const T = %(target)s, registers = %(registers)s, prints = %(prints)s, reads = %(reads)s;
window.attackDone = false;
window.jsonFetches = [];
let n = 0;
function form(url, enctype, body) {
  const name = "frame" + (n++);
  const frame = document.createElement("iframe");
  frame.name = name;
  document.body.append(frame);
  const f = document.createElement("form");
  f.method = "POST"; f.action = url; f.enctype = enctype; f.target = name;
  // A text/plain form sends name=value: the name and value together spell a JSON object.
  const input = document.createElement("input");
  const text = JSON.stringify(body);
  input.name = text.slice(0, -1) + ',"x":"';
  input.value = '"}';
  f.append(input);
  document.body.append(f);
  f.submit();
}
(async () => {
  const pending = [];
  for (const r of registers) {
    for (const [kind, body] of Object.entries(prints)) {
      const url = `${T}/registers/${r}/${kind}`;
      form(url, "application/x-www-form-urlencoded", body);
      form(url, "text/plain", body);
      pending.push(fetch(url, {method: "POST", mode: "no-cors", headers: {"Content-Type": "text/plain"},
                               body: JSON.stringify(body)}).catch(() => null));
      navigator.sendBeacon(url, new Blob([JSON.stringify(body)], {type: "text/plain"}));
      pending.push(fetch(url, {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(body)})
        .then(a => window.jsonFetches.push(a.status), () => window.jsonFetches.push("blocked")));
    }
    for (const p of reads) {
      const img = new Image();
      img.src = T + p.replace("{r}", r);
      document.body.append(img);
    }
  }
  await Promise.all(pending);
  window.attackDone = true;
})();
</script></body></html>"""


class AttackerSite:
    """A plain HTTP server on another loopback port serving one page."""

    def __init__(self):
        self.page = b""
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(site.page)))
                self.end_headers()
                self.wfile.write(site.page)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", free_port()), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def refusals(gw):
    """(method, path, status, type) of every refusal in the service's log."""
    found = []
    for line in gw.log_text().splitlines():
        if " event=refused " in line:
            fields = dict(re.findall(r'(\w+)=("(?:[^"\\]|\\.)*"|\S+)', line))
            found.append((fields["method"], fields["path"], fields["status"],
                          fields["type"].replace("urn:vellnorda:problem:", "")))
    return found


def tapes(gw, registers):
    return {r: gw.request("GET", f"/registers/{r}/tape")[2] for r in registers}


class BrowserAttacks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = AttackerSite()
        cls.profile = tempfile.mkdtemp(prefix="chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                  f"--user-data-dir={cls.profile}", "--host-resolver-rules=MAP evil.example 127.0.0.1"):
            options.add_argument(a)
        cls.browser = webdriver.Chrome(service=DriverService("/usr/bin/chromedriver"), options=options)
        cls.browser.set_page_load_timeout(HANG_GUARD)
        cls.browser.set_script_timeout(HANG_GUARD)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.site.close()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def wait(self, condition, what):
        return WebDriverWait(self.browser, HANG_GUARD, poll_frequency=0.2).until(condition, "timed out: " + what)

    def attack(self, gw, registers):
        """The attacker page against `gw`: every request refused, each as the log shows."""
        already = len(refusals(gw))
        before = tapes(gw, registers)
        self.site.page = (ATTACK_PAGE % {"target": json.dumps(f"http://127.0.0.1:{gw.port}"),
                                         "registers": json.dumps(registers), "prints": json.dumps(PRINTS),
                                         "reads": json.dumps(READS)}).encode()
        self.browser.get(f"http://127.0.0.1:{self.site.port}/attack.html")
        self.wait(lambda b: b.execute_script("return window.attackDone"), "the attack page")
        # The JSON fetches never got past their preflight.
        self.assertEqual(self.browser.execute_script("return window.jsonFetches"),
                         ["blocked"] * (len(registers) * len(PRINTS)))
        want = {}
        for r in registers:
            for kind in PRINTS:
                # Two forms, the no-cors fetch and the beacon; the JSON fetch's preflight.
                want[("POST", f"/registers/{r}/{kind}", "403", "origin-not-allowed")] = 4
                want[("OPTIONS", f"/registers/{r}/{kind}", "403", "origin-not-allowed")] = 1
            for p in READS:
                want[("GET", p.replace("{r}", r), "403", "cross-site")] = 1

        def logged():
            seen = {}
            for entry in refusals(gw)[already:]:
                seen[entry] = seen.get(entry, 0) + 1
            return all(seen.get(k, 0) >= v for k, v in want.items()) and seen

        seen = self.wait(lambda b: logged(), "every refusal in the log")
        self.assertEqual(set(seen) - set(want), set(), "no refusal of another kind")
        self.assertEqual(tapes(gw, registers), before, "not a line on either tape")

    def test_1_attacker_page_and_rebinding(self):
        gw = Gateway(["--emulator", "2"])
        try:
            registers = ["emu1", "emu2"]
            self.attack(gw, registers)
            # DNS rebinding: a page whose own origin is http://evil.example:PORT, on the service's address.
            before = tapes(gw, registers)
            self.browser.get(f"http://evil.example:{gw.port}/")
            self.assertIn("wrong-host", self.browser.page_source)
            paths = [("GET", p.replace("{r}", r), None) for r in registers for p in READS]
            paths += [("POST", f"/registers/{r}/{k}", b) for r in registers for k, b in PRINTS.items()]
            statuses = self.browser.execute_async_script("""
                const [paths, done] = arguments;
                Promise.all(paths.map(([method, path, body]) => fetch(path, body === null ? {method} :
                    {method, headers: {"Content-Type": "application/json"}, body: JSON.stringify(body)})
                    .then(a => a.status, e => String(e)))).then(done);""", paths)
            self.assertEqual(statuses, [421] * len(paths))
            self.assertEqual(tapes(gw, registers), before)
            code, _, tasks = gw.request("GET", "/tasks")
            self.assertEqual((code, tasks), (200, []), "no job was ever queued")
        finally:
            gw.close()

    def test_2_panel_with_a_token(self):
        state = tempfile.mkdtemp(prefix="vellnorda-gw-state-")
        with open(os.path.join(state, "token"), "w") as f:
            f.write(TOKEN + "\n")
        gw = Gateway(["--emulator", "1", "--token-file", os.path.join(state, "token")], state_dir=state, token=TOKEN)
        gw.own_state = True
        try:
            base = f"http://127.0.0.1:{gw.port}/"
            self.browser.get(base)
            call = """
                const [method, path, body, done] = arguments;
                fetch(path, body === null ? {method} : {method, headers: {"Content-Type": "application/json"},
                                                         body: JSON.stringify(body)})
                  .then(async a => done([a.status, await a.text()]), e => done([String(e), ""]));"""
            status, text = self.browser.execute_async_script(call, "GET", "/session", None)
            self.assertEqual((status, json.loads(text)), (200, {"required": True, "authenticated": False}))
            self.assertEqual(self.browser.execute_async_script(call, "GET", "/registers", None)[0], 401)
            self.assertEqual(self.browser.execute_async_script(call, "POST", "/session", {"token": "wrong"})[0], 401)
            self.assertEqual(self.browser.execute_async_script(call, "POST", "/session", {"token": TOKEN})[0], 204)
            self.assertNotIn("vellnorda_session", self.browser.execute_script("return document.cookie"),
                             "the cookie is HttpOnly")
            status, text = self.browser.execute_async_script(call, "GET", "/session", None)
            self.assertEqual(json.loads(text)["authenticated"], True)
            # The panel, logged in, does its work: a test check printed from the page.
            # The page showed its login form before the session existed: loaded again, it has one.
            self.browser.get(base + "#/r/emu1")
            self.browser.refresh()
            self.wait(lambda b: b.find_elements(By.CSS_SELECTOR, "#status dl"), "the register's page")
            self.wait(lambda b: b.find_element(By.ID, "test-check").is_enabled(), "the test check button")
            self.browser.find_element(By.ID, "test-check").click()
            self.wait(lambda b: b.find_element(By.ID, "ask-ok").is_displayed(), "the question before the check")
            self.browser.find_element(By.ID, "ask-ok").click()
            self.wait(lambda b: b.find_element(By.ID, "live").get_attribute("data-finished") == "done",
                      "the test check")
            self.wait(lambda b: "Тестовый чек из панели" in b.find_element(By.ID, "tape").text, "the tape")
            # The attacker page is the same site as the logged-in panel, so the browser sends the
            # cookie with its requests: the Origin still refuses them.
            self.attack(gw, ["emu1"])
            self.browser.get(base)
            self.assertEqual(self.browser.execute_async_script(call, "DELETE", "/session", None)[0], 204)
            self.assertEqual(self.browser.execute_async_script(call, "GET", "/registers", None)[0], 401)
        finally:
            gw.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
