#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Tests k2n-convert.exe under wine, against the Linux build:
#   scripts/test-windows.sh
# Builds the .exe, its installer and zip (scripts/build-windows.sh, into
# build/windows-dist) and a Linux build (build/windows-ref) of k2n-convert
# and the file generators; then, in a throw-away wine prefix under a
# temporary folder, with no display:
#   - the Windows file system's own checks (tests/windows);
#   - a table of runs made by both programs on the generated files: the
#     converted files byte for byte, the exit status, and standard output
#     and error (line ends and path separators aside) must be the same;
#   - what only Windows does: drive letters for --media, names Windows
#     refuses, Ctrl-C in the middle of a run, a leftover hidden file;
#   - the installer installing and uninstalling silently.
# Prints each case as it passes; fails at the first that does not.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
started=$SECONDS

scripts/install-deps.sh --check windows
scripts/build-windows.sh build/windows-dist >/dev/null
cmake --build build/windows --target k2n_windows_file_system_test -j "${K2N_JOBS:-2}" >/dev/null
checks=$repo/build/windows/tests/windows/k2n_windows_file_system_test.exe
version=$(sed -n 's/^project(K2N VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
exe=$repo/build/windows-dist/k2n-convert.exe
setup=$repo/build/windows-dist/k2n-convert-$version-setup.exe

ref=build/windows-ref
cmake -S . -B "$ref" -DCMAKE_BUILD_TYPE=Release -DK2N_BUILD_WINDOW=OFF -DK2N_BUILD_TESTS=OFF \
  -DK2N_BUILD_BENCH=ON >/dev/null
cmake --build "$ref" --target k2n-convert k2n-samples k2n_bench_files -j "${K2N_JOBS:-2}" >/dev/null
linux=$repo/$ref/cli/k2n-convert

# Debian puts wine64 beside its libraries.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# One wine server for every run (it stays until killed), and the prefix
# made once.
mkdir "$WINEPREFIX"
"$wineserver" -p
"$wine" wineboot -i >/dev/null 2>&1

# The file system's own checks.
"$wine" "$checks" | tr -d '\r' | sed 's/^/    /' || fail "the Windows file system's checks"
echo "ok  the Windows file system's checks"

# ---------------------------------------------------------------------------
# The files

work=$tmp/work
mkdir -p "$work/src"
cd "$work"
"$repo/$ref/tests/support/k2n-samples" src/samples >/dev/null
"$repo/$ref/bench/k2n_bench_files" folder src/many 400 >/dev/null
"$repo/$ref/bench/k2n_bench_files" collide src/collide 60 >/dev/null
# Enough files for their report to fill a pipe.
"$repo/$ref/bench/k2n_bench_files" small src/small 2000 1 >/dev/null
mkdir src/big
"$repo/$ref/bench/k2n_bench_files" song src/big/BIG.TMR 24 >/dev/null
# Names with letters beyond ASCII, spaces and punctuation.
mkdir src/odd
cp src/samples/ORGAN1.TPG "src/odd/Orgel für Grüße.tpg"
cp src/samples/SONG1.TMR "src/odd/日本の歌.TMR"
cp src/samples/ORGAN2.TPG "src/odd/a;b,c (1) [x].tpg"
cp src/samples/SONG2.TMR "src/odd/ÉTÉ.tmr"
# A file that is not what its name says.
mkdir src/broken
cp src/samples/ORGAN1.TPG src/broken/GOOD.TPG
head -c 100 src/samples/SONG1.TMR >src/broken/CUT.TMR
printf 'not a preset' >src/broken/TEXT.TPG
# A destination name that is also a source's: the source stays as it is.
mkdir src/like
cp src/samples/ORGAN1.TPG src/like/x.y.tpg
cp src/samples/ORGAN2.TPG src/like/N.N.tpg
chmod -R a-w src

# ---------------------------------------------------------------------------
# Runs

# run PROGRAM OUT ARGS...: runs in $work with @DEST@ in ARGS standing for
# OUT; leaves OUT.status, OUT.stdout and OUT.stderr, the last two with
# Linux's line ends and separators and OUT's name replaced by DEST.
run() {
  local program=$1 out=$2
  shift 2
  local args=()
  for arg in "$@"; do args+=("${arg//@DEST@/$out}"); done
  local status=0
  if [ "$program" = windows ]; then
    "$wine" "$exe" "${args[@]}" >"$out.stdout.raw" 2>"$out.stderr.raw" || status=$?
  else
    "$linux" "${args[@]}" >"$out.stdout.raw" 2>"$out.stderr.raw" || status=$?
  fi
  echo "$status" >"$out.status"
  for stream in stdout stderr; do
    # A separator, also one escaped in JSON, is a slash.
    tr -d '\r' <"$out.$stream.raw" | sed -e 's|\\\\|/|g' -e 's|\\|/|g' -e "s|$out|DEST|g" >"$out.$stream"
  done
}

# same NAME PREPARE ARGS...: both programs, each into a DEST of its own
# that PREPARE (a function, or "-") makes ready, must do the same.
same() {
  local name=$1 prepare=$2 l=linux-dest w=windows-dest
  shift 2
  rm -rf $l $w $l.* $w.*
  if [ "$prepare" != - ]; then
    "$prepare" $l
    "$prepare" $w
  fi
  run linux $l "$@"
  run windows $w "$@"
  cmp -s $l.status $w.status || fail "$name: exit status $(cat $l.status) on Linux, $(cat $w.status) on Windows"
  for stream in stdout stderr; do
    diff -u $l.$stream $w.$stream >diff.txt || fail "$name: $stream differs (- Linux, + Windows):
$(head -40 diff.txt)"
  done
  if [ -e $l ] || [ -e $w ]; then
    diff -r $l $w >diff.txt || fail "$name: the converted files differ:
$(head -20 diff.txt)"
  fi
  echo "ok  $name (exit $(cat $l.status))"
}

# A read-only file at a destination name: left as it is.
read_only_dest() {
  mkdir -p "$1"
  printf 'keep me' >"$1/NRGAN1.NPG"
  chmod a-w "$1/NRGAN1.NPG"
}

# An earlier conversion at a destination name: replaced.
earlier_conversion() {
  mkdir -p "$1"
  "$linux" -q src/samples/ORGAN2.TPG "$1" >/dev/null
  mv "$1/NRGAN2.NPG" "$1/NRGAN1.NPG"
}

# The samples converted already.
converted() {
  "$linux" -q src/samples "$1" >/dev/null
}

same "a folder of samples" - src/samples @DEST@
same "400 presets and songs" - src/many @DEST@
same "names that collide in pairs" - src/collide @DEST@
same "a song of 24 MiB" - src/big @DEST@
same "files and folders in argument order" - src/samples/SONG2.TMR src/samples/ORGAN1.TPG src/odd @DEST@
same "names beyond ASCII, with spaces and punctuation" - src/odd @DEST@
same "files that fail among others" - src/broken @DEST@
same "a destination named like a source" - src/like @DEST@
same "a DEST named like a file" - src/samples @DEST@/NEW.NMR
same "a read-only destination file" read_only_dest src/samples @DEST@
same "an earlier conversion is replaced" earlier_conversion src/samples @DEST@
same "kept where they exist" earlier_conversion --keep-existing src/samples @DEST@
same "read back from the medium" - --verify src/many @DEST@
same "checked against their sources" converted --check src/samples @DEST@
same "checked, with files missing" - --check src/samples @DEST@
converted_beyond_ascii() {
  "$linux" -q src/odd "$1/Grüße" >/dev/null
}
same "checked, in a folder named beyond ASCII" converted_beyond_ascii --check src/odd @DEST@/Grüße
same "into a new folder named beyond ASCII" - src/odd @DEST@/日本/Grüße
same "dry run" - --dry-run src/many @DEST@
same "JSON" - --json src/odd @DEST@
same "quiet" - --quiet src/broken @DEST@
same "a missing SOURCE" - src/missing @DEST@
same "an unknown option" - --bogus src/samples @DEST@
same "no arguments" -
same "help" - --help
same "version" - --version

# ---------------------------------------------------------------------------
# What only Windows does

# --media with drive letters: E: and F: are folders of the work folder.
rm -rf media-e media-f L
mkdir -p media-e/Tavorn media-f
cp src/samples/*.TPG src/samples/*.TMR media-e/Tavorn/
ln -s "$work/media-e" "$WINEPREFIX/dosdevices/e:"
ln -s "$work/media-f" "$WINEPREFIX/dosdevices/f:"
status=0
"$wine" "$exe" --media E: F: >media.out 2>&1 || status=$?
[ "$status" = 0 ] || fail "--media E: F: exits with $status: $(cat media.out)"
"$linux" -q media-e/Tavorn L >/dev/null
diff -r L media-f/Tavorn >/dev/null || fail "--media E: F: did not write F:\\Tavorn as Linux writes it"
echo "ok  --media with drive letters"

# Names Windows refuses fail alone: XUL.TPG is read, but NUL.NPG, the name
# it converts to, is a device's.
rm -rf refused W
mkdir refused
cp src/samples/ORGAN1.TPG refused/XUL.TPG
cp src/samples/ORGAN2.TPG refused/
status=0
"$wine" "$exe" refused W >refused.out 2>&1 || status=$?
[ "$status" = 1 ] || fail "a name Windows refuses: exit $status, not 1: $(cat refused.out)"
grep -q "NUL.NPG" refused.out || fail "a name Windows refuses is not reported: $(cat refused.out)"
[ -f W/NRGAN2.NPG ] && [ ! -e W/NUL.NPG ] || fail "a name Windows refuses: $(ls -A W)"
[ -z "$(find W -name '.k2n-*')" ] || fail "a name Windows refuses left a hidden file"
echo "ok  a name Windows refuses fails alone"

# A hidden file a run ended by force left behind goes with the next run.
rm -rf W
mkdir W
printf 'half' >W/.k2n-0123456789abcdef.tmp
"$wine" "$exe" -q src/samples W >/dev/null
[ ! -e W/.k2n-0123456789abcdef.tmp ] || fail "a leftover hidden file was not removed"
echo "ok  a leftover hidden file is removed"

# Two runs into one folder: the first is held while it reports (its
# standard output a FIFO that is not read), with files converted ahead
# waiting under hidden names, locked; the second, run meanwhile, leaves
# them alone, and both write what Linux writes.
rm -rf W L fifo
"$linux" -q src/small src/samples L >/dev/null
mkfifo fifo
"$wine" "$exe" src/small W >fifo 2>first.err &
pid=$!
exec 3<fifo
for _ in $(seq 1200); do
  [ -n "$(find W -name '.k2n-*' 2>/dev/null)" ] && break
  sleep 0.1
done
[ -n "$(find W -name '.k2n-*' 2>/dev/null)" ] || fail "two runs into one folder: the first shows no hidden file"
status=0
"$wine" "$exe" -q src/samples W >second.out 2>&1 || status=$?
[ "$status" = 0 ] || fail "two runs into one folder: the second exits with $status: $(cat second.out)"
cat <&3 >first.out
exec 3<&-
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "two runs into one folder: the first exits with $status: $(cat first.err)"
diff -r L W >/dev/null || fail "two runs into one folder did not write what Linux writes"
echo "ok  two runs into one folder"

# Ctrl-C: wine hands SIGINT to the console's handlers as Ctrl-C. Sent once
# the first file is reported; the run stops, reports, exits with 130 and
# leaves only complete files.
rm -rf W L
"$linux" -q src/many src/big L >/dev/null
"$wine" "$exe" src/many src/big W >cancel.out 2>cancel.err &
pid=$!
for _ in $(seq 600); do
  [ -s cancel.out ] && break
  sleep 0.1
done
kill -INT "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?
if [ "$status" = 130 ]; then
  grep -q "conversion stopped early: Interrupt" cancel.err && grep -q "Files Converted" cancel.out ||
    fail "Ctrl-C: no report: $(cat cancel.out cancel.err)"
  [ -z "$(find W -name '.k2n-*')" ] || fail "Ctrl-C left hidden files"
  for f in W/*; do cmp -s "$f" "L/${f#W/}" || fail "Ctrl-C left $f incomplete"; done
  echo "ok  Ctrl-C stops the run ($(find W -type f | wc -l) of 401 written)"
elif [ "$status" = 0 ]; then
  echo "--  Ctrl-C came after the run had ended: not tested"
else
  fail "Ctrl-C: exit $status: $(cat cancel.err)"
fi

# ---------------------------------------------------------------------------
# The installer

user=$(id -un) # wine names the Windows user after the Unix one
# A PATH of the user's own, which must stay as it is.
"$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\tools' /f >/dev/null
"$wine" "$setup" /S
installed=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/K2N
[ -f "$installed/k2n-convert.exe" ] && [ -f "$installed/uninstall.exe" ] ||
  fail "the installer did not install into $installed"
path=$("$wine" reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r')
grep -q 'C:\\tools;C:\\users\\'"$user"'\\AppData\\Local\\Programs\\K2N$' <<<"$path" ||
  fail "the installer did not add to PATH: $path"
# On PATH, by its name alone, for a new process (wine sets the user's
# environment from the registry as Windows does).
"$wine" cmd /c k2n-convert --version | tr -d '\r' | grep -qx "k2n-convert $version" ||
  fail "the installed k2n-convert is not found on PATH"
echo "ok  the installer installs and adds to PATH"
# The uninstaller runs from a copy of itself and returns at once, as on
# Windows: its work is waited for.
"$wine" "$installed/uninstall.exe" /S
for _ in $(seq 1200); do
  [ -e "$installed" ] || break
  sleep 0.1
done
[ ! -e "$installed" ] || fail "the uninstaller left $(ls -A "$installed")"
path=$("$wine" reg query 'HKCU\Environment' /v Path | tr -d '\r')
grep -q 'REG_EXPAND_SZ *C:\\tools$' <<<"$path" || fail "the uninstaller did not give PATH back: $path"
"$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\k2n-convert' >/dev/null 2>&1 &&
  fail "the uninstaller left its entry in the registry"
echo "ok  the uninstaller removes it all"

echo "Windows tests passed in $((SECONDS - started)) s."
