# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The VellNorda developers
# bash completion for vellnorda-gateway: its options, files and directories for their values.
_vellnorda_gateway() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    --config | --token-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --state-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --register) COMPREPLY=($(compgen -W "shop1=/dev/ttyACM0" -- "$cur")); return ;;
    --listen) COMPREPLY=($(compgen -W "127.0.0.1:8417" -- "$cur")); return ;;
    --emulator | --retention-days | --wait | --watchdog | --cors-origin) return ;;
  esac
  COMPREPLY=($(compgen -W "--listen --state-dir --config --register --emulator --discover --token-file
    --cors-origin --retention-days --wait --watchdog --version --help" -- "$cur"))
}
complete -F _vellnorda_gateway vellnorda-gateway
