#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that one step of building K2N needs:
#   scripts/install-deps.sh [GROUP...]
#     window    building the window and k2n-convert (./run.sh)
#     test      building with the tests and running them (./test.sh, scripts/tsan.sh)
#     web       building the page and running its tests (scripts/build-web.sh)
#     package   building the Debian packages and checking them (scripts/check-package.sh)
#     fuzz      the fuzz targets (scripts/fuzz.sh)
#     bench     the benchmarks (bench/run.sh)
#     windows   cross-building k2n-convert.exe, its installer and zip, and
#               testing them under wine (scripts/build-windows.sh,
#               scripts/test-windows.sh)
#     all       every group above, the default (CI)
#   scripts/install-deps.sh --list GROUP...    prints the packages, installs nothing
#   scripts/install-deps.sh --check GROUP...   installs nothing; fails, naming
#                                              them, when packages are missing
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

usage() {
  sed -n '/^#   scripts/,/^# Does/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

# The compiler and build tools every group builds with.
build=(cmake g++ make pkg-config libxxhash-dev) # xxHash: digests of the files read back
window=(
  "${build[@]}" qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libgl-dev
  qt6-translations-l10n # Qt's own texts (message box buttons, --help) in the user's language
)
test=(
  "${window[@]}"
  libgtest-dev libgmock-dev nlohmann-json3-dev
  desktop-file-utils appstream groff-base man-db file
  exfat-fuse exfatprogs # the exFAT tests: a FUSE mount and mkfs.exfat
  xvfb openbox x11-utils # the window under a real X display with a window manager
)
web=("${build[@]}" emscripten nodejs chromium python3)
# npm fetches the page's zip library; Debian's nodejs comes without it, other
# builds of node bring their own.
command -v npm >/dev/null || web+=(npm)
package=("${window[@]}" dpkg-dev binutils lintian desktop-file-utils appstream file)
fuzz=("${build[@]}" clang libclang-rt-14-dev)
bench=("${window[@]}" libbenchmark-dev python3 exfat-fuse exfatprogs) # exfat: bench/on_exfat.sh
# The -posix compiler: its C++ library has std::thread. The Linux build's
# k2n-convert and file generator (bench) are what the .exe is compared with.
windows=(
  "${build[@]}" libbenchmark-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nsis zip
  wine64 # runs the .exe in the tests; needs no display
)

mode=install
case ${1:-} in
  --list | --check)
    mode=${1#--}
    shift
    [ $# -gt 0 ] || usage
    ;;
  -*) usage ;;
esac
[ $# -gt 0 ] || set -- all
packages=()
for group in "$@"; do
  case $group in
    window) packages+=("${window[@]}") ;;
    test) packages+=("${test[@]}") ;;
    web) packages+=("${web[@]}") ;;
    package) packages+=("${package[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    all) packages+=("${test[@]}" "${web[@]}" "${package[@]}" "${fuzz[@]}" "${bench[@]}" "${windows[@]}") ;;
    *)
      echo "install-deps.sh: unknown group: $group" >&2
      usage
      ;;
  esac
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
if [ "$mode" = list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$mode" = check ]; then
  echo "Missing: ${missing[*]}"
  exit 1
fi

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
