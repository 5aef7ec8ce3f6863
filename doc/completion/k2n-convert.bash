# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# bash completion for k2n-convert: options, then folders and preset and song
# files for SOURCE and DEST (the -X pattern needs extglob, which
# bash-completion turns on).
_k2n_convert() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local options="--media --dry-run --keep-existing --verify --check --quiet --json --help --version -m -n -q -h -V"
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && break
  done
  if [[ $cur == -* && $i -eq $COMP_CWORD ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.@([tT][pP][gG]|[tT][mM][rR])' -- "$cur")
}
complete -F _k2n_convert k2n-convert
