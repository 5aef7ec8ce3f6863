#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds K2N (the window and k2n-convert, Release, in build/release) and
# starts its window. Arguments are passed to k2n. Installs first only what
# the build needs (scripts/install-deps.sh window).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh window
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DK2N_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"

# The window needs a display; --help and --version answer without one, and a
# platform chosen in QT_QPA_PLATFORM (offscreen, vnc, ...) is the user's.
asks_only=false
for argument in "$@"; do
  case $argument in
    -h | --help | -v | --version) asks_only=true ;;
  esac
done
if ! $asks_only && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MESSAGE
run.sh: K2N is built, but its window needs a display, and there is none here
(neither DISPLAY nor WAYLAND_DISPLAY is set). Start ./run.sh from a desktop
session, or on this machine use the command line:
  build/release/cli/k2n-convert --help
MESSAGE
  exit 1
fi
exec build/release/window/k2n "$@"
