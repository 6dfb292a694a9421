#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# The Delphi-mode Pascal host (pascal_host.exe, built by Free Pascal for Windows) under Wine with
# the VellNorda02MK.dll of the same bitness, against an emulated register the prefix sees as COM5
# whose operator confirms every wait.
# usage: run_wine_pascal.sh EMULATOR BUILD_DIR PASCAL_HOST_EXE   (exit 77: not built)
set -euo pipefail
emulator=$1 build=$2 exe=$3
dll=$build/driver/interface/win32/VellNorda02MK.dll
if [ ! -f "$dll" ] || [ ! -f "$exe" ]; then
  echo "$dll or $exe has not been built (./do setup builds Free Pascal for Windows, ./do build the DLLs)"
  exit 77
fi
# shellcheck source=wine_prefix.sh
. "$(dirname "$0")/wine_prefix.sh"
new_prefix
start_register register 5 --auto-confirm 300
watch_for_kill
mkdir -p "$work/bin"
cp "$dll" "$exe" "$work/bin/"
status=0
(cd "$work/bin" && timeout -k 5 240 xvfb-run -a \
  sh -c 'wine "$@"; status=$?; wineserver -k; exit $status' sh "$(basename "$exe")" 5) || status=$?
if grep -q "Хлеб" "$work/register.tape" && grep -q "Z-ОТЧЕТ" "$work/register.tape"; then
  echo "FAIL tape: a Z report printed despite the wrong password"; status=1
elif grep -q "Хлеб" "$work/register.tape"; then
  echo "ok   tape: the check printed, no Z report"
else
  echo "FAIL tape: the check is not on the tape"; status=1
fi
exit "$status"
