#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# One entry point for every job: ./do setup | build | test | check | lint | run | clang | tsan | fuzz [SECONDS] | bench | demo | package
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# Debian packages the project needs; installed only when missing.
# The main job (./do run: the library, the emulator and the command-line host) needs only these:
RUN_PACKAGES=(cmake ninja-build g++ python3 libtinyxml2-dev pkg-config)
# Everything else: tests, the demo (and its window-manager test), the register service, the bindings'
# tests, the packages and their checks.
PACKAGES=("${RUN_PACKAGES[@]}" clang clang-tidy libgtest-dev libgmock-dev libbenchmark-dev
          locales qt6-base-dev fonts-liberation xvfb xauth openbox x11-utils x11-xserver-utils fp-compiler dpkg-dev
          python3-build python3-setuptools python3-wheel lintian systemd man-db
          libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev
          prometheus chromium chromium-driver python3-selenium reuse)
# The Windows DLLs: mingw-w64 cross compilers; their tests run under Wine, the i686 DLL under its
# 32-bit loader (wine32 of the i386 architecture, added by setup), with the virtual X display above.
# Free Pascal's sources build the Pascal cross compiler and Windows RTLs of the Delphi-mode host;
# Mono checks the C# declarations of the kit; llvm-dlltool and lld-link make and check the import
# libraries for Microsoft's linker.
WINDOWS_PACKAGES=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386 fpc-source fp-utils make
                  mono-mcs mono-runtime libmono-i18n-other4.0-cil llvm lld clang)
# Sources fetched for the Windows build: outside build/, so removing build/ keeps them; git-ignored.
THIRD_PARTY=third_party

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# install_packages [--no-recommends] PACKAGE...: the missing ones, with apt-get. The package lists
# are refreshed first only when there are none; an install that fails on old lists refreshes them
# and tries again. dpkg skips its fsync per file (--force-unsafe-io): a header package of
# thousands of files unpacks in seconds instead of minutes.
install_packages() {
  local need sudo="" opts=(-y -q -o Dpkg::Options::=--force-unsafe-io)
  [ "$(id -u)" = 0 ] || sudo=sudo
  if [ "${1:-}" = --no-recommends ]; then opts+=(--no-install-recommends); shift; fi
  need=$(missing_packages "$@")
  [ -n "$need" ] || return 0
  log "installing: $(echo $need)"
  export DEBIAN_FRONTEND=noninteractive
  if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then $sudo apt-get update -q; fi
  # shellcheck disable=SC2086
  $sudo apt-get install "${opts[@]}" $need || { $sudo apt-get update -q && $sudo apt-get install "${opts[@]}" $need; }
}

cmd_setup() {
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  # With their recommended packages: Wine's X11 libraries and fonts, the Qt platform plugins,
  # as on the machines the tests were made on.
  add_i386_architecture
  install_packages "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
  # The locale tests run the driver the way a Russian host does (comma as decimal separator).
  if ! locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then
    log "generating the ru_RU.UTF-8 locale"
    localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 || $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 || true
  fi
  fetch_tinyxml2_source
  build_pascal_cross
}

# wine32 is a package of the i386 architecture; dpkg learns it once, then the lists are refreshed.
add_i386_architecture() {
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  log "adding the i386 architecture (wine32 runs the 32-bit Windows programs)"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
}

# Free Pascal for Windows from Debian's fpc-source: the i386-win32 cross compiler and the win32 and
# win64 RTLs (the native ppcx64 targets win64 itself), built into third_party/fpc-cross:
#   bin/ppcross386, units/i386-win32/, units/x86_64-win64/
# The package lacks the compiler's message files, the makefiles and the CPU makefile fragments:
# they are made here from what it and the installed compiler have.
build_pascal_cross() {
  local dest=$ROOT/$THIRD_PARTY/fpc-cross version src
  command -v fpc >/dev/null && command -v fpcmake >/dev/null || return 0
  version=$(fpc -iV)
  src=/usr/share/fpcsrc/$version
  [ -d "$src/compiler" ] || return 0
  if [ -x "$dest/bin/ppcross386" ] && [ -f "$dest/units/i386-win32/sysutils.ppu" ] &&
     [ -f "$dest/units/x86_64-win64/sysutils.ppu" ]; then
    return 0
  fi
  log "building the Free Pascal i386-win32 cross compiler and the win32/win64 RTLs into $THIRD_PARTY/fpc-cross"
  SECONDS=0
  local work=$dest/src
  rm -rf "$dest" && mkdir -p "$dest/bin" "$dest/units"
  cp -r "$src" "$work"
  (
    set -e
    cd "$work/compiler"
    mkdir -p msg units386
    cp "/usr/lib/$(uname -m)-linux-gnu/fpc/$version/msg/errore.msg" msg/
    fpc -v0 -FEutils utils/msg2inc.pp >/dev/null
    utils/msg2inc msg/errore.msg msg msg >/dev/null
    fpc -v0 -di386 -Fui386 -Fusystems -Fux86 -Fii386 -Fix86 -Fi. -FUunits386 -FE. -oppcross386 pp.pas >/dev/null
    cp ppcross386 "$dest/bin/"
    cd "$work/rtl"
    printf 'CPU_UNITS=cpu mmx\nCPU_UNITS_DEFINED=1\n' >i386/makefile.cpu
    printf 'CPU_UNITS=cpu\nCPU_UNITS_DEFINED=1\n' >x86_64/makefile.cpu
    fpcmake -Tall -r Makefile.fpc >/dev/null
    make -s -C win32 all CPU_TARGET=i386 OS_TARGET=win32 FPC="$dest/bin/ppcross386" FPCMAKE=/usr/bin/fpcmake \
      OPT=-v0 >/dev/null
    make -s -C win64 all CPU_TARGET=x86_64 OS_TARGET=win64 FPC="$(command -v ppcx64)" FPCMAKE=/usr/bin/fpcmake \
      OPT=-v0 >/dev/null
  ) || { echo "the Free Pascal cross build failed (in $work)" >&2; return 1; }
  cp -r "$work/rtl/units/i386-win32" "$work/rtl/units/x86_64-win64" "$dest/units/"
  rm -rf "$work"
  log "Free Pascal for Windows built in ${SECONDS} s"
}

# Debian ships no mingw build of tinyxml2: the Windows build compiles Debian's source package.
# apt-get source needs deb-src entries; a private apt state keeps the system's lists untouched.
fetch_tinyxml2_source() {
  local dest=$THIRD_PARTY/tinyxml2 apt_dir=$ROOT/$THIRD_PARTY/apt
  [ -f "$dest/tinyxml2.cpp" ] && return 0
  log "fetching Debian's tinyxml2 source package into $THIRD_PARTY"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/download"
  deb_src_lines > "$apt_dir/sources.list"
  [ -s "$apt_dir/sources.list" ] || { echo "no Debian deb entry found in /etc/apt" >&2; return 1; }
  local opts=(-q -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=-
              -o "Dir::State::Lists=$apt_dir/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
              -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update >/dev/null
  (cd "$apt_dir/download" && rm -f ./*.tar.* ./*.dsc && apt-get "${opts[@]}" source --download-only tinyxml2 >/dev/null)
  local orig
  orig=$(ls "$apt_dir"/download/tinyxml2_*.orig.tar.* | head -n1)
  rm -rf "$dest" "$THIRD_PARTY/tinyxml2-src" && mkdir -p "$THIRD_PARTY/tinyxml2-src"
  tar -xf "$orig" -C "$THIRD_PARTY/tinyxml2-src"
  mv "$THIRD_PARTY"/tinyxml2-src/tinyxml2-* "$dest" && rmdir "$THIRD_PARTY/tinyxml2-src"
  [ -f "$dest/tinyxml2.cpp" ]
}

# deb-src twins of the system's Debian entries (one-line and deb822 formats), main suite only.
deb_src_lines() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && awk '$1 == "deb" && $0 !~ /security/ { $1 = "deb-src"; print }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && awk '
      function flush() { if (uris != "" && types ~ /deb/ && uris !~ /security/)
                           printf "deb-src%s %s %s %s\n", signed, uris, suite, comps
                         types = uris = suite = comps = signed = "" }
      /^[[:space:]]*$/ { flush(); next }
      $1 == "Types:" { types = $0 }
      $1 == "URIs:" { uris = $2 }
      $1 == "Suites:" { suite = $2 }
      $1 == "Components:" { comps = substr($0, index($0, $2)) }
      $1 == "Signed-By:" { signed = " [signed-by=" $2 "]" }
      END { flush() }' "$f"
  done
}

have_cross_compilers() {
  command -v i686-w64-mingw32-g++ >/dev/null && command -v x86_64-w64-mingw32-g++ >/dev/null
}

cmd_build() {
  cmake --preset default >/dev/null
  cmake --build --preset default -j"$(nproc)"
  if have_cross_compilers; then
    log "VellNorda02MK.dll (mingw-w64 i686 and x86-64)"
    fetch_tinyxml2_source
    local preset
    for preset in win32 win64; do
      cmake --preset "$preset" >/dev/null
      cmake --build --preset "$preset" -j"$(nproc)"
    done
  fi
}

cmd_test() {
  cmd_setup
  cmd_build
  log "tests (g++)"
  ctest --test-dir build/default -j"$(nproc)" --output-on-failure "$@"
}

cmd_clang() {
  cmd_setup
  cmake --preset clang >/dev/null
  cmake --build --preset clang -j"$(nproc)"
  log "tests (clang, AddressSanitizer + UndefinedBehaviorSanitizer)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/clang -j"$(nproc)" --output-on-failure -L sanitize "$@"
}

cmd_tsan() {
  cmd_setup
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j"$(nproc)"
  log "thread tests (clang, ThreadSanitizer)"
  ctest --preset tsan "$@"
}

cmd_fuzz() {
  # Each libFuzzer target for SECONDS (default 60), starting from the committed corpus; new
  # inputs go to build/fuzz/corpus, crashes to build/fuzz/artifacts (commit them under
  # fuzz/corpus/<target>/ once fixed: the replay test runs them in ./do test).
  local seconds=${1:-60} t
  cmd_setup
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$(nproc)"
  for t in exchange device_identity shift_state check_state sales_buffer; do
    log "fuzz $t for ${seconds}s"
    mkdir -p "build/fuzz/corpus/$t" "build/fuzz/artifacts/$t"
    build/fuzz/fuzz/vellnorda_fuzz_$t -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/artifacts/$t/" "build/fuzz/corpus/$t" "fuzz/corpus/$t"
  done
}

# The main job alone: only its packages (no recommended ones), only its targets, in build/run.
cmd_run() {
  install_packages --no-recommends "${RUN_PACKAGES[@]}"
  cmake --preset run >/dev/null
  cmake --build --preset run -j"$(nproc)" --target vellnorda vellnorda-emulator
  log "main job: the driver against the built-in register"
  build/run/cli/vellnorda --emulator demo
}

# The developer's quick loop: no apt, no Windows presets; the default preset's unit and component
# tests (everything but the packages, the Windows DLL under Wine, the demo's windows and the soak).
cmd_check() {
  cmake --preset default >/dev/null
  cmake --build --preset default -j"$(nproc)"
  ctest --preset check -j"$(nproc)" "$@"
}

# clang-tidy with the checks of .clang-tidy over the driver, the emulator and the CLI, compiled as
# the default preset compiles them (its compile_commands.json).
cmd_lint() {
  install_packages clang-tidy reuse
  # Every file says its licence (an SPDX line, or .reuse/dep5 for files that cannot carry one).
  reuse lint --quiet || { reuse lint | tail -n 20; return 1; }
  cmake --preset default >/dev/null
  local db=build/default/compile_commands.json
  /usr/bin/python3 - "$db" <<'PY' | xargs -0 -r -n 4 -P "$(nproc)" clang-tidy -p build/default --quiet
import json, os, sys
root = os.getcwd() + "/"
files = {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in json.load(open(sys.argv[1]))}
for f in sorted(files):
    if f.startswith(root) and f[len(root):].split("/")[0] in ("driver", "emulator", "cli"):
        sys.stdout.write(f + "\0")
PY
  # The service's OpenAPI description against Redocly's recommended rules (from the npm registry).
  if ! command -v npx >/dev/null; then
    log "npx not found: the OpenAPI lint is skipped (Debian: apt-get install npm)"
  elif ! timeout 20 npm ping >/dev/null 2>&1; then
    log "the npm registry does not answer: the OpenAPI lint is skipped"
  else
    npx --yes @redocly/cli@2.83.0 lint --format=stylish docs/gateway.openapi.yaml
  fi
}

cmd_demo() {
  cmd_setup
  cmd_build
  local demo=build/default/demo/VellNordaDemo
  [ -x "$demo" ] || { echo "VellNordaDemo was not built (Qt 6 Widgets missing?)" >&2; exit 1; }
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    log "demonstration program against the built-in register"
    "$demo" --emulator "$@"
  else
    log "no display: the demonstration program under xvfb, screenshot in build/default/demo/VellNordaDemo.png"
    xvfb-run -a -s '-screen 0 1024x600x24' "$demo" --emulator --screenshot "$ROOT/build/default/demo/VellNordaDemo.png" "$@"
  fi
}

# Every benchmark, then bench/RESULTS.md written from what they printed (bench/write_results.py),
# so the figures there are always one run's. Arguments go to every benchmark program.
cmd_bench() {
  cmd_setup
  cmake --preset default >/dev/null
  cmake --build --preset default -j"$(nproc)"
  local out=build/default/bench/results b name
  rm -rf "$out" && mkdir -p "$out"
  git rev-parse HEAD > "$out/commit" 2>/dev/null || true
  git status --porcelain --untracked-files=no > "$out/changes" 2>/dev/null || true
  cat /proc/loadavg > "$out/loadavg.start"
  for b in build/default/bench/vellnorda_bench_*; do
    [ -x "$b" ] || continue
    name=$(basename "$b")
    log "$name"
    "$b" "$@" | tee "$out/$name.md"
  done
  cat /proc/loadavg > "$out/loadavg.end"
  /usr/bin/python3 bench/write_results.py "$out" "$*"
  log "bench/RESULTS.md written"
}

# The Debian packages (cmake/install.cmake), the Python wheel, and the Windows zip when the Windows
# DLLs have been built.
cmd_package() {
  cmd_setup
  cmd_build
  local out=build/default/package
  mkdir -p "$out"
  cpack --config build/default/CPackConfig.cmake -B "$out"
  if find build/win32 build/win64 -name VellNorda02MK.dll 2>/dev/null | grep -q . &&
     cmake --build --preset default --target help | grep -q '^windows_zip:'; then
    cmake --build --preset default --target windows_zip
    mv build/default/VellNorda02MK-*-windows.zip "$out"/
  else
    log "no Windows zip: build the presets win32 and win64 first (mingw-w64)"
  fi
  log "the Python wheel"
  /usr/bin/python3 -m build --no-isolation --wheel --outdir "$out" bindings/python >/dev/null
  rm -rf bindings/python/build bindings/python/*.egg-info
  log "packages:"
  ls -l "$out"
}

case "${1:-}" in
  setup|build|test|check|lint|run|clang|tsan|fuzz|bench|demo|package) c=$1; shift; "cmd_$c" "$@" ;;
  *) echo "usage: ./do setup|build|test|check|lint|run|clang|tsan|fuzz [SECONDS]|bench|demo|package" >&2; exit 2 ;;
esac
