#!/usr/bin/env bash
# The x86-64 VellNorda02MK.dll under Wine, driven by wine_suite.exe against two emulated
# registers on pseudo-terminals that the fresh Wine prefix sees as COM5 and COM6.
#   COM5: the emulated operator confirms every wait ([ИТОГ] 300 ms after the register waits)
#   COM6: nobody confirms; the test cancels the wait through the dialog's button
# usage: run_wine_suite.sh EMULATOR WIN64_BUILD_DIR VERSION   (exit 77: the DLL was not built)
set -euo pipefail
emulator=$1 build=$2 version=$3
dll=$build/driver/interface/win32/VellNorda02MK.dll
exe=$build/tests/windows/wine_suite.exe
if [ ! -f "$dll" ] || [ ! -f "$exe" ]; then
  echo "$dll or $exe has not been built (./do build builds them when mingw-w64 is installed)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vellnorda-wine.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$work
emulator_pids=() watcher=
cleanup() {
  local pid
  [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true
  for pid in "${emulator_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# One register on a pseudo-terminal that COM<port> of the prefix names.
start_register() {
  local name=$1 port=$2; shift 2
  "$emulator" --tape "$work/$name.tape" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  emulator_pids+=($!)
  local i
  for i in $(seq 1 200); do
    if [ -s "$work/$name.out" ]; then
      ln -sf "$(head -n1 "$work/$name.out")" "$WINEPREFIX/dosdevices/com$port"
      return 0
    fi
    sleep 0.05
  done
  echo "the emulator $name did not start:" >&2
  cat "$work/$name.err" >&2
  return 1
}

SECONDS=0
wine wineboot --init >/dev/null 2>&1
wineserver -w
echo "Wine prefix created in ${SECONDS} s"

start_register confirming 5 --auto-confirm 300
start_register silent 6
# Should this script be killed outright, the registers and the Wine server go with it.
(while kill -0 $$ 2>/dev/null; do sleep 1; done; watcher=; cleanup) &
watcher=$!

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
