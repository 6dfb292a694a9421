#!/usr/bin/env python3
"""The command-line host as a user runs it: arguments refused before any port is opened, the
device named in a connect failure, `ports` on a pseudo-terminal, `status --json`, check files,
output to a pipe, plural forms, the protocol log.

usage: cli_test.py VELLNORDA VELLNORDA_EMULATOR
"""
import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from emulator import Emulator  # noqa: E402

VELLNORDA, EMULATOR = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
scratch = tempfile.mkdtemp(prefix="vellnorda-cli-")
failures = []


def expect(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        print("     " + detail.replace("\n", "\n     "), flush=True)
        failures.append(what)


def run(args, env_extra=None, unset=(), timeout=60, stdin=subprocess.DEVNULL):
    env = dict(os.environ, **(env_extra or {}))
    for name in unset:
        env.pop(name, None)
    p = subprocess.run([VELLNORDA, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                       timeout=timeout, stdin=stdin, cwd=scratch)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def write(name, content, mode="w"):
    path = os.path.join(scratch, name)
    with open(path, mode) as f:
        f.write(content)
    return path


# --- a port the test watches: inotify tells whether anything opened it ------------------------
libc = ctypes.CDLL(None, use_errno=True)
IN_OPEN, IN_NONBLOCK = 0x20, 0o4000


class Watched:
    """VELLNORDA_PORTS directory whose COM1 is a file watched for opens."""

    def __init__(self):
        self.dir = os.path.join(scratch, "watched")
        os.makedirs(self.dir, exist_ok=True)
        self.com1 = os.path.join(self.dir, "COM1")
        open(self.com1, "w").close()
        self.fd = libc.inotify_init1(IN_NONBLOCK)
        assert self.fd >= 0 and libc.inotify_add_watch(self.fd, self.com1.encode(), IN_OPEN) >= 0

    def opened(self):
        try:
            return len(os.read(self.fd, 4096)) > 0  # drains the events
        except BlockingIOError:
            return False


watched = Watched()
PORTS = {"VELLNORDA_PORTS": watched.dir}

# --- files for the refusals -------------------------------------------------------------------
folder = os.path.join(scratch, "folder")
os.mkdir(folder)
fifo = os.path.join(scratch, "fifo")
os.mkfifo(fifo)
empty = write("empty.check", "")
big = write("big.check", "# " + "x" * (1 << 20) + "\n")


def check_file(text):
    return write("c%d.check" % abs(hash(text)), text)


ITEM = "item 10.00 1 1 Хлеб\n"
try:
    # Each: arguments, what stderr must say. Exit code 2, nothing opened the port.
    refused = [
        (["--bogus", "status"], r"неизвестный параметр --bogus"),
        (["status", "extra"], r"status: лишний аргумент extra"),
        (["frobnicate"], r"неизвестная команда frobnicate"),
        ([], r"не указана команда"),
        (["--port", "0", "status"], r"--port: «0» — нужен номер от 1 до 255"),
        (["--port", "1e10", "status"], r"--port: «1e10»"),
        (["--port"], r"--port: нужен номер порта"),
        (["--port", "2", "--emulator", "status"], r"исключают друг друга"),
        (["--json", "demo"], r"--json — только для status"),
        (["--empty", "status"], r"--empty — только для print"),
        (["deposit", "30000000"], r"deposit: «30000000» — нужна сумма от 0\.01 до 21474836\.47"),
        (["deposit", "0"], r"deposit: «0»"),
        (["deposit", "-5"], r"deposit: «-5»"),
        (["withdraw", "1e3"], r"withdraw: «1e3»"),
        (["withdraw", "12.505"], r"withdraw: «12\.505»"),
        (["withdraw", "nan"], r"withdraw: «nan»"),
        (["deposit"], r"deposit: не хватает аргументов"),
        (["x-report", "30", "256"], r"вид отчёта «256»"),
        (["log", "2026-13-01"], r"log: «2026-13-01» — нужна дата"),
        (["print", folder], r"это не обычный файл"),
        (["print", "/dev/zero"], r"/dev/zero: это не обычный файл"),
        (["print", fifo], r"это не обычный файл"),
        (["print", empty], r"файл пуст"),
        (["print", big], r"файл больше 1 МиБ"),
        (["print", os.path.join(scratch, "missing.check")], r"не открывается: No such file"),
        (["print", check_file("# only a comment\ncash 10\n")], r"в чеке нет покупок; пустой чек печатается только с --empty"),
        (["print", check_file("item 10.00 1 1e10 Хлеб\n")], r"строка 1, поле «отдел»: «1e10» — нужно число от 1 до 99"),
        (["print", check_file(ITEM + "copies 1e10\n")], r"строка 2, поле «copies»: «1e10» — нужно число от 0 до 10"),
        (["print", check_file(ITEM + "copies 11\n")], r"строка 2, поле «copies»: «11»"),
        (["print", check_file("item 10.00 1 0 Хлеб\n")], r"строка 1, поле «отдел»: «0»"),
        (["print", check_file("item 10.00 1 100 Хлеб\n")], r"строка 1, поле «отдел»: «100»"),
        (["print", check_file("item -1 1 1 Хлеб\n")], r"строка 1, поле «цена»: «-1»"),
        (["print", check_file("item 1.005 1 1 Хлеб\n")], r"строка 1, поле «цена»: «1\.005»"),
        (["print", check_file("item 12.5.0 1 1 Хлеб\n")], r"строка 1, поле «цена»: «12\.5\.0»"),
        (["print", check_file("item 10 0 1 Хлеб\n")], r"строка 1, поле «количество»: «0»"),
        (["print", check_file("item 10 1 1\n")], r"строка 1, поле «название»: нет названия"),
        (["print", check_file("item 10 1 1 +101 Хлеб\n")], r"строка 1, поле «скидка»: «\+101»"),
        (["print", check_file("# x\n" + ITEM + "cash 30000000\n")], r"строка 3, поле «cash»: «30000000»"),
        (["print", check_file(ITEM + "discount -100.5\n")], r"строка 2, поле «discount»"),
        (["print", check_file(ITEM + "type gift\n")], r"строка 2, поле «type»"),
        (["print", check_file(ITEM + "cash 10 20\n")], r"строка 2, поле «cash»: лишнее «20»"),
        (["print", check_file(ITEM + "total 10\n")], r"строка 2: неизвестное слово «total»"),
        (["print", check_file("item 10 1 1 Хлеб ✓\n")], r"строка 1, поле «название»: символ «✓» не печатается ККМ"),
        (["print", write("bad-utf8.check", b"item 10 1 1 \xff\xfe\n", "wb")], r"строка 1, поле «название»: текст не в кодировке UTF-8"),
    ]
    for args, message in refused:
        code, out, err = run(args, PORTS)
        what = "refused before the port: vellnorda " + " ".join(a if len(a) < 40 else os.path.basename(a) for a in args)
        expect(code == 2 and re.search(message, err) and not watched.opened(), what,
               "exit %d, stderr: %s" % (code, err))

    # The same watch sees the open of a command that gets through: the refusals above are real.
    code, out, err = run(["status"], PORTS)
    expect(code == 1 and watched.opened(), "control: status opens the watched COM1", err)

    # --version and --help answer at once, in one language.
    code, out, err = run(["--version"], PORTS)
    expect(code == 0 and re.fullmatch(r"vellnorda \d+\.\d+\.\d+\.\d+\n", out) and not watched.opened(), "--version", out)
    code, out, err = run(["--help"], PORTS)
    expect(code == 0 and "Использование: vellnorda" in out and not re.search(r"\b(usage|print the|needs)\b", out),
           "--help in Russian", out)

    # The connect failure names the device and why it is that one.
    nowhere = os.path.join(scratch, "no-such-dir")
    empty_ports = os.path.join(scratch, "empty-ports")
    os.mkdir(empty_ports)
    connect_failures = [
        (["--port", "200", "status"], {}, ["VELLNORDA_PORTS"],
         r"нет связи с ККМ: COM200 → /dev/ttyS199 \(VELLNORDA_PORTS не задана\): ошибка 1"),
        (["--port", "200", "status"], {"VELLNORDA_PORTS": nowhere}, [],
         r"COM200 → /dev/ttyS199 \(VELLNORDA_PORTS=%s — не каталог\)" % re.escape(nowhere)),
        (["--port", "3", "status"], {"VELLNORDA_PORTS": empty_ports}, [],
         r"COM3 → %s/COM3 \(VELLNORDA_PORTS=%s\): ошибка 1" % (re.escape(empty_ports), re.escape(empty_ports))),
        (["--device", nowhere, "status"], {}, [], r"нет связи с ККМ: %s \(--device\)" % re.escape(nowhere)),
    ]
    for args, env, unset, message in connect_failures:
        code, out, err = run(args, env, unset)
        expect(code == 1 and re.search(message, err), "connect failure names the device: " + message[:60], err)

    # ports: the emulator on a pseudo-terminal linked under VELLNORDA_PORTS answers as a register.
    with Emulator(EMULATOR, com=7, prefix="vellnorda-cli-emu-") as emulator:
        ports_dir, pty = emulator.ports, emulator.pty
        code, out, err = run(["ports"], {"VELLNORDA_PORTS": ports_dir})
        line = "%s/COM7 → %s: ККМ НОРДА-02МК №123, версия 2.05" % (ports_dir, os.path.realpath(pty))
        expect(code == 0 and line in out, "ports finds the emulator: " + line, out + err)
        # A probe is no connect: the register's log of requests would show a reset; its state is unchanged.
        code, out, err = run(["--port", "7", "status", "--json"], {"VELLNORDA_PORTS": ports_dir})
        try:
            status = json.loads(out)
        except ValueError as e:
            status = {"error": str(e)}
        expect(code == 0 and status.get("model") == "НОРДА-02МК" and status.get("factory_number") == 123 and
               status.get("version") == "2.05" and status.get("shift_open") is False and
               status.get("checks") == 0 and status.get("drawer_cash") == 0 and
               status.get("hardware_error") == 0 and "clock_difference_s" in status,
               "status --json parsed", out + err)

    # The line drops right after the print command: the outcome is unknown, exit code 3 with what
    # to do; the next run with the same log directory settles it and says so.
    with Emulator(EMULATOR, com=7, control=True, prefix="vellnorda-cli-emu-") as emulator:
        record_dir = os.path.join(scratch, "record-log")
        os.mkdir(record_dir)
        emulator.command("set print-time 2000")  # silent while it prints: the line drops meanwhile
        emulator.command("fault hangup command=0x23")
        code, out, err = run(["--port", "7", "--log-dir", record_dir, "print", check_file("item 10 1 1 Хлеб\ncash 10\n")],
                             {"VELLNORDA_PORTS": emulator.ports})
        expect(code == 3 and "документ мог быть напечатан" in err and "Проверьте чековую ленту ККМ" in err,
               "an unknown outcome: exit code 3 and what to do", out + err)
        code, out, err = run(["--port", "7", "--log-dir", record_dir, "status"], {"VELLNORDA_PORTS": emulator.ports})
        expect(code == 0 and "документ прошлого запуска с неизвестным результатом напечатан" in out,
               "the next run settles it and says so", out + err)
        expect(emulator.tape().count("ИТОГ =") == 1, "one check on the tape", emulator.tape())

    # Checks on the built-in register. Output goes to a pipe here: no carriage return anywhere.
    log_dir = os.path.join(scratch, "log")
    os.mkdir(log_dir)
    code, out, err = run(["--emulator", "--log-dir", log_dir, "print",
                          check_file("item 12,50 2 1 Тест запятой\nitem 3,5 1,5 2 -5 Наценка\ncash 40\n")])
    expect(code == 0 and "итог 30.51 руб." in out and "12.50" in out and "НАДБАВКА" in out,
           "a check file with 12,50 and 1,5; -5 is a markup", out + err)
    expect("\r" not in out and "чек передан в ККМ" in out and "[###" not in out,
           "output to a pipe: a plain line, no carriage return", repr(out[:300]))
    code, out, err = run(["--log-dir", log_dir, "log"])
    expect(code == 0 and "Установка связи с ККМ успешна завершена" in out and "\r" not in out,
           "log prints today's protocol in UTF-8", out[:300] + err)

    for count, phrase in [(1, "1 покупка"), (2, "2 покупки"), (5, "5 покупок"), (21, "21 покупка")]:
        text = "".join("item 1.00 1 1 Товар %d\n" % i for i in range(count)) + "cash 100\n"
        code, out, err = run(["--emulator", "print", check_file(text)])
        expect(code == 0 and "Чек: %s, итог" % phrase in out, "plural: " + phrase, out[:200] + err)

    code, out, err = run(["--emulator", "--empty", "print", check_file("# nothing to sell\n")])
    expect(code == 0 and "Пустой чек" in out, "an empty check when asked with --empty", out[-400:] + err)

    # The log directory missing is said once, and the host works on.
    code, out, err = run(["--emulator", "--log-dir", nowhere, "status"])
    expect(code == 0 and err.count("протокол не пишется") == 1, "a missing log directory is said once", err)
finally:
    shutil.rmtree(scratch, ignore_errors=True)

sys.exit(1 if failures else 0)
