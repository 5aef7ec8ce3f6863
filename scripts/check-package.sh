#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds the Debian package from a Release build (reusing BUILD, by default
# build/release, the folder run.sh builds in) and checks it: its files, its
# dependencies (found by dpkg-shlibdeps, all installable here), and that the
# programs it holds run once unpacked. Nothing is installed.
#   scripts/check-package.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
scripts/install-deps.sh

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DK2N_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/k2n_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/k2n_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
echo "Package: $deb"

# The version is the project's.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version $(dpkg-deb -f "$deb" Version), project $version"

# Exactly these files, nothing of the tests or the build.
id=io.github.k2n.K2N
expected=(
  ./usr/bin/k2n
  ./usr/bin/k2n-convert
  ./usr/share/applications/$id.desktop
  ./usr/share/metainfo/$id.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/$id.svg
  ./usr/share/man/man1/k2n-convert.1
  ./usr/share/man/man1/k2n.1
  ./usr/share/bash-completion/completions/k2n-convert
  ./usr/share/zsh/vendor-completions/_k2n-convert
  ./usr/share/doc/k2n/copyright
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[ "$files" = "$want" ] || fail "contents differ from what is expected:"$'\n'"$(diff <(echo "$want") <(echo "$files"))"

# Dependencies: found by dpkg-shlibdeps, so the libraries the programs link
# and no development packages; every one installable on this Debian.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *//; s/ .*//')
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed"
done
grep -q -- '-dev' <<<"$depends" && fail "Depends names a development package"
apt-get install --simulate --no-install-recommends "./$deb" >/dev/null 2>&1 ||
  apt-get install --simulate "./$deb" || fail "apt cannot install the package here"

# Unpacked, the programs run from it.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for program in k2n k2n-convert; do
  ! ldd "$root/usr/bin/$program" | grep -q "not found" || fail "$program lacks a library"
done
[ "$("$root/usr/bin/k2n-convert" --version)" = "k2n-convert $version" ] || fail "k2n-convert --version"
"$build/tests/support/k2n-samples" "$root/try" >/dev/null
"$root/usr/bin/k2n-convert" --json "$root/try" "$root/out" >"$root/report"
grep -q '"type":"summary","songs":2,"presets":2,"failed":0' "$root/report" || fail "conversion: $(cat "$root/report")"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null
echo "Package checked: $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version), $(du -k "$deb" | cut -f1) KiB"
