# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# bash completion for vellnorda: the commands, then the options the command takes, files for
# print, devices for --device, directories for --log-dir.
_vellnorda() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  local commands="demo print deposit withdraw x-report z-report status unlock ports log"
  local connect="--port --device --emulator --log-dir"
  case $prev in
    --port) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur")); return ;;
    --device) COMPREPLY=($(compgen -G "/dev/ttyUSB*" -G "/dev/ttyACM*" -- "$cur") $(compgen -f -- "$cur")); return ;;
    --log-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
  esac
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --port | --device | --log-dir) ((i++)) ;;
      -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done
  local options
  case $command in
    "") options="$connect --confirm --empty --json --version --help" ;;
    demo) options="$connect --confirm" ;;
    print) options="$connect --confirm --empty --json" ;;
    deposit | withdraw | x-report | z-report) options="$connect --json" ;;
    status) options="$connect --json" ;;
    unlock) options="$connect" ;;
    ports) options="--json" ;;
    log) options="--log-dir" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  elif [[ $command == print ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _vellnorda vellnorda
