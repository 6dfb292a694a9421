#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# The kit's import libraries for Microsoft's linker (VellNorda02MK.lib, x86 and x64): a freestanding
# program (msvc/link_test.c, and msvc/decorated.cpp with the decorated names as a 32-bit C++
# program declares them) compiled for the MSVC targets by clang and linked by lld-link, on x86
# with /safeseh as Visual Studio's 32-bit projects link, then run under Wine beside the DLL of
# its bitness: the loader binds every import, and the exit status counts the failed checks.
# usage: run_msvc_link.sh IMPORT_DIR WIN32_BUILD WIN64_BUILD   (exit 77: not built)
set -euo pipefail
imports=$1 win32=$2 win64=$3
here=$(cd "$(dirname "$0")" && pwd)
include=$here/../../include
for f in "$imports/x86/VellNorda02MK.lib" "$imports/x64/VellNorda02MK.lib" \
         "$win32/driver/interface/win32/VellNorda02MK.dll" "$win64/driver/interface/win32/VellNorda02MK.dll"; do
  [ -f "$f" ] || { echo "$f has not been built (./do build)"; exit 77; }
done
# shellcheck source=wine_prefix.sh
. "$here/wine_prefix.sh"
new_prefix
status=0
check() {
  if [ "$1" = 0 ]; then echo "ok   $2"; else echo "FAIL $2"; status=1; fi
}
for arch in x86 x64; do
  out=$work/$arch
  mkdir -p "$out"
  if [ "$arch" = x86 ]; then
    target=i686-pc-windows-msvc dll=$win32 safeseh=/safeseh objs=("$out/link_test.obj" "$out/decorated.obj")
    clang --target=$target -O2 -c "$here/msvc/decorated.cpp" -o "$out/decorated.obj"
  else
    target=x86_64-pc-windows-msvc dll=$win64 safeseh= objs=("$out/link_test.obj")
  fi
  clang --target=$target -O2 -I"$include" -c "$here/msvc/link_test.c" -o "$out/link_test.obj"
  rc=0
  lld-link $safeseh /nodefaultlib /entry:entry /subsystem:console /out:"$out/link_test.exe" "${objs[@]}" \
    "$imports/$arch/VellNorda02MK.lib" || rc=$?
  check "$rc" "$arch: lld-link $safeseh /nodefaultlib links the program with VellNorda02MK.lib"
  [ "$rc" = 0 ] || continue
  cp "$dll/driver/interface/win32/VellNorda02MK.dll" "$out/"
  rc=0
  (cd "$out" && timeout -k 5 120 wine link_test.exe) || rc=$?
  check "$rc" "$arch: the program runs against VellNorda02MK.dll, every import bound ($rc failed checks)"
done
exit "$status"
