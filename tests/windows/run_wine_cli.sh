#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# vellnorda.exe, the command-line host of the Windows zip, under Wine with the x86-64 DLL beside
# it: its version, its Windows help, the COM names, the register's status and the sample check
# printed on an emulated register the prefix sees as COM5.
# usage: run_wine_cli.sh EMULATOR WIN64_BUILD_DIR VERSION   (exit 77: not built)
set -euo pipefail
emulator=$1 build=$2 version=$3
dll=$build/driver/interface/win32/VellNorda02MK.dll
exe=$build/cli/vellnorda.exe
if [ ! -f "$dll" ] || [ ! -f "$exe" ]; then
  echo "$dll or $exe has not been built (./do build builds them when mingw-w64 is installed)"
  exit 77
fi
# shellcheck source=wine_prefix.sh
. "$(dirname "$0")/wine_prefix.sh"
new_prefix
start_register register 5
watch_for_kill
# The port also as Wine users declare one, so that Wine's mount manager names COM5 to
# QueryDosDevice (`ports`) as Windows does for every port; it reads the key when it starts.
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$(head -n1 "$work/register.out")" /f >/dev/null 2>&1
wineserver -k
wineserver -w
mkdir -p "$work/bin"
cp "$dll" "$exe" "$work/bin/"
cd "$work/bin"

status=0
check() {
  if [ "$1" = 0 ]; then echo "ok   $2"; else echo "FAIL $2"; status=1; fi
}
vellnorda() { timeout -k 5 120 wine vellnorda.exe "$@" 2>"$work/stderr" | tr -d '\r' >"$work/stdout"; }

vellnorda --version || true
check "$(grep -qx "vellnorda $version" "$work/stdout"; echo $?)" "--version: vellnorda $version"

# --help as it reads on Windows: COM ports, none of the Linux host's device paths or man page.
rc=0; vellnorda --help || rc=$?
check "$([ "$rc" = 0 ] && grep -q "COM<N>" "$work/stdout" && grep -q "^  status " "$work/stdout" &&
         ! grep -qE "VELLNORDA_PORTS|/dev/|man vellnorda|--device|--emulator" "$work/stdout"; echo $?)" \
  "--help: the Windows texts (COM ports; no /dev, \$VELLNORDA_PORTS, --device, --emulator or man page)"

# ports: the COM names of the prefix, the register's COM5 among them, nothing opened.
rc=0; vellnorda ports || rc=$?
cat "$work/stdout"
check "$([ "$rc" = 0 ] && grep -q "^COM5 → " "$work/stdout"; echo $?)" "ports: COM5 listed (exit $rc)"

# status from the 56 exports: the emulated register's factory number, its shift and drawer.
rc=0; vellnorda --port 5 status || rc=$?
cat "$work/stdout" "$work/stderr"
check "$([ "$rc" = 0 ] && grep -q "^Заводской номер: *123$" "$work/stdout" && grep -q "^Смена: *№" "$work/stdout" &&
         grep -q "^Наличных в кассе: *[0-9]*\.[0-9][0-9] руб\.$" "$work/stdout"; echo $?)" \
  "status: factory number, shift and drawer cash (exit $rc)"
rc=0; vellnorda --port 5 status --json || rc=$?
check "$([ "$rc" = 0 ] && python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(0 if d["factoryNumber"] == 123 and d["versionNumber"] > 0 and isinstance(d["shiftOpen"], bool) else 1)' "$work/stdout"; echo $?)" \
  "status --json: one JSON object"

rc=0; vellnorda --port 5 demo || rc=$?
cat "$work/stdout" "$work/stderr"
check "$rc" "demo on COM5 exits 0"
check "$(grep -q "Связь с ККМ установлена: COM5" "$work/stdout"; echo $?)" "demo: connected to COM5"
check "$(grep -q "Чек: 3 покупки" "$work/stdout"; echo $?)" "demo: the check of three purchases, in UTF-8"
check "$(grep -q "Хлеб ржаной" "$work/register.tape"; echo $?)" "the tape: the sample check printed"
check "$(ls VellNorda02MK_*.log >/dev/null 2>&1; echo $?)" "the driver's protocol in the current directory"
exit "$status"
