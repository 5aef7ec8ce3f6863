#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Checks of what K2N installs besides its programs; one check per call:
#   check_docs.sh desktop FILE             desktop-file-validate, no message at all
#   check_docs.sh metainfo FILE            appstreamcli validate --no-net
#   check_docs.sh manpage PAGE...          groff formats the pages without a warning
#   check_docs.sh options K2N_CONVERT PAGE COMPLETION
#                                          --help, the manual page and the completion
#                                          name the same options and exit statuses
#   check_docs.sh completion COMPLETION    bash completion offers options and the right files
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The long and short options in a text, one per line, sorted.
options_in() {
  grep -oE '(^|[ ,[("])--?[a-z][a-z-]*' | sed -E 's/^[ ,[("]//' | grep -vE '^--?$' | sort -u
}

what=$1
shift
case $what in
  desktop)
    out=$(desktop-file-validate "$1" 2>&1) || fail "$out"
    [ -z "$out" ] || fail "$out"
    ;;
  metainfo)
    appstreamcli validate --no-net "$1" || fail "appstreamcli validate"
    ;;
  manpage)
    for page in "$@"; do
      warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
      [ -z "$warnings" ] || fail "$page: $warnings"
    done
    ;;
  options)
    convert=$1 page=$2 completion=$3
    help=$("$convert" --help)
    # The manual's option list: roff writes "-" as "\-".
    manual=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed 's/\\-/-/g')
    from_help=$(sed -n '/^Options:/,/^$/p' <<<"$help" | options_in)
    from_manual=$(grep -E '^\.(B|BR) ' <<<"$manual" | sed -E 's/^\.(B|BR) //; s/"//g' | options_in)
    from_completion=$(grep -E '^ *local options=' "$completion" | options_in)
    [ -n "$from_help" ] || fail "no options found in --help"
    [ "$from_help" = "$from_manual" ] || fail "--help and the manual page differ:"$'\n'"$(diff <(echo "$from_help") <(echo "$from_manual"))"
    [ "$from_help" = "$from_completion" ] || fail "--help and the completion differ:"$'\n'"$(diff <(echo "$from_help") <(echo "$from_completion"))"
    # The exit statuses: the same numbers, each described in both.
    statuses_help=$(sed -n '/^Exit status:/,/^$/p' <<<"$help" | grep -oE '^  [0-9]+' | tr -d ' ' | sort -u)
    statuses_manual=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page" | grep -A1 '^\.TP' | grep -oE '^\.B [0-9]+' | cut -d' ' -f2 | sort -u)
    [ "$statuses_help" = "$(printf '0\n1\n2')" ] || fail "--help gives the exit statuses: $statuses_help"
    [ "$statuses_help" = "$statuses_manual" ] || fail "exit statuses differ: $statuses_help / $statuses_manual"
    ;;
  completion)
    completion=$1
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/src/sub"
    touch "$work/src/A.TPG" "$work/src/b.tmr" "$work/src/c.txt"
    cd "$work"
    # shellcheck disable=SC1090
    shopt -s extglob
    source "$completion"
    complete_line() { # WORD... : the completions of the last word
      COMP_WORDS=(k2n-convert "$@")
      COMP_CWORD=$#
      COMPREPLY=()
      _k2n_convert
      [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
    }
    check() { # EXPECTED WORD...
      local expected=$1
      shift
      local got
      got=$(complete_line "$@")
      [ "$got" = "$expected" ] || fail "k2n-convert $*<TAB>: expected '$expected', got '$got'"
    }
    check "--json " --j
    check "--keep-existing " -n --k
    check "" -- --k                          # no options after --
    check "src/A.TPG src/b.tmr src/sub " src/  # folders and preset and song files only
    check "src/sub " -m src/s
    ;;
  *)
    fail "unknown check $what"
    ;;
esac
