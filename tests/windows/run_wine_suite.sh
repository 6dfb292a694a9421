#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# VellNorda02MK.dll of one Windows build tree (i686 or x86-64) under Wine, driven by that tree's
# wine_suite.exe against two emulated registers on pseudo-terminals that the fresh Wine prefix
# sees as COM5 and COM6. Wine runs the i686 programs with its 32-bit loader (wine32).
#   COM5: the emulated operator confirms every wait ([ИТОГ] 300 ms after the register waits)
#   COM6: nobody confirms; the test cancels the wait through the dialog's button
# usage: run_wine_suite.sh EMULATOR BUILD_DIR VERSION   (exit 77: the DLL was not built)
set -euo pipefail
emulator=$1 build=$2 version=$3
dll=$build/driver/interface/win32/VellNorda02MK.dll
exe=$build/tests/windows/wine_suite.exe
if [ ! -f "$dll" ] || [ ! -f "$exe" ]; then
  echo "$dll or $exe has not been built (./do build builds them when mingw-w64 is installed)"
  exit 77
fi

# shellcheck source=wine_prefix.sh
. "$(dirname "$0")/wine_prefix.sh"
new_prefix

start_register confirming 5 --auto-confirm 300
start_register silent 6
watch_for_kill

mkdir -p "$work/bin" "$work/logs"
cp "$dll" "$exe" "$work/bin/"
logs_windows="Z:$(printf '%s' "$work/logs/" | tr '/' '\\')"

status=0
SECONDS=0
(cd "$work/bin" && timeout -k 5 240 xvfb-run -a \
  sh -c 'wine "$@"; status=$?; wineserver -k; exit $status' sh wine_suite.exe VellNorda02MK.dll 5 6 "$logs_windows" "$version") || status=$?
echo "wine_suite.exe ran ${SECONDS} s"

# What the registers printed: the check, its duplicate, the Z report, the confirmed check.
tape=$(cat "$work/confirming.tape" 2>/dev/null || true)
check_tape() {
  if grep -q -- "$1" <<<"$tape"; then echo "ok   tape: $2"; else echo "FAIL tape: $2"; status=1; fi
}
check_tape "Хлеб ржаной" "the check of three purchases"
check_tape "ДУБЛИКАТ" "its duplicate"
check_tape "Z-ОТЧЕТ" "the Z report"
check_tape "Чай" "the check confirmed on the register"
if [ -s "$work/silent.tape" ] && grep -q "Кофе" "$work/silent.tape"; then
  echo "FAIL tape: the cancelled check was printed"; status=1
fi
exit "$status"
