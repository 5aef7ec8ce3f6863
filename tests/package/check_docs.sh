#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Checks of what K2N installs besides its programs; one check per call:
#   check_docs.sh desktop FILE             desktop-file-validate, no message at all
#   check_docs.sh metainfo FILE            appstreamcli validate --no-net
#   check_docs.sh manpage PAGE...          groff formats the pages without a warning, man
#                                          shows them within 80 columns, each has the
#                                          usual sections and a NAME line of its own
#   check_docs.sh options K2N_CONVERT PAGE COMPLETION
#                                          --help, the manual page and the completion
#                                          name the same options and exit statuses
#   check_docs.sh install BUILD            cmake --install into
#                                          /usr and /usr/local: zsh completion where
#                                          zsh reads it, compressed manual page, no
#                                          changelog of the Debian package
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
    names=()
    for page in "$@"; do
      warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
      [ -z "$warnings" ] || fail "$page: $warnings"
      # As man shows it on a terminal of 80 columns: no line passes the edge.
      width=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx | LC_ALL=C.UTF-8 wc -L)
      [ "$width" -le 80 ] || fail "$page is $width columns wide on a terminal of 80:"$'\n'"$(
        MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx | LC_ALL=C.UTF-8 awk 'length > 80')"
      for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
        grep -qxE "\.SH \"?$section\"?" "$page" || fail "$page has no section $section"
      done
      # whatis and apropos tell the pages apart by their NAME line's description.
      name=$(lexgrog "$page" | sed -E 's/^[^"]*"[^ ]+ - //; s/"$//')
      [ -n "$name" ] || fail "$page: lexgrog finds no NAME line"
      names+=("$name")
    done
    duplicated=$(printf '%s\n' "${names[@]}" | sort | uniq -d)
    [ -z "$duplicated" ] || fail "pages share the NAME line: $duplicated"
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
    # The exit statuses: every one --help gives is described in the manual;
    # the manual adds those after a signal (128 and up) where --help leaves
    # them out.
    statuses_help=$(sed -n '/^Exit status:/,/^$/p' <<<"$help" | grep -oE '^  [0-9]+' | tr -d ' ' | sort -n -u)
    statuses_manual=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page" | grep -A1 '^\.TP' | grep -oE '^\.B [0-9]+' | cut -d' ' -f2 | sort -n -u)
    below_128() { awk '$1 < 128'; }
    [ "$(below_128 <<<"$statuses_help")" = "$(printf '0\n1\n2')" ] || fail "--help gives the exit statuses: $statuses_help"
    [ "$(below_128 <<<"$statuses_manual")" = "$(printf '0\n1\n2')" ] || fail "the manual gives the exit statuses: $statuses_manual"
    for status in $statuses_help 130 143; do
      grep -qx "$status" <<<"$statuses_manual" || fail "the manual does not describe exit status $status"
    done
    ;;
  install)
    build=$1
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    for prefix in /usr /usr/local; do
      DESTDIR="$stage/root" cmake --install "$build" --prefix "$prefix" >/dev/null
    done
    files=$(cd "$stage/root" && find . -type f | sort)
    expect_file() { grep -qxF "./$1" <<<"$files" || fail "cmake --install put no $1 (it put: $files)"; }
    expect_file usr/share/zsh/vendor-completions/_k2n-convert     # Debian's zsh reads it only under /usr
    expect_file usr/local/share/zsh/site-functions/_k2n-convert   # and site-functions elsewhere
    expect_file usr/local/share/man/man1/k2n-convert.1.gz
    expect_file usr/local/bin/k2n-convert
    ! grep -qE 'vendor-completions' <<<"$(grep '^\./usr/local/' <<<"$files")" || fail "vendor-completions under /usr/local"
    ! grep -q 'changelog\.Debian\|lintian' <<<"$files" || fail "a plain install holds the Debian package's files: $files"
    zcat "$stage/root/usr/local/share/man/man1/k2n-convert.1.gz" | grep -q '^\.TH K2N-CONVERT 1' || fail "the compressed manual page"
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
