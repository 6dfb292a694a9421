#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# VellNordaDemo.exe under Wine (in a virtual desktop on the X server of xvfb-run) with
# VellNorda02MK.dll beside it, against an emulated register the prefix sees as COM5:
# demo_driver.exe works its windows (connect, three purchases, the check, two copies,
# CheckPrint02MK confirmed with the emulator's [ИТОГ], a deposit, an X report, each statistics
# button, a Z report with a wrong then the right password) and reads its boxes; the tape must
# show every document. Pictures of the windows land in SHOT_DIR as PNG.
# usage: run_wine_demo.sh EMULATOR BUILD_DIR SHOT_DIR   (exit 77: not built)
set -euo pipefail
emulator=$1 build=$2 shots=$3
dll=$build/driver/interface/win32/VellNorda02MK.dll
exe=$build/demo/VellNordaDemo.exe
drv=$build/tests/demo/win32/demo_driver.exe
for f in "$dll" "$exe" "$drv"; do
  if [ ! -f "$f" ]; then
    echo "$f has not been built (the win32 and win64 presets build it)"
    exit 77
  fi
done
# shellcheck source=../windows/wine_prefix.sh
. "$(dirname "$0")/../windows/wine_prefix.sh"
new_prefix
start_register register 5
watch_for_kill
register_pid=${emulator_pids[0]}
mkdir -p "$work/bin" "$work/shots" "$shots"
cp "$dll" "$exe" "$drv" "$work/bin/"
cd "$work/bin"

# [ИТОГ] on the register while the demo's wait dialog asks for it (the flag file says so); the
# register stopped (SIGSTOP: the line open, nothing answers) when the driver program asks.
flag=$work/press_itog
(while kill -0 $$ 2>/dev/null; do
   if [ -f "$flag" ]; then kill -USR1 "$register_pid" 2>/dev/null || true; fi
   if [ -f "$flag.stop" ]; then kill -STOP "$register_pid" 2>/dev/null || true; rm -f "$flag.stop"; fi
   sleep 0.2
 done) &
presser=$!

status=0
timeout -k 5 240 wine explorer /desktop=vellnorda,1280x800 demo_driver.exe VellNordaDemo.exe 5 \
  "$(winepath -w "$flag")" "$(winepath -w "$work/shots")" "$(winepath -w "$work/register.tape")" | tr -d '\r' ||
  status=1
kill "$presser" 2>/dev/null || true
kill -CONT "$register_pid" 2>/dev/null || true

check() {
  if [ "$1" = 0 ]; then echo "ok   $2"; else echo "FAIL $2"; status=1; fi
}
tape=$work/register.tape
checks=$(grep -c "ЧЕК ПРОДАЖА" "$tape" || true)
check "$([ "$checks" -ge 3 ]; echo $?)" "the tape: three checks ($checks)"
check "$([ "$(grep -c "ДУБЛИКАТ" "$tape" || true)" -ge 2 ]; echo $?)" "the tape: two copies"
for document in "Хлеб ржаной" "ВНЕСЕНИЕ" "X-ОТЧЕТ" "Z-ОТЧЕТ"; do
  check "$(grep -q "$document" "$tape"; echo $?)" "the tape: $document"
done
for bmp in "$work"/shots/*.bmp; do
  [ -f "$bmp" ] && convert "$bmp" "$shots/$(basename "${bmp%.bmp}").png"
done
cp "$tape" "$shots/tape.txt"
exit "$status"
