#!/usr/bin/env bash
# One entry point for every job: ./do setup | build | test | run | clang | bench | demo
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# Debian packages the project needs; installed only when missing.
PACKAGES=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev libtinyxml2-dev libboost-dev
          pkg-config locales python3 qt6-base-dev xvfb xauth)

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

cmd_setup() {
  local need sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  need=$(missing_packages "${PACKAGES[@]}")
  if [ -n "$need" ]; then
    log "installing: $need"
    $sudo apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $need
  fi
  # The locale tests run the driver the way a Russian host does (comma as decimal separator).
  if ! locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then
    log "generating the ru_RU.UTF-8 locale"
    localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 || $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 || true
  fi
}

cmd_build() {
  cmake --preset default >/dev/null
  cmake --build --preset default -j"$(nproc)"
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

cmd_run() {
  cmd_setup
  cmd_build
  log "main job: the driver against the built-in register"
  build/default/cli/vellnorda --emulator demo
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

cmd_bench() {
  cmd_setup
  cmd_build
  local b
  for b in build/default/bench/vellnorda_bench_*; do
    [ -x "$b" ] && "$b" "$@"
  done
}

case "${1:-}" in
  setup|build|test|run|clang|bench|demo) c=$1; shift; "cmd_$c" "$@" ;;
  *) echo "usage: ./do setup|build|test|run|clang|bench|demo" >&2; exit 2 ;;
esac
