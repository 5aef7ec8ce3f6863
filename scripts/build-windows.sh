#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds k2n-convert for 64-bit Windows on this machine (Debian's
# mingw-w64, see the "windows" group of scripts/install-deps.sh) and packs
# it:
#   scripts/build-windows.sh [OUTDIR]      (default: build/windows-dist)
# OUTDIR receives
#   k2n-convert.exe                         the program alone: C and C++
#                                           runtimes linked in, runs on a bare
#                                           Windows 8 or later
#   k2n-convert-VERSION-setup.exe           the installer (NSIS): installs for
#                                           the user, adds to the user's PATH
#   k2n-convert-VERSION-windows-x64.zip     the program, README and licence
# The build itself goes to build/windows. The window is not built: there is
# no Qt for this compiler here.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/windows-dist}
build=build/windows

scripts/install-deps.sh --check windows

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DK2N_BUILD_WINDOW=OFF -DK2N_BUILD_TESTS=OFF -DK2N_WERROR=ON >/dev/null
cmake --build "$build" --target k2n-convert -j "${K2N_JOBS:-2}"

version=$(sed -n 's/^project(K2N VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || {
  echo "build-windows.sh: no version in CMakeLists.txt" >&2
  exit 1
}

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
name=k2n-convert-$version
mkdir "$stage/$name"
x86_64-w64-mingw32-strip -o "$stage/$name/k2n-convert.exe" "$build/cli/k2n-convert.exe"
# Text files with Windows' line ends, so that Notepad of any age shows them.
sed 's/$/\r/' README.md >"$stage/$name/README.txt"
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
cp "$stage/$name/k2n-convert.exe" "$out/k2n-convert.exe"

rm -f "$out/$name-windows-x64.zip"
(cd "$stage" && zip -q -X -r "$out/$name-windows-x64.zip" "$name")

makensis -V2 -DVERSION="$version" -DSTAGE="$stage/$name" -DOUTFILE="$out/$name-setup.exe" \
  scripts/windows/installer.nsi

ls -l "$out/k2n-convert.exe" "$out/$name-setup.exe" "$out/$name-windows-x64.zip"
