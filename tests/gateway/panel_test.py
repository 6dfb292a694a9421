#!/usr/bin/python3
"""The web panel in headless Chromium driven by Selenium, against `vellnorda-gateway --emulator 2` on
loopback: the register list, a test check printed from the page and seen on the tape in the page, a
Z report with a wrong then the right password, a confirmation wait confirmed at the register and
another cancelled from the page, the last tasks; no JavaScript errors. Screenshots go to
VELLNORDA_SCREENSHOTS (the build tree)."""
import glob
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(__file__))
from support import Gateway  # noqa: E402

SHOTS = os.environ.get("VELLNORDA_SCREENSHOTS", tempfile.gettempdir())
HANG_GUARD = 120  # seconds; only a hang ever reaches it


def emulator_pids(gw):
    """The built-in registers' emulator processes, children of the gateway."""
    pids = []
    for task in glob.glob(f"/proc/{gw.proc.pid}/task/*/children"):
        with open(task) as f:
            for pid in f.read().split():
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as c:
                        if b"vellnorda-emulator" in c.read().split(b"\0")[0]:
                            pids.append(int(pid))
                except OSError:
                    pass
    return pids


class Panel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gw = Gateway(["--emulator", "2"])
        os.makedirs(SHOTS, exist_ok=True)
        cls.profile = tempfile.mkdtemp(prefix="chromium-", dir=SHOTS)
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for a in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                  "--window-size=1024,600", f"--user-data-dir={cls.profile}", "--lang=ru"):
            options.add_argument(a)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.browser = webdriver.Chrome(service=DriverService("/usr/bin/chromedriver"), options=options)
        cls.browser.set_page_load_timeout(HANG_GUARD)
        cls.screen(1024, 600)
        cls.base = f"http://127.0.0.1:{cls.gw.port}/"

    @classmethod
    def screen(cls, width, height):
        """A page area of width × height, whatever the window's frame takes."""
        cls.browser.set_window_size(width, height)
        inner = cls.browser.execute_script("return [window.innerWidth, window.innerHeight]")
        cls.browser.set_window_size(2 * width - inner[0], 2 * height - inner[1])

    def fits_width(self):
        width = self.browser.execute_script("return document.documentElement.scrollWidth")
        self.assertLessEqual(width, self.browser.execute_script("return window.innerWidth"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.gw.close()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def wait(self, condition):
        return WebDriverWait(self.browser, HANG_GUARD, poll_frequency=0.2).until(condition)

    def find(self, css):
        return self.wait(EC.presence_of_element_located((By.CSS_SELECTOR, css)))

    def click(self, css):
        self.wait(EC.element_to_be_clickable((By.CSS_SELECTOR, css))).click()

    def shot(self, name):
        self.browser.save_screenshot(os.path.join(SHOTS, name))

    def live_task(self):
        return self.browser.find_element(By.ID, "live").get_attribute("data-task")

    def finished(self, before=None):
        """Waits for a task other than `before` in the live view, then for its end; its state."""
        self.wait(lambda b: self.live_task() not in (before, None))
        return self.wait(lambda b: b.find_element(By.ID, "live").get_attribute("data-finished"))

    def open_register(self, name):
        self.browser.get(self.base + "#/r/" + name)
        self.find("#status dl")

    def start_check(self, confirm):
        box = self.browser.find_element(By.ID, "confirm")
        if box.is_selected() != confirm:
            box.click()
        self.click("#test-check")

    def check_console(self):
        # Problem answers the page expects (the wrong password's 409) are network entries, not errors of the page.
        errors = [e for e in self.browser.get_log("browser") if e["level"] == "SEVERE" and
                  not (e.get("source") == "network" and " 409 " in e["message"])]
        self.assertEqual(errors, [])

    def test_1_register_list(self):
        self.browser.get(self.base)
        self.wait(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#registers .card")) == 2)
        names = [c.get_attribute("data-register") for c in self.browser.find_elements(By.CSS_SELECTOR, "#registers .card")]
        self.assertEqual(names, ["emu1", "emu2"])
        self.wait(lambda b: "в порядке" in b.find_element(By.ID, "registers").text)
        self.shot("panel-registers.png")
        self.browser.find_element(By.CSS_SELECTOR, '[data-register="emu2"]').click()
        self.wait(lambda b: b.title == "Касса emu2")
        self.check_console()

    def test_2_test_check_on_the_tape(self):
        self.open_register("emu1")
        self.start_check(confirm=False)
        self.assertEqual(self.finished(), "done")
        self.assertIn("Напечатано", self.browser.find_element(By.CSS_SELECTOR, "#live .task-result").text)
        self.wait(lambda b: "Тестовый чек из панели" in b.find_element(By.ID, "tape").text)
        self.assertIn("Тестовый товар", self.browser.find_element(By.ID, "tape").text)
        self.wait(lambda b: "открыта" in b.find_element(By.ID, "status").text)
        self.fits_width()
        self.shot("panel-register.png")
        self.check_console()

    def test_3_z_report_wrong_then_right_password(self):
        self.open_register("emu1")
        for password, outcome in (("1", "failed"), ("30", "done")):
            self.click("#z-report")
            field = self.find("#password-input")
            self.wait(lambda b: field.is_displayed())
            field.send_keys(password)
            before = self.live_task()
            self.click("#password-ok")
            self.assertEqual(self.finished(before), outcome)
            self.assertEqual(field.get_attribute("value"), "")  # the password is not kept in the page
            if outcome == "failed":
                self.assertIn("Не напечатано", self.browser.find_element(By.CSS_SELECTOR, "#live .task-result").text)
                self.shot("panel-z-wrong-password.png")
        self.wait(lambda b: "закрыта" in b.find_element(By.ID, "status").text)
        self.check_console()

    def test_4_confirmation_confirmed_then_cancelled(self):
        self.open_register("emu2")
        pids = emulator_pids(self.gw)
        self.assertEqual(len(pids), 2)
        self.start_check(confirm=True)
        prompt = self.find("#live .prompt")
        self.wait(lambda b: prompt.is_displayed() and prompt.text)
        self.shot("panel-confirmation.png")
        # [ИТОГ] on the register: the emulators get SIGUSR1 (only the waiting one takes it as a confirmation).
        for pid in pids:
            os.kill(pid, signal.SIGUSR1)
        self.assertEqual(self.finished(), "done")

        before = self.live_task()
        self.start_check(confirm=True)
        self.wait(lambda b: self.live_task() not in (before, None))
        prompt = self.find("#live .prompt")
        self.wait(lambda b: prompt.is_displayed() and prompt.text)
        self.click("#cancel-task")
        self.assertEqual(self.finished(), "failed")
        self.assertIn("Не напечатано", self.browser.find_element(By.CSS_SELECTOR, "#live .task-result").text)
        self.check_console()

    def test_5_tasks_and_phone(self):
        self.browser.get(self.base + "#/tasks")
        self.wait(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#tasks tbody tr")) >= 5)
        text = self.browser.find_element(By.ID, "tasks").text
        self.assertIn("Z-отчёт", text)
        self.assertIn("не выполнено", text)
        self.shot("panel-tasks.png")
        self.browser.find_element(By.CSS_SELECTOR, "#tasks tbody tr a[href^='#/t/']").click()
        self.wait(lambda b: b.find_element(By.ID, "live").get_attribute("data-finished"))
        self.screen(390, 844)
        try:
            self.open_register("emu1")
            self.wait(lambda b: "Тестовый чек из панели" in b.find_element(By.ID, "tape").text)
            self.fits_width()  # nothing wider than a phone's screen
            self.shot("panel-phone.png")
        finally:
            self.screen(1024, 600)
        self.check_console()


if __name__ == "__main__":
    unittest.main()
