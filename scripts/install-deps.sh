#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that building and testing K2N need.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libgl-dev
  qt6-translations-l10n  # Qt's own texts (message box buttons, --help) in the user's language
  xvfb openbox x11-utils  # the window under a real X display with a window manager
  clang libclang-rt-14-dev
  emscripten nodejs chromium python3
  nlohmann-json3-dev
  desktop-file-utils appstream groff-base dpkg-dev file
  exfat-fuse exfatprogs  # the exFAT tests: a FUSE mount and mkfs.exfat
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
