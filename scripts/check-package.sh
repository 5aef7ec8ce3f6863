#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds the two Debian packages, k2n-convert and k2n, from one Release build
# (in BUILD, by default build/package) with Debian's hardening flags, and
# checks them: lintian without an error or a warning, their files, their
# dependencies (k2n-convert without Qt), then install, run and purge of each.
# Prints each package's installed size and dependency count.
#   scripts/check-package.sh [BUILD]
# Installing needs root (sudo otherwise); a K2N package already installed
# here is left alone, and the install checks are then skipped with a message.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
scripts/install-deps.sh package

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The flags Debian builds its packages with, hardening included (bindnow,
# fortify, stack protector, PIE); cmake reads no CPPFLAGS, so they go with
# the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DK2N_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

# The version is the project's, the revision that of the changelog's first
# entry.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
debian_version=$(dpkg-parsechangelog -l doc/changelog.Debian -S Version)
[ "${debian_version%-*}" = "$version" ] ||
  fail "doc/changelog.Debian begins with $debian_version: give version $version an entry"
arch=$(dpkg --print-architecture)
convert_deb="$build/k2n-convert_${debian_version}_$arch.deb"
window_deb="$build/k2n_${debian_version}_$arch.deb"
made=("$build"/*.deb)
[ ${#made[@]} -eq 2 ] && [ -f "$convert_deb" ] && [ -f "$window_deb" ] ||
  fail "cpack made other packages than k2n-convert and k2n $debian_version: ${made[*]}"
echo "Packages: $convert_deb $window_deb"

# lintian, as Debian's archive runs it; informational tags are shown too,
# and those of hardening and stripping count as failures.
lintian_out=$(lintian --display-info --fail-on error,warning "$convert_deb" "$window_deb" 2>&1 |
  { grep -v '^running with root privileges' || true; }) ||
  fail "lintian:"$'\n'"$lintian_out"
if [ -n "$lintian_out" ]; then
  echo "$lintian_out"
  ! grep -qE 'hardening-|binary-has-unneeded-section|unstripped-binary' <<<"$lintian_out" ||
    fail "the programs lack Debian's hardening or stripping"
fi
echo "lintian: no errors or warnings"

# Exactly these files in each, nothing of the tests or the build.
id=io.github.k2n.K2N
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
want_files() { printf '%s\n' "$@" | sort; }
expect_contents() { # DEB FILE...
  local deb=$1
  shift
  local got want
  got=$(contents "$deb")
  want=$(want_files "$@")
  [ "$got" = "$want" ] || fail "$deb holds other files than expected:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
}
expect_contents "$convert_deb" \
  ./usr/bin/k2n-convert \
  ./usr/share/man/man1/k2n-convert.1.gz \
  ./usr/share/bash-completion/completions/k2n-convert \
  ./usr/share/zsh/vendor-completions/_k2n-convert \
  ./usr/share/doc/k2n-convert/copyright \
  ./usr/share/doc/k2n-convert/changelog.Debian.gz
icons=()
for size in 16 22 24 32 48 64 128 256; do
  icons+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
expect_contents "$window_deb" \
  ./usr/bin/k2n \
  ./usr/share/applications/$id.desktop \
  ./usr/share/metainfo/$id.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/$id.svg \
  "${icons[@]}" \
  ./usr/share/man/man1/k2n.1.gz \
  ./usr/share/doc/k2n/copyright \
  ./usr/share/doc/k2n/changelog.Debian.gz

# Control fields: the project's version; descriptions of their own.
for deb in "$convert_deb" "$window_deb"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$debian_version" ] || fail "$deb: version $(dpkg-deb -f "$deb" Version), changelog $debian_version"
done
[ "$(dpkg-deb -f "$convert_deb" Description | head -1)" != "$(dpkg-deb -f "$window_deb" Description | head -1)" ] ||
  fail "the packages have the same synopsis"

# Dependencies: found by dpkg-shlibdeps, so the libraries the programs link
# and no development packages; k2n-convert without Qt or any graphics.
dependency_names() { dpkg-deb -f "$1" Depends | tr '|' ',' | tr ',' '\n' | sed -E 's/^ *//; s/ .*//' | grep -v '^$' | sort -u; }
for deb in "$convert_deb" "$window_deb"; do
  ! grep -q -- '-dev$' <(dependency_names "$deb") || fail "$deb depends on a development package"
done
convert_needs=$(dependency_names "$convert_deb")
for needed in libc6 libstdc++6; do
  grep -qxF "$needed" <<<"$convert_needs" || fail "k2n-convert does not depend on $needed"
done
# (X's libraries by name: libxxhash0, which digests files read back, is none.)
! grep -qiE 'qt|^libx(11|cb|kb|ext|render|i[0-9]|fixes|cursor|randr)|^libgl|^libegl|wayland' <<<"$convert_needs" ||
  fail "k2n-convert depends on graphics: $convert_needs"
window_needs=$(dependency_names "$window_deb")
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qxF "$needed" <<<"$window_needs" || fail "k2n does not depend on $needed"
done

# Installed size (the control field, in KiB) and dependencies: the direct
# ones, and every package they pull in on a system that has none of them.
for deb in "$convert_deb" "$window_deb"; do
  package=$(dpkg-deb -f "$deb" Package)
  direct=$(dependency_names "$deb" | wc -l)
  # shellcheck disable=SC2046
  all=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(dependency_names "$deb") 2>/dev/null | grep -E '^[a-z0-9]' | sort -u | wc -l)
  echo "$package: installed size $(dpkg-deb -f "$deb" Installed-Size) KiB, $direct direct dependencies, $all packages in all with theirs"
done

# The samples the conversion runs are tried on.
samples=$(mktemp -d)
cleanup() { rm -rf "$samples"; }
trap cleanup EXIT
"$build/tests/support/k2n-samples" "$samples/try" >/dev/null

try_programs() { # BIN_FOLDER: k2n-convert converts the samples, k2n answers
  [ "$("$1/k2n-convert" --version)" = "k2n-convert $version" ] || fail "$1/k2n-convert --version"
  rm -rf "$samples/out"
  "$1/k2n-convert" --json "$samples/try" "$samples/out" >"$samples/report"
  grep -q '"type":"summary","songs":2,"presets":2,"failed":0' "$samples/report" || fail "conversion: $(cat "$samples/report")"
  if [ -x "$1/k2n" ]; then
    QT_QPA_PLATFORM=offscreen "$1/k2n" --version | grep -qF "$version" || fail "$1/k2n --version"
  fi
}

# Unpacked, the programs run and find their libraries.
root="$samples/root"
for deb in "$convert_deb" "$window_deb"; do
  dpkg-deb -x "$deb" "$root"
done
for program in k2n k2n-convert; do
  ! ldd "$root/usr/bin/$program" | grep -q "not found" || fail "$program lacks a library"
done
try_programs "$root/usr/bin"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null

# Install, run and purge: k2n-convert alone first, without a graphical
# library, then k2n beside it; purge leaves nothing of either.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if installed k2n || installed k2n-convert; then
  echo "Install, run and purge not checked: a K2N package is installed here already"
  exit 0
fi
purge() { "${as_root[@]}" apt-get purge -y -qq k2n k2n-convert >/dev/null 2>&1 || true; }
trap 'purge; cleanup' EXIT
export DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes
apt_install() { "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }
pulled=$(apt-get install --simulate --no-install-recommends "./$convert_deb" 2>/dev/null | sed -n 's/^Inst \([^ ]*\).*/\1/p')
! grep -qiE 'qt|libx|libgl|wayland' <<<"$pulled" || fail "installing k2n-convert pulls in graphics: $pulled"
apt_install "./$convert_deb" || fail "apt cannot install k2n-convert"
if ! installed k2n-convert || installed k2n; then fail "installing k2n-convert did not install it alone"; fi
try_programs /usr/bin
apt_install "./$window_deb" || fail "apt cannot install k2n"
try_programs /usr/bin
mapfile -t files < <(dpkg -L k2n k2n-convert | while read -r f; do [ -f "$f" ] && echo "$f"; done)
[ ${#files[@]} -gt 10 ] || fail "the packages installed only: ${files[*]}"
"${as_root[@]}" apt-get purge -y -qq k2n k2n-convert >/dev/null || fail "apt cannot purge the packages"
for package in k2n k2n-convert; do
  ! dpkg -s "$package" >/dev/null 2>&1 || fail "dpkg still knows $package after purge"
done
for f in "${files[@]}"; do
  [ ! -e "$f" ] || fail "$f is left after purge"
done

# An upgrade from revision 1, one package k2n that held k2n-convert too:
# the new k2n-convert takes the program over.
old="$samples/old"
mkdir -p "$old/DEBIAN" "$old/usr/bin"
printf '#!/bin/sh\necho old\n' >"$old/usr/bin/k2n-convert"
chmod 755 "$old/usr/bin/k2n-convert"
printf 'Package: k2n\nVersion: %s-1\nArchitecture: %s\nMaintainer: K2N\nDescription: k2n before the split\n' \
  "$version" "$arch" >"$old/DEBIAN/control"
dpkg-deb -b --root-owner-group "$old" "$samples/old.deb" >/dev/null
apt_install "$samples/old.deb" || fail "cannot install the stand-in for revision 1"
apt_install "./$convert_deb" "./$window_deb" || fail "apt cannot upgrade from k2n revision 1"
try_programs /usr/bin
"${as_root[@]}" apt-get purge -y -qq k2n k2n-convert >/dev/null || fail "apt cannot purge the packages"
[ ! -e /usr/bin/k2n-convert ] || fail "/usr/bin/k2n-convert is left after the upgrade and purge"
trap cleanup EXIT
echo "Packages checked: k2n-convert and k2n $debian_version install, run, upgrade revision 1 and purge cleanly"
