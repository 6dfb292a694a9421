#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
"""The demonstration program under a real window manager (openbox) on a virtual 1280x800 X
screen: the main window opens centred, the tape window of the built-in register beside it
without overlapping it, both whole on the screen (geometry read from the X server); the
built-in register ends when the program is killed; the main window offers no maximise; closing
the window while the register does not answer ends the program without waiting for the line
(the time is printed, a hang guard of CLOSE_GUARD_S fails it). With --screenshot FILE it then
prints the sample check and saves the picture of both windows.

usage: window_manager_test.py DEMO [--screenshot FILE]"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

SCREEN_W, SCREEN_H = 1280, 800
MAIN_TITLE = 'Демонстрация режима "Торговый шлюз" для ККМ Норда-02МК'
TAPE_TITLE = "Лента эмулятора ККМ"
HANG_GUARD_S = 30
CLOSE_GUARD_S = 8  # the driver's own retries on a silent line take about 17 s


def wait_for(what, predicate, timeout=HANG_GUARD_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit(f"FAIL: timed out waiting for {what}")


def run(env, *args):
    # xprop prints the UTF-8 window titles as such only in a UTF-8 locale.
    return subprocess.run(args, env=dict(env, LC_ALL="C.UTF-8"), capture_output=True, text=True).stdout


def client_windows(env):
    """{title: window id} of the windows the window manager manages."""
    ids = re.findall(r"0x[0-9a-f]+", run(env, "xprop", "-root", "_NET_CLIENT_LIST").split("#")[-1])
    out = {}
    for wid in ids:
        m = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', run(env, "xprop", "-id", wid, "_NET_WM_NAME"))
        if m:
            out[m.group(1).replace('\\"', '"')] = wid
    return out


def frame_of(env, wid):
    """The window's frame on the screen (x, y, w, h), decorations included."""
    info = run(env, "xwininfo", "-id", wid)
    get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    x, y, w, h = get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", run(env, "xprop", "-id", wid, "_NET_FRAME_EXTENTS"))
    left, right, top, bottom = map(int, m.groups()) if m else (0, 0, 0, 0)
    return x - left, y - top, w + left + right, h + top + bottom


def emulator_of(env, pid):
    """(pid, tape file) of the built-in register the program started."""
    children = run(env, "pgrep", "-P", str(pid), "-f", "vellnorda-emulator").split()
    if not children:
        return None, None
    args = open(f"/proc/{children[0]}/cmdline").read().split("\0")
    return int(children[0]), args[args.index("--tape") + 1]


def title_buttons(env, wid):
    """The title bar buttons the window asks the window manager for (its Motif hints)."""
    m = re.search(r"= (0x[0-9a-f]+|\d+), (0x[0-9a-f]+|\d+), (0x[0-9a-f]+|\d+)",
                  run(env, "xprop", "-id", wid, "_MOTIF_WM_HINTS"))
    if not m or not int(m.group(1), 0) & 2:
        return {"minimise", "maximise"}  # no decoration hints: the window manager's own choice, all
    decorations = int(m.group(3), 0)
    if decorations & 1:
        return {"minimise", "maximise"}
    return {name for bit, name in ((0x20, "minimise"), (0x40, "maximise")) if decorations & bit}


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def on_screen(r):
    return r[0] >= 0 and r[1] >= 0 and r[0] + r[2] <= SCREEN_W and r[1] + r[3] <= SCREEN_H


def main():
    demo = sys.argv[1]
    screenshot = sys.argv[sys.argv.index("--screenshot") + 1] if "--screenshot" in sys.argv else None
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        # A display number of its own, away from the low numbers other programs pick.
        display, xvfb = None, None
        for candidate in range(300 + os.getpid() % 500, 900):
            if os.path.exists(f"/tmp/.X{candidate}-lock"):
                continue
            xvfb = subprocess.Popen(["Xvfb", f":{candidate}", "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
                                     "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
            probe = dict(os.environ, DISPLAY=f":{candidate}")
            try:
                wait_for("the X server", lambda: xvfb.poll() is not None or
                         subprocess.run(["xprop", "-root"], env=probe, capture_output=True).returncode == 0, 15)
            except SystemExit:
                xvfb.kill()
            if xvfb.poll() is None:
                display = str(candidate)
                break
            xvfb.wait()
        if display is None:
            raise SystemExit("FAIL: no X server")
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", HOME=tmp, XDG_RUNTIME_DIR=tmp)
        env.pop("WAYLAND_DISPLAY", None)
        wm_log = open(os.path.join(tmp, "openbox.log"), "w")
        wm = None
        demo_proc = None

        def window_manager_up():
            # The server can refuse the first clients for a moment after it announced itself.
            nonlocal wm
            if wm is None or wm.poll() is not None:
                wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=wm_log, stderr=subprocess.STDOUT)
                return False
            return "window id" in run(env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK")

        try:
            wait_for("the window manager", window_manager_up)
            subprocess.run(["xsetroot", "-solid", "#5a7290"], env=env)
            demo_proc = subprocess.Popen([demo, "--emulator"], env=env)
            windows = wait_for("both windows", lambda: (lambda w: w if MAIN_TITLE in w and TAPE_TITLE in w
                                                        else None)(client_windows(env)))
            # The program places the windows again once the window manager has framed them: the
            # last placement stands (the program's last one is 4 s after start).
            def placement_problems():
                main_frame = frame_of(env, windows[MAIN_TITLE])
                tape_frame = frame_of(env, windows[TAPE_TITLE])
                problems = []
                cx, cy = main_frame[0] + main_frame[2] / 2, main_frame[1] + main_frame[3] / 2
                if abs(cx - SCREEN_W / 2) > 2 or abs(cy - SCREEN_H / 2) > 2:
                    problems.append(f"main window not centred: centre ({cx}, {cy})")
                if overlap(main_frame, tape_frame):
                    problems.append("the tape window overlaps the main window")
                for name, r in (("main", main_frame), ("tape", tape_frame)):
                    if not on_screen(r):
                        problems.append(f"the {name} window is not whole on the {SCREEN_W}x{SCREEN_H} screen: {r}")
                print(f"main window frame {main_frame}, tape window frame {tape_frame}")
                return problems

            time.sleep(4.5)
            try:
                wait_for("the windows in place", lambda: not placement_problems(), 15)
            except SystemExit:
                failures.extend(placement_problems())

            # A dialog opens at the same place each time (it moved down by the title bar's height at
            # its second opening) and offers neither minimise nor maximise.
            main_id = windows[MAIN_TITLE]

            def click(wid, x, y):
                subprocess.run(["xdotool", "mousemove", "--window", str(int(wid, 16)), str(x), str(y), "click", "1"],
                               env=env, timeout=10)

            click(main_id, 60, 274)  # the tab "Управление внутренней базой"
            time.sleep(0.5)
            positions = []
            for opening in (1, 2):
                click(main_id, 222, 175)  # cbAddSale
                sale = wait_for("the purchase dialog", lambda: client_windows(env).get("Параметры покупки"))
                time.sleep(1.0)  # framed and placed
                frame = frame_of(env, sale)
                positions.append(frame)
                buttons = title_buttons(env, sale)
                if buttons & {"minimise", "maximise"}:
                    failures.append(f"the purchase dialog asks for the title buttons {sorted(buttons)}")
                info = run(env, "xwininfo", "-id", sale)
                cw = int(re.search(r"Width:\s+(\d+)", info).group(1))
                click(sale, cw // 2 + 50, 118)  # Отмена
                wait_for("the purchase dialog to close", lambda: "Параметры покупки" not in client_windows(env), 10)
            print(f"purchase dialog frames at the two openings: {positions}")
            if positions[0] != positions[1]:
                failures.append(f"the purchase dialog moved between its openings: {positions}")

            # The built-in register ends with the program, even when it is killed.
            children = run(env, "pgrep", "-P", str(demo_proc.pid), "-f", "vellnorda-emulator").split()
            if not children:
                failures.append("no built-in register process found")
            demo_proc.send_signal(signal.SIGKILL)
            demo_proc.wait()
            for pid in children:
                try:
                    wait_for(f"register process {pid} to end",
                             lambda: not os.path.exists(f"/proc/{pid}") or
                             open(f"/proc/{pid}/stat").read().split(") ")[1].startswith("Z"), 10)
                except SystemExit as e:
                    failures.append(str(e))
                    os.kill(int(pid), signal.SIGKILL)
            demo_proc = None

            # Closing while the register does not answer: the sample check has connected, then
            # the register stops (SIGSTOP: the line stays open, nothing answers).
            demo_proc = subprocess.Popen([demo, "--emulator", "--sample-check"], env=env)
            windows = wait_for("the main window", lambda: (lambda w: w if MAIN_TITLE in w else None)(client_windows(env)))
            actions = run(env, "xprop", "-id", windows[MAIN_TITLE], "_NET_WM_ALLOWED_ACTIONS")
            if "MAXIMIZE" in actions or "maximise" in title_buttons(env, windows[MAIN_TITLE]):
                failures.append(f"the main window offers maximise: {actions.strip()}")
            emulator, tape = wait_for("the built-in register", lambda: emulator_of(env, demo_proc.pid)[0] and
                                      emulator_of(env, demo_proc.pid))
            wait_for("the sample check on the tape", lambda: "ЧЕК" in open(tape, encoding="utf-8").read())
            time.sleep(0.5)  # the check's last exchanges
            os.kill(emulator, signal.SIGSTOP)
            try:
                subprocess.run(["xdotool", "windowactivate", "--sync", str(int(windows[MAIN_TITLE], 16))], env=env,
                               timeout=10)
                started = time.monotonic()
                subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], env=env, timeout=10)
                try:
                    demo_proc.wait(timeout=HANG_GUARD_S)
                except subprocess.TimeoutExpired:
                    pass
                took = time.monotonic() - started
                print(f"closing with a silent register took {took:.1f} s")
                if demo_proc.poll() is None:
                    failures.append("the program did not end after its window was closed")
                elif took >= CLOSE_GUARD_S:
                    failures.append(f"closing with a silent register took {took:.1f} s (hang guard {CLOSE_GUARD_S} s)")
            finally:
                os.kill(emulator, signal.SIGCONT)
                try:
                    os.kill(emulator, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            if demo_proc.poll() is None:
                demo_proc.kill()
            demo_proc.wait()
            demo_proc = None

            if screenshot:
                os.makedirs(os.path.dirname(os.path.abspath(screenshot)), exist_ok=True)
                shot = subprocess.run([demo, "--emulator", "--sample-check", "--screenshot", screenshot], env=env,
                                      timeout=HANG_GUARD_S * 2)
                if shot.returncode != 0 or not os.path.exists(screenshot):
                    failures.append("no screenshot saved")
        finally:
            if demo_proc:
                demo_proc.kill()
                demo_proc.wait()
            if wm:
                wm.terminate()
                wm.wait()
            xvfb.terminate()
            xvfb.wait()
    for f in failures:
        print("FAIL:", f)
    print("PASS" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
