#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The web panel in headless Chromium driven by Selenium, against real `vellnorda-gateway` processes
on loopback with built-in and external emulators: amounts typed with either separator, a question
before every document, results where the action was taken, a stopped service and a stopped
register, a task queued while its register is away, the built-in register's keys, the task list
and a task's page, Russian texts only; no JavaScript errors. Each test class starts its own
service; screenshots go to VELLNORDA_SCREENSHOTS (the build tree)."""
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
from support import Emulator, Gateway, receipt, until  # noqa: E402

SHOTS = os.environ.get("VELLNORDA_SCREENSHOTS", tempfile.gettempdir())
HANG_GUARD = int(os.environ.get("VELLNORDA_HANG_GUARD", 120))  # seconds; only a hang ever reaches it
GREEN = "rgb(46, 133, 64)"  # the palette's "in order"
PRINT_BUTTONS = ["x-report", "z-report", "drawer", "test-check", "deposit", "withdraw"]
BROWSER = None
PROFILE = None


def setUpModule():
    global BROWSER, PROFILE
    os.makedirs(SHOTS, exist_ok=True)
    PROFILE = tempfile.mkdtemp(prefix="chromium-", dir=SHOTS)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
              "--window-size=1024,600", f"--user-data-dir={PROFILE}", "--lang=en-US"):
        options.add_argument(a)  # an English browser: the page must not lean on the browser's language
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    BROWSER = webdriver.Chrome(service=DriverService("/usr/bin/chromedriver"), options=options)
    BROWSER.set_page_load_timeout(HANG_GUARD)


def tearDownModule():
    BROWSER.quit()
    shutil.rmtree(PROFILE, ignore_errors=True)


def driver_texts(gw):
    """The driver's and the register's own texts the panel shows as they are."""
    texts = set()

    def collect(o):
        if isinstance(o, dict):
            for k, v in o.items():
                if k in ("codeText", "linkCodeText", "caption", "text") and isinstance(v, str):
                    texts.add(v)
                collect(v)
        elif isinstance(o, list):
            for v in o:
                collect(v)
    collect(gw.request("GET", "/tasks")[2])
    collect(gw.request("GET", "/registers")[2])
    return texts


class PanelCase(unittest.TestCase):
    gw = None
    ids = ()

    @property
    def browser(self):
        return BROWSER

    @property
    def base(self):
        return f"http://127.0.0.1:{self.gw.port}/"

    def setUp(self):
        self.screen(1024, 600)
        BROWSER.get_log("browser")  # a fresh console for each test

    def tearDown(self):
        BROWSER.get("about:blank")  # no page of this test goes on asking a service that is closed next

    def screen(self, width, height):
        """A page area of width × height, whatever the window's frame takes."""
        BROWSER.set_window_size(width, height)
        inner = BROWSER.execute_script("return [window.innerWidth, window.innerHeight]")
        BROWSER.set_window_size(2 * width - inner[0], 2 * height - inner[1])

    def fits_width(self):
        width = BROWSER.execute_script("return document.documentElement.scrollWidth")
        self.assertLessEqual(width, BROWSER.execute_script("return document.documentElement.clientWidth"))

    def wait(self, condition, message=""):
        return WebDriverWait(BROWSER, HANG_GUARD, poll_frequency=0.1).until(condition, message)

    def find(self, css):
        return self.wait(EC.presence_of_element_located((By.CSS_SELECTOR, css)), css)

    def click(self, css):
        self.wait(EC.element_to_be_clickable((By.CSS_SELECTOR, css)), css).click()

    def text(self, css):
        return BROWSER.find_element(By.CSS_SELECTOR, css).text

    def shot(self, name):
        path = os.path.join(SHOTS, name)
        BROWSER.save_screenshot(path)
        return path

    def live_task(self):
        return BROWSER.find_element(By.ID, "live").get_attribute("data-task")

    def finished(self, before=None):
        """Waits for a task other than `before` in the live view, then for its end; its state."""
        self.wait(lambda b: self.live_task() not in (before, None), "a task in the live view")
        return self.wait(lambda b: b.find_element(By.ID, "live").get_attribute("data-finished"), "the task's end")

    def load(self, hash="#/"):
        """A fresh page: loading the same address again would only move to its fragment."""
        BROWSER.get("about:blank")
        BROWSER.get(self.base + hash)

    def open_register(self, name):
        self.load("#/r/" + name)
        self.find("#status dl")

    def question(self):
        """The open question's text."""
        dialog = self.find("#ask")
        self.wait(lambda b: dialog.is_displayed(), "the question")
        return self.text("#ask-question")

    def answer(self, ok, password=None, report_type=None):
        if password is not None:
            self.find("#password-input").send_keys(password)
        if report_type is not None:
            Select(BROWSER.find_element(By.ID, "report-type")).select_by_visible_text(report_type)
        self.click("#ask-ok" if ok else "#ask-cancel")
        self.wait(lambda b: not b.find_element(By.ID, "ask").is_displayed(), "the question closed")

    def healths(self):
        """The registers' cards: register to its health, read at one moment."""
        return BROWSER.execute_script(
            "return Object.fromEntries([...document.querySelectorAll('#registers .card')]"
            ".map(c => [c.dataset.register, c.dataset.health]))")

    def health_colours(self):
        return BROWSER.execute_script(
            "return Object.fromEntries([...document.querySelectorAll('#registers .card')]"
            ".map(c => [c.dataset.register, getComputedStyle(c.querySelector('.health')).color]))")

    def tasks(self):
        return self.gw.request("GET", "/tasks")[2]

    def enabled(self, ids):
        return {i: BROWSER.find_element(By.ID, i).is_enabled() for i in ids}

    def check_console(self, expected=()):
        # Problem answers the page expects are network entries, not errors of the page; so are the
        # 404s of a service that offers no login and of a register without a tape.
        errors = [e for e in BROWSER.get_log("browser") if e["level"] == "SEVERE" and
                  not (e.get("source") == "network" and any(c in e["message"] for c in expected)) and
                  not (e.get("source") == "network" and " 404 " in e["message"] and
                       ("/session - " in e["message"] or "/tape - " in e["message"]))]
        self.assertEqual(errors, [])

    LATIN = re.compile(r"[A-Za-z]{2,}")

    def english_words(self):
        """Latin words in the page's whole DOM text (hidden parts and dialogs included), except the
        driver's own texts, ids, task numbers and the X and Z report's letters."""
        text = BROWSER.execute_script("""
            const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
            const out = []; let n;
            while ((n = w.nextNode())) if (n.parentElement.tagName !== 'SCRIPT') out.push(n.textContent);
            for (const e of document.body.querySelectorAll('[aria-label],[placeholder],[title]'))
              for (const a of ['aria-label', 'placeholder', 'title']) if (e.getAttribute(a)) out.push(e.getAttribute(a));
            return out.join('\\n');""")
        shown = BROWSER.execute_script("return [...document.querySelectorAll('.prompt')].map(p => p.textContent)")
        texts = driver_texts(self.gw) if self.gw.proc.poll() is None else set()
        for t in sorted(texts | set(shown), key=len, reverse=True):
            if t:
                text = text.replace(t, " ")
        text = re.sub(r"\b[0-9a-f]{8,32}\b", " ", text)  # task ids
        for i in self.ids:
            text = re.sub(r"\b" + re.escape(i) + r"\b", " ", text)
        return self.LATIN.findall(text)


class BuiltIn(PanelCase):
    """Two built-in registers and a named register on a device of its own."""

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator()
        cls.config = tempfile.NamedTemporaryFile("w", suffix=".ini", delete=False)
        cls.config.write(f"[register shop]\ndevice = {cls.emu.device}\nname = Касса у входа\n")
        cls.config.close()
        cls.gw = Gateway(["--emulator", "2", "--config", cls.config.name])
        cls.ids = ("emu1", "emu2", "shop")

    @classmethod
    def tearDownClass(cls):
        cls.gw.close()
        cls.emu.close()
        os.unlink(cls.config.name)

    def drawer_cash(self, register):
        return self.gw.request("GET", f"/registers/{register}")[2]["drawerCash"]

    def test_register_list_names_and_read_times(self):
        self.load()
        self.wait(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#registers .card")) == 3, "three cards")
        cards = BROWSER.find_elements(By.CSS_SELECTOR, "#registers .card")
        self.assertEqual(sorted(c.get_attribute("data-register") for c in cards), ["emu1", "emu2", "shop"])
        self.wait(lambda b: set(self.healths().values()) == {"ok"}, "every register in order")
        shop = BROWSER.find_element(By.CSS_SELECTOR, '[data-register="shop"]')
        self.assertEqual(shop.find_element(By.TAG_NAME, "h2").text, "Касса у входа")
        self.assertEqual(self.health_colours(), {"emu1": GREEN, "emu2": GREEN, "shop": GREEN})
        for c in BROWSER.find_elements(By.CSS_SELECTOR, "#registers .card"):
            self.assertRegex(c.find_element(By.CSS_SELECTOR, ".read-at").text, r"^Данные на \d\d:\d\d:\d\d$")
        self.assertEqual(BROWSER.find_element(By.ID, "nav-registers").get_attribute("aria-current"), "page")
        self.assertIsNone(BROWSER.find_element(By.ID, "nav-tasks").get_attribute("aria-current"))
        self.assertEqual(self.english_words(), [])
        shop.click()
        self.wait(lambda b: b.title == "Касса Касса у входа (shop)")
        self.assertEqual(self.english_words(), [])
        self.check_console()

    def test_amount_with_a_comma_or_a_dot_deposits_the_same(self):
        self.open_register("emu1")
        for typed in ("500,50", "500.50"):
            with self.subTest(typed):
                before, count = self.drawer_cash("emu1"), len(self.tasks())
                field = self.find("#amount")
                field.clear()
                field.send_keys(typed)
                self.assertEqual(self.text("#amount-preview"), "Будет отправлено: 500,50 ₽")
                last = self.live_task()
                self.click("#deposit")
                self.assertEqual(self.question(), "Внести 500,50 ₽ в кассу emu1?")
                self.answer(ok=True)
                self.assertEqual(self.finished(last), "done")
                self.assertIn("внесено 500,50 ₽", self.text("#live .task-result"))
                tasks = self.tasks()
                self.assertEqual(len(tasks), count + 1)
                self.assertEqual((tasks[0]["kind"], tasks[0]["result"]["document"]["amount"]), ("deposit", 500.5))
                self.assertAlmostEqual(self.drawer_cash("emu1") - before, 500.5, places=2)
        self.check_console()

    def test_declined_questions_send_nothing(self):
        self.open_register("emu1")
        self.find("#amount").send_keys("12,3")
        questions = {
            "deposit": "Внести 12,30 ₽ в кассу emu1?",
            "withdraw": "Выплатить 12,30 ₽ из кассы emu1?",
            "test-check": "Напечатать тестовый чек на 1,00 ₽ на кассе emu1?",
            "x-report": "Снять X-отчёт на кассе emu1?",
            "z-report": "Снять Z-отчёт на кассе emu1? Он закроет смену.",
            "drawer": "Открыть денежный ящик кассы emu1?",
        }
        count = len(self.tasks())
        for button, question in questions.items():
            for how in ("button", "escape"):
                with self.subTest(button=button, how=how):
                    self.click("#" + button)
                    self.assertEqual(self.question(), question)
                    if how == "button":
                        self.answer(ok=False)
                    else:
                        BROWSER.switch_to.active_element.send_keys(Keys.ESCAPE)
                        self.wait(lambda b: not b.find_element(By.ID, "ask").is_displayed())
                    self.wait(lambda b: all(self.enabled(PRINT_BUTTONS).values()), "the buttons back")
        self.assertEqual(len(self.tasks()), count)
        self.assertTrue(BROWSER.find_element(By.ID, "live").get_attribute("hidden"))
        self.check_console()

    def test_amounts_checked_in_the_page_in_russian(self):
        self.open_register("emu2")
        count = len(self.tasks())
        field = self.find("#amount")
        for typed, error in (("", "Укажите сумму"), ("abc", "Сумма — число рублей"), ("1,234", "Сумма — число рублей"),
                             ("1.2.3", "Сумма — число рублей"), ("0,00", "больше нуля"),
                             ("99999999", "Сумма не больше 21 474 836,47 ₽")):
            with self.subTest(typed):
                field.clear()
                field.send_keys(typed)
                self.click("#deposit")
                self.wait(lambda b: error in b.find_element(By.ID, "message").text, error)
                self.assertFalse(BROWSER.find_element(By.ID, "ask").is_displayed())
                self.assertEqual(field.get_attribute("aria-invalid"), "true")
                self.assertEqual(field.get_attribute("validationMessage"), "")  # no browser bubble
        # Enter in the field asks the deposit's question; thousands may be spaced.
        field.clear()
        field.send_keys("1 200,5" + Keys.ENTER)
        self.assertEqual(self.question(), "Внести 1 200,50 ₽ в кассу emu2?")
        self.answer(ok=False)
        self.assertEqual(len(self.tasks()), count)
        self.assertEqual(self.english_words(), [])
        self.check_console()

    def test_keyboard_only(self):
        """Tab to the amount, Enter asks, Enter confirms; the focus is always visible and lands on
        the task's box while the pressed button is disabled."""
        self.open_register("emu1")  # a fresh page: Tab starts at its top
        order = []
        for _ in range(40):
            BROWSER.switch_to.active_element.send_keys(Keys.TAB)
            focused = BROWSER.switch_to.active_element
            order.append(focused.get_attribute("id") or focused.text)
            self.assertNotEqual(BROWSER.execute_script("return getComputedStyle(document.activeElement).outlineStyle"),
                                "none", order[-1])
            if order[-1] == "amount":
                break
        self.assertEqual(order[:3], ["nav-registers", "nav-tasks", "x-report"], order)
        self.assertLess(order.index("test-check"), order.index("amount"))
        before = len(self.tasks())
        focused.send_keys("2,5" + Keys.ENTER)
        self.assertEqual(self.question(), "Внести 2,50 ₽ в кассу emu1?")
        self.assertEqual(BROWSER.switch_to.active_element.get_attribute("id"), "ask-ok")
        BROWSER.switch_to.active_element.send_keys(Keys.ENTER)
        self.assertEqual(self.finished(), "done")
        self.assertEqual(BROWSER.switch_to.active_element.get_attribute("id"), "live")
        self.assertEqual(len(self.tasks()), before + 1)
        self.wait(lambda b: "Внесение: Напечатано: внесено 2,50 ₽" in b.find_element(By.ID, "announce").text,
                  "the result announced")
        self.check_console()

    def test_confirmation_with_the_pages_itog_key_buttons_disabled_meanwhile(self):
        self.open_register("emu2")
        turnover = self.gw.request("GET", "/registers/emu2")[2].get("shiftTurnover", 0)
        box = self.find("#confirm")
        if not box.is_selected():
            box.click()
        self.assertGreaterEqual(box.size["height"], 24)  # sized for a finger beside the buttons
        self.click("#test-check")
        self.assertIn("Касса будет ждать подтверждения", self.question())
        self.answer(ok=True)
        prompt = self.find("#live .prompt")
        self.wait(lambda b: prompt.is_displayed() and prompt.text, "the register's prompt")
        self.assertEqual(self.enabled(PRINT_BUTTONS), dict.fromkeys(PRINT_BUTTONS, False))
        self.assertTrue(self.enabled(["cancel-task"])["cancel-task"])
        self.shot("panel-confirmation.png")
        self.assertEqual(self.english_words(), [])
        keys = BROWSER.find_elements(By.CSS_SELECTOR, "#live .keys button")
        self.assertEqual([k.text for k in keys], ["[ИТОГ]", "[ФЦ]", "[1]", "[ВВ]"])
        keys[0].click()
        self.assertEqual(self.finished(), "done")
        self.assertIn("Напечатано: чек № ", self.text("#live .task-result"))
        self.assertEqual([k.text for k in BROWSER.find_elements(By.CSS_SELECTOR, ".tape-box .keys button")],
                         ["[ИТОГ]", "[ФЦ]", "[1]", "[ВВ]"])  # still beside the tape
        self.wait(lambda b: all(self.enabled(PRINT_BUTTONS).values()), "the buttons back")
        self.wait(lambda b: "Тестовый чек из панели" in b.find_element(By.ID, "tape").text)
        # The shift's turnover shown right after the check is the new one.
        self.wait(lambda b: ("Выручка смены\n" + re.sub(r"\.", ",", f"{turnover + 1:.2f}") + " ₽")
                  in b.find_element(By.ID, "status").text, "the new turnover")
        self.check_console()

    def test_three_key_confirmation_and_a_cancel_from_the_page(self):
        self.open_register("emu2")
        box = self.find("#confirm")
        if not box.is_selected():
            box.click()
        for how in ("three keys", "cancel"):
            with self.subTest(how):
                last = self.live_task()
                self.click("#test-check")
                self.question()
                self.answer(ok=True)
                self.wait(lambda b: self.live_task() not in (last, None))
                prompt = self.find("#live .prompt")
                self.wait(lambda b: prompt.is_displayed() and prompt.text)
                if how == "three keys":
                    for key in ("ФЦ", "1", "ВВ"):
                        self.click(f'#live .keys [data-key="{key}"]')
                    self.assertEqual(self.finished(last), "done")
                else:
                    self.click("#cancel-task")
                    self.assertEqual(self.finished(last), "failed")
                    self.assertIn("Не напечатано", self.text("#live .task-result"))
                    self.assertIn("failed", self.find("#live .task-result").get_attribute("class"))
        self.check_console()

    def test_reports_and_drawer_ask_a_password_and_say_why_they_failed(self):
        self.gw.post("emu1", "receipt", receipt("ДО ОТЧЁТА"))  # a Z report closes a shift with checks
        self.open_register("emu1")
        cases = [("x-report", "30", "Полный", "done", "Напечатано: X-отчёт «Полный»"),
                 ("drawer", "30", None, "done", "Напечатано: ящик открыт"),
                 ("z-report", "1", None, "failed", "Не напечатано: "),
                 ("z-report", "30", None, "done", "смена № ")]
        for button, password, report_type, outcome, text in cases:
            with self.subTest(button=button, password=password):
                self.click("#" + button)
                self.question()
                self.click("#ask-ok")  # no password: the page asks for it, in Russian
                self.wait(lambda b: b.find_element(By.ID, "ask-error").text == "Введите пароль")
                last = self.live_task()
                self.answer(ok=True, password=password, report_type=report_type)
                self.assertEqual(self.finished(last), outcome)
                result = self.find("#live .task-result")
                self.assertIn(text, result.text)
                self.assertTrue(result.is_displayed())
                self.assertEqual(self.find("#password-input").get_attribute("value"), "")  # never kept
                if outcome == "failed":
                    self.assertNotRegex(result.text, r"[A-Za-z]{2,}")
                    self.shot("panel-wrong-password.png")
        self.wait(lambda b: "закрыта" in b.find_element(By.ID, "status").text)
        self.check_console(expected=(" 409 ",))

    def test_refusals_in_russian_and_keys_only_on_built_in_registers(self):
        # The keys of a register on a device are on the register itself.
        code, _, body = self.gw.post("shop", "keys", {"key": "ИТОГ"})
        self.assertEqual((code, body["type"]), (404, "urn:vellnorda:problem:no-keys"), body)
        code, _, body = self.gw.post("nowhere", "keys", {"key": "ИТОГ"})
        self.assertEqual((code, body["type"]), (404, "urn:vellnorda:problem:unknown-register"), body)
        for bad in ({"key": "ENTER"}, {"key": 1}, {}, {"key": "ИТОГ", "more": 1}):
            code, _, body = self.gw.post("emu1", "keys", bad)
            self.assertEqual((code, body.get("field")), (422, "key"), (bad, body))
        code, _, body = self.gw.request("POST", "/registers/emu1/keys", raw=b'{"key": ')
        self.assertEqual((code, body["type"]), (400, "urn:vellnorda:problem:malformed-json"), body)
        # A register on a device shows no tape and no keys; a refused withdrawal says why, in Russian.
        self.open_register("shop")
        self.assertFalse(any(k.is_displayed() for k in BROWSER.find_elements(By.CSS_SELECTOR, ".keys button")))
        self.find("#amount").send_keys("100000")
        last = self.live_task()
        self.click("#withdraw")
        self.assertEqual(self.question(), "Выплатить 100 000,00 ₽ из кассы Касса у входа?")
        self.answer(ok=True)
        self.assertEqual(self.finished(last), "failed")
        self.assertEqual(self.text("#live .task-result"), "Не напечатано: Недостаточно наличных в кассе")
        self.assertEqual(self.english_words(), [])
        self.check_console()

    def test_task_list_and_task_page(self):
        self.gw.post("emu1", "deposit", {"amount": 12.34})
        self.gw.post("emu1", "receipt", receipt("СПИСОК"))
        self.gw.post("emu1", "x-report", {"password": "30", "type": 4})
        self.load("#/tasks")
        self.wait(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#tasks tbody tr")) >= 3)
        self.assertEqual(BROWSER.find_element(By.ID, "nav-tasks").get_attribute("aria-current"), "page")
        rows = [r.text for r in BROWSER.find_elements(By.CSS_SELECTOR, "#tasks tbody tr")[:3]]
        self.assertRegex(rows[0], r"X-отчёт, почасовой .*Напечатано: X-отчёт «Почасовой», смена № \d+")
        self.assertRegex(rows[1], r"Чек .*Напечатано: чек № \d+, смена № \d+, сумма 10,00 ₽")
        self.assertRegex(rows[2], r"Внесение, 12,34 ₽ .*Напечатано: внесено 12,34 ₽, в ящике ")
        self.assertEqual(self.english_words(), [])
        self.shot("panel-tasks.png")
        self.screen(390, 844)
        try:
            result = BROWSER.find_element(By.CSS_SELECTOR, "#tasks tbody tr td:last-child")
            self.assertTrue(result.is_displayed())
            self.assertIn("Напечатано", result.text)
            self.fits_width()
            self.shot("panel-tasks-phone.png")
        finally:
            self.screen(1024, 600)
        deposit = [t for t in self.tasks() if t["kind"] == "deposit"][0]["taskId"]
        self.load("#/t/" + deposit)
        facts = self.find("#task-facts")
        self.wait(lambda b: "Создано" in facts.text and "Завершено" in facts.text)
        for part in ("Касса\nemu1", "Операция\nВнесение", "Сумма\n12,34 ₽", f"Номер задания\n{deposit}",
                     "Наличные в ящике после\n"):
            self.assertIn(part, facts.text)
        self.assertEqual(self.find("#live").get_attribute("data-finished"), "done")
        self.assertEqual(BROWSER.find_elements(By.CSS_SELECTOR, f'#live a[href="#/t/{deposit}"]'), [])  # no link to itself
        self.assertEqual(self.english_words(), [])
        self.check_console()

    def test_screenshots_and_reflow(self):
        """The pages at a shop's screens, a phone and 200 % zoom: nothing wider than the screen."""
        self.gw.post("emu1", "receipt", receipt("СНИМОК"))
        for width, height, name in ((1366, 768, "1366x768"), (1024, 600, "1024x600"), (390, 844, "phone")):
            with self.subTest(name):
                self.screen(width, height)
                self.load()
                self.wait(lambda b: set(self.healths().values()) == {"ok"}, "every register in order")
                self.fits_width()
                self.shot(f"panel-registers-{name}.png")
                self.open_register("emu1")
                self.wait(lambda b: "СНИМОК" in b.find_element(By.ID, "tape").text)
                self.find("#amount").send_keys("500,5")
                self.fits_width()
                self.shot(f"panel-register-{name}.png")
        self.screen(1366, 768)
        BROWSER.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": 683, "height": 384, "deviceScaleFactor": 2, "mobile": False})
        try:
            self.open_register("emu1")
            self.wait(lambda b: "СНИМОК" in b.find_element(By.ID, "tape").text)
            self.fits_width()
            self.shot("panel-register-zoom200.png")
            self.find("#amount").send_keys("500,5")
            self.click("#deposit")
            self.question()
            self.shot("panel-question-zoom200.png")
            self.answer(ok=False)
        finally:
            BROWSER.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        self.check_console()


class Away(PanelCase):
    """A register on a device of its own that stops answering."""

    def setUp(self):
        super().setUp()
        self.emu = Emulator(control=True)
        self.gw = Gateway(["--register", f"away={self.emu.device}"])
        self.ids = ("away",)

    def tearDown(self):
        super().tearDown()
        self.gw.close()
        self.emu.close()

    def test_a_stopped_register_is_never_shown_green(self):
        self.load()
        card = '#registers [data-register="away"]'
        self.wait(lambda b: b.find_element(By.CSS_SELECTOR, card).get_attribute("data-health") == "ok")
        os.kill(self.emu.proc.pid, signal.SIGSTOP)
        try:
            stopped = time.monotonic()
            seen = self.wait(lambda b: b.find_element(By.CSS_SELECTOR, card).get_attribute("data-health") != "ok",
                             "the stopped register's card to change")
            print(f"the stopped register's card changed after {time.monotonic() - stopped:.1f} s", file=sys.stderr)
            # From then on it stays not green while the register is stopped.
            for _ in range(30):
                self.assertNotEqual(self.healths()["away"], "ok")
                self.assertNotEqual(self.health_colours()["away"], GREEN)
                time.sleep(0.1)
            self.assertIsNotNone(seen)
            self.open_register("away")
            self.wait(lambda b: b.find_element(By.CSS_SELECTOR, "#status .health").get_attribute("data-health")
                      in ("stale", "attention"))
            self.shot("panel-register-away.png")
        finally:
            os.kill(self.emu.proc.pid, signal.SIGCONT)
        self.check_console()

    def test_a_task_queued_while_the_register_is_away_says_so(self):
        # The register falls silent in the middle of a check; a deposit from the page queues behind it.
        self.emu.command("fault silence command=0x21 ms=600000")
        code, _, running = self.gw.post("away", "receipt", receipt("ИДЁТ"), query="?async=1")
        self.assertEqual(code, 202, running)
        until("the check to reach the register", lambda: self.gw.request("GET", "/registers/away")[2]["queueLength"])
        self.open_register("away")
        self.find("#amount").send_keys("5")
        self.click("#deposit")
        self.question()
        self.answer(ok=True)
        self.wait(lambda b: self.live_task(), "the deposit's task")
        self.assertEqual(self.find("#live").get_attribute("data-state"), "queued")
        self.assertEqual(self.enabled(PRINT_BUTTONS), dict.fromkeys(PRINT_BUTTONS, False))
        self.emu.proc.kill()
        self.emu.stop()
        self.wait(lambda b: "В очереди: касса не на связи, документ напечатается, когда она вернётся"
                  in b.find_element(By.CSS_SELECTOR, "#live .task-state").text)
        self.shot("panel-queued-away.png")
        self.assertEqual(self.english_words(), [])
        self.emu.start()
        self.assertEqual(self.finished(), "done")
        self.assertIn("внесено 5,00 ₽", self.text("#live .task-result"))
        self.check_console()


class Offline(PanelCase):
    """A service with nothing printed yet; stopped under an open page, then started again."""

    @classmethod
    def setUpClass(cls):
        cls.gw = Gateway(["--emulator", "1"])
        cls.ids = ("emu1",)

    @classmethod
    def tearDownClass(cls):
        cls.gw.close()

    def test_empty_tape_and_task_list_say_so(self):
        self.open_register("emu1")
        self.wait(lambda b: b.find_element(By.ID, "tape").text == "Лента пуста")
        # Every field of the page and of its question has a label of its own.
        unlabelled = BROWSER.execute_script(
            "return [...document.querySelectorAll('input, select')].filter(i => !i.labels.length).map(i => i.id)")
        self.assertEqual(unlabelled, [])
        self.load("#/tasks")
        self.wait(lambda b: b.find_element(By.CSS_SELECTOR, "#tasks tbody").text == "Заданий ещё нет")
        self.assertEqual(self.english_words(), [])
        self.check_console()

    def test_the_service_stopped_shows_a_banner_and_disables_the_actions(self):
        self.open_register("emu1")
        self.wait(lambda b: all(self.enabled(PRINT_BUTTONS).values()))
        self.gw.kill()
        try:
            banner = self.find("#offline")
            self.wait(lambda b: banner.is_displayed(), "the offline banner")
            self.assertRegex(banner.text, r"^Нет связи со службой касс\. Последний ответ получен в \d\d:\d\d:\d\d\.")
            self.assertEqual(self.enabled(PRINT_BUTTONS + ["amount"]), dict.fromkeys(PRINT_BUTTONS + ["amount"], False))
            self.wait(lambda b: b.find_element(By.CSS_SELECTOR, "#status .health").get_attribute("data-health") == "stale")
            self.shot("panel-offline.png")
            self.assertEqual(self.english_words(), [])
            BROWSER.execute_script("location.hash = '#/'")
            self.wait(lambda b: b.find_element(By.CSS_SELECTOR, "#registers").text.startswith("Загрузка")
                      or b.find_elements(By.CSS_SELECTOR, '#registers .card[data-health="stale"]'))
            BROWSER.execute_script("location.hash = '#/tasks'")
            self.wait(lambda b: b.find_element(By.ID, "offline").is_displayed())
        finally:
            self.gw.start()
        self.open_register("emu1")
        self.wait(lambda b: not b.find_element(By.ID, "offline").is_displayed())
        self.wait(lambda b: all(self.enabled(PRINT_BUTTONS).values()))
        # Only the failed connections of the stopped service are in the console.
        self.check_console(expected=("ERR_CONNECTION_REFUSED",))


class Login(PanelCase):
    """A service with a token: the panel asks for it when the service offers a login."""

    @classmethod
    def setUpClass(cls):
        cls.token_file = tempfile.NamedTemporaryFile("w", suffix=".token", delete=False)
        cls.token_file.write("panel-test-token-0123456789\n")
        cls.token_file.close()
        cls.gw = Gateway(["--emulator", "1", "--token-file", cls.token_file.name], token="panel-test-token-0123456789")
        cls.ids = ("emu1",)

    @classmethod
    def tearDownClass(cls):
        cls.gw.close()
        os.unlink(cls.token_file.name)

    def test_login_wrong_then_right_then_logout(self):
        self.gw.token = None
        try:
            code, _, body = self.gw.request("GET", "/session")
        finally:
            self.gw.token = "panel-test-token-0123456789"
        if code != 200:
            self.skipTest("this service offers no login to browsers")
        self.load("#/r/emu1")
        field = self.find("#token")
        for token, outcome in (("wrong-token-wrong-token", "Неверный ключ доступа"), ("panel-test-token-0123456789", None)):
            field = self.find("#token")
            field.send_keys(token + Keys.ENTER)
            if outcome:
                self.wait(lambda b: b.find_element(By.ID, "login-error").text == outcome)
                self.assertEqual(self.english_words(), [])
        self.find("#status dl")
        self.click("#logout")
        self.find("#token")
        self.check_console(expected=(" 401 ",))


if __name__ == "__main__":
    unittest.main()
