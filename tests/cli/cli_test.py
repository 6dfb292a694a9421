#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The command-line host as a user runs it: arguments refused before any port is opened, the
device named in a connect failure, `ports` on a pseudo-terminal, `status --json`, check files,
output to a pipe, plural forms, the protocol log.

Then what a failure tells the operator to do: a missing, a busy, a forbidden port and one that is
no serial port each with their own message; a locked register and `unlock`; another model named;
the clock difference shown; the `--json` results of every document command; the protocol's
default directory; the bash completion script with compgen.

usage: cli_test.py VELLNORDA VELLNORDA_EMULATOR LIBRARY COMPLETION_DIR
"""
import ctypes
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from emulator import Emulator  # noqa: E402

VELLNORDA, EMULATOR, LIBRARY = (os.path.abspath(a) for a in sys.argv[1:4])
COMPLETION_DIR = os.path.abspath(sys.argv[4])
scratch = tempfile.mkdtemp(prefix="vellnorda-cli-")
os.chmod(scratch, 0o755)  # the forbidden-port case runs as another user
STATE = os.path.join(scratch, "state")  # $XDG_STATE_HOME of every run: the default log goes there
failures = []


def expect(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        print("     " + detail.replace("\n", "\n     "), flush=True)
        failures.append(what)


def run(args, env_extra=None, unset=(), timeout=60, stdin=subprocess.DEVNULL, prefix=()):
    env = dict(os.environ, XDG_STATE_HOME=STATE, **(env_extra or {}))
    for name in unset:
        env.pop(name, None)
    p = subprocess.run([*prefix, VELLNORDA, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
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
        (["--json", "demo"], r"--json — только для status, ports, print, deposit, withdraw, x-report и z-report"),
        (["--json", "unlock"], r"--json — только для"),
        (["unlock", "now"], r"unlock: лишний аргумент now"),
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
        expect(code == 0 and status.get("model") == "НОРДА-02МК" and status.get("factoryNumber") == 123 and
               status.get("version") == "2.05" and status.get("shiftOpen") is False and
               status.get("checkCount") == 0 and status.get("drawerCash") == 0 and
               '"drawerCash": 0.00,' in out and status.get("hardwareError") == 0 and "clockDifference" in status,
               "status --json parsed: the service's camelCase keys, roubles with two places", out + err)
        code, out, err = run(["ports", "--json"], {"VELLNORDA_PORTS": ports_dir})
        try:
            found = [p for p in json.loads(out)["ports"] if p["path"] == ports_dir + "/COM7"]
        except (ValueError, KeyError) as e:
            found = [{"error": str(e)}]
        expect(code == 0 and len(found) == 1 and found[0].get("state") == "register" and
               found[0].get("register") == {"model": "НОРДА-02МК", "factoryNumber": 123, "version": "2.05"} and
               found[0].get("target") == os.path.realpath(pty), "ports --json parsed", out + err)

    # A port that does not open: each reason its own message and next step (exit 1).
    not_serial = write("not-a-port", "")
    forbidden_dir = os.path.join(scratch, "forbidden")
    os.mkdir(forbidden_dir)
    os.chmod(forbidden_dir, 0o755)
    forbidden = os.path.join(forbidden_dir, "COM4")
    open(forbidden, "w").close()
    os.chmod(forbidden, 0)
    as_other_user = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") if os.geteuid() == 0 else ()
    with Emulator(EMULATOR, com=9, prefix="vellnorda-cli-busy-") as held:
        holder = os.open(held.pty, os.O_RDWR | os.O_NOCTTY)  # another program holds the register
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        try:
            port_failures = [
                ("missing", ["--device", nowhere, "status"], {}, (),
                 r"устройства %s нет\. Проверьте кабель и питание ККМ и номер порта; какие порты есть: vellnorda ports"
                 % re.escape(nowhere)),
                ("busy", ["--port", "9", "status"], {"VELLNORDA_PORTS": held.ports}, (),
                 r"%s/COM9 занят другой программой .*sudo systemctl stop vellnorda-gateway.*fuser -v"
                 % re.escape(held.ports)),
                ("forbidden", ["--port", "4", "status"], {"VELLNORDA_PORTS": forbidden_dir}, as_other_user,
                 r"нет прав на %s\. Добавьте пользователя в группу dialout: sudo usermod -aG dialout \$USER, "
                 r"затем войдите в систему заново" % re.escape(forbidden)),
                ("not a serial port", ["--device", not_serial, "status"], {}, (),
                 r"%s — не последовательный порт" % re.escape(not_serial)),
            ]
            for what, args, env, prefix, message in port_failures:
                code, out, err = run(args, env, prefix=prefix)
                expect(code == 1 and re.search(r"нет связи с ККМ: .*ошибка 1: ", err) and re.search(message, err),
                       "a %s port: its own message and the next step" % what, err)
            code, out, err = run(["ports"], {"VELLNORDA_PORTS": held.ports})
            line = [l for l in out.splitlines() if l.startswith(held.ports + "/COM9")]
            expect(code == 0 and line and "занят другой программой" in line[0] and "не отвечает" not in line[0],
                   "ports: a busy port is busy, not \"not a register\"", out + err)
        finally:
            os.close(holder)

    # Refused at connect: the model found is named; the clock difference is shown with both times.
    with Emulator(EMULATOR, com=6, args=["--model-name", "НОРДА-02М"], prefix="vellnorda-cli-model-") as other:
        code, out, err = run(["--port", "6", "status"], {"VELLNORDA_PORTS": other.ports})
        expect(code == 1 and "ошибка 3: " in err and
               re.search(r"ответила ККМ НОРДА-02М, версия 2\.05; драйвер работает только с НОРДА-02МК", err),
               "another model is named", err)
    with Emulator(EMULATOR, com=6, args=["--clock-offset", "3600"], prefix="vellnorda-cli-clock-") as fast:
        code, out, err = run(["--port", "6", "status"], {"VELLNORDA_PORTS": fast.ports})
        expect(code == 1 and "ошибка 27: " in err and
               re.search(r"время ККМ: \d{4}\.\d+\.\d+ \d+:\d+(:\d+)?, время компьютера: \d\d\.\d\d\.\d{4} \d\d:\d\d",
                         err) and "установите часы ККМ" in err,
               "a clock difference shows the register's and the computer's time and what to do", err)

    # One register through a shift: every document's --json result, parsed; a lock another program
    # left, its hint and `unlock`.
    with Emulator(EMULATOR, com=5, prefix="vellnorda-cli-json-") as register:
        env = {"VELLNORDA_PORTS": register.ports}
        base = ["--port", "5", "--json"]
        documents = [
            (["deposit", "12,5"], {"command": "deposit", "outcome": "printed", "errorCode": 0},
             {"drawerCash": 12.5, "checkCount": 0, "shiftOpen": True}, '"drawerCash": 12.50,'),
            (["print", check_file("item 10.00 1 1 Хлеб\ncash 10\n")],
             {"command": "print", "outcome": "printed", "total": 10.0}, {"checkCount": 1, "drawerCash": 22.5},
             '"total": 10.00,'),
            (["print", check_file("type return\nitem 900.00 1 1 Возврат\n")],
             {"command": "print", "outcome": "notPrinted", "errorCode": 20}, {"checkCount": 1}, None),
            (["withdraw", "2.50"], {"command": "withdraw", "outcome": "printed"}, {"drawerCash": 20.0}, None),
            (["x-report"], {"command": "x-report", "outcome": "printed"}, {"checkCount": 1}, None),
            (["z-report"], {"command": "z-report", "outcome": "printed"}, {"shiftOpen": False}, None),
        ]
        for args, want, counters, raw in documents:
            code, out, err = run(base + args, env)
            try:
                result = json.loads(out)
            except ValueError as e:
                result = {"error": str(e)}
            got = result.get("counters") or {}
            expect(code == (0 if want["outcome"] == "printed" else 1) and
                   all(result.get(k) == v for k, v in want.items()) and
                   all(got.get(k) == v for k, v in counters.items()) and (raw is None or raw in out) and
                   out.count("\n") == 1, "--json %s: %s" % (args[0], want["outcome"]), out + err)

        lib = ctypes.CDLL(LIBRARY)
        log_dir_of_lock = os.path.join(scratch, "lock-log")
        os.mkdir(log_dir_of_lock)
        os.environ["VELLNORDA_PORTS"] = register.ports
        lib.SetProtocolDir(log_dir_of_lock.encode() + b"/")
        locked = lib.ConnectKKM(5) == 1 and lib["?KkmLock@@YGHXZ"]() == 1
        lib.DisconnectKKM()
        check = check_file(ITEM + "cash 10\n")
        code, out, err = run(["--port", "5", "print", check], env)
        expect(locked and code == 1 and "ошибка 6: " in err and "vellnorda unlock" in err,
               "a locked register: error 6 says vellnorda unlock", err)
        code, out, err = run(["--port", "5", "unlock"], env)
        expect(code == 0 and "Клавиатура ККМ разблокирована" in out, "vellnorda unlock", out + err)
        code, out, err = run(["--port", "5", "print", check], env)
        expect(code == 0 and "документ напечатан" in out, "after unlock the check prints", out + err)

    # Every failure of a document says what to do next, on a line of its own.
    code, out, err = run(["--emulator", "print", check_file("type return\nitem 900.00 1 1 Возврат\n")])
    expect(code == 1 and re.search(r"ошибка 20: .*\nЧто делать: .*vellnorda deposit", err),
           "a refused check: the next step", err)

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

    # Without --log-dir the protocol goes to $XDG_STATE_HOME/vellnorda, not the current directory,
    # and `log` reads it there; a day without a log names the directory and --log-dir.
    code, out, err = run(["--port", "200", "status"])
    logs = os.listdir(os.path.join(STATE, "vellnorda")) if os.path.isdir(os.path.join(STATE, "vellnorda")) else []
    expect(code == 1 and any(f.startswith("VellNorda02MK_") for f in logs) and
           not [f for f in os.listdir(scratch) if f.startswith("VellNorda02MK_")],
           "the default protocol directory is $XDG_STATE_HOME/vellnorda", str(logs))
    code, out, err = run(["log"])
    expect(code == 0 and "Установка связи с ККМ" in out, "log reads the default directory", err)
    code, out, err = run(["log", "2020-01-02"])
    expect(code == 1 and (STATE + "/vellnorda/VellNorda02MK_2020_1_2.log") in err and "--log-dir КАТАЛОГ" in err,
           "no log for a day names the file, the directory and --log-dir", err)

    # bash completion: after the program's script is loaded, compgen through the function that
    # `complete -p PROGRAM` names.
    def complete(*words):
        script = ('source %s/%s.bash; COMP_WORDS=(%s); COMP_CWORD=%d; f=$(complete -p %s | sed "s/.*-F \\([^ ]*\\).*/\\1/"); '
                  '$f; printf "%%s\\n" "${COMPREPLY[@]}"'
                  % (COMPLETION_DIR, words[0], " ".join("'%s'" % w for w in words), len(words) - 1, words[0]))
        return subprocess.run(["bash", "-c", script], stdout=subprocess.PIPE, text=True).stdout.split()
    completions = [
        (("vellnorda", ""), {"demo", "print", "status", "unlock", "ports", "log", "z-report"}, {"--json"}),
        (("vellnorda", "--port", "3", "x"), {"x-report"}, {"z-report"}),
        (("vellnorda", "print", "--"), {"--confirm", "--empty", "--json", "--port", "--device"}, {"--version"}),
        (("vellnorda", "status", "--"), {"--json", "--emulator", "--log-dir"}, {"--confirm", "--empty"}),
        (("vellnorda", "log", "--"), {"--log-dir"}, {"--port", "--json"}),
        (("vellnorda", "--log-dir", scratch + "/fol"), {folder}, set()),
        (("vellnorda-gateway", "--"), {"--listen", "--register", "--discover", "--version", "--help"}, {"--json"}),
        (("vellnorda-gateway", "--st"), {"--state-dir"}, {"--listen"}),
        (("vellnorda-gateway", "--state-dir", scratch + "/fol"), {folder}, set()),
    ]
    for words, offered, not_offered in completions:
        got = set(complete(*words))
        expect(offered <= got and not (not_offered & got), "completion: " + " ".join(words), str(sorted(got)))
finally:
    shutil.rmtree(scratch, ignore_errors=True)

sys.exit(1 if failures else 0)
