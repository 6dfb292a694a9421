# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# Sourced by the Wine tests: a fresh Wine prefix in a scratch directory, emulated registers on
# pseudo-terminals that the prefix sees as COM ports, and the clean-up of both on exit.
#   new_prefix                      sets $work and the Wine variables, creates the prefix
#   start_register NAME PORT [OPTION...]   the emulator, its tape in $work/NAME.tape, as COM<PORT>
#   watch_for_kill                  once the registers run
emulator_pids=() watcher=
cleanup() {
  local pid
  [ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true
  for pid in "${emulator_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}

new_prefix() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/vellnorda-wine.XXXXXX")
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$work
  trap cleanup EXIT
  trap 'exit 1' INT TERM
  SECONDS=0
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
  echo "Wine prefix created in ${SECONDS} s"
}

# After the registers have started: should the test be killed outright, they and the Wine server
# go with it.
watch_for_kill() {
  (while kill -0 $$ 2>/dev/null; do sleep 1; done; watcher=; cleanup) &
  watcher=$!
}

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
