#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds K2N with warnings as errors under AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the page, and runs every test (the page's
# in headless Chromium).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# The page (WebAssembly and static site) first: its tests run with the others.
scripts/build-web.sh build/web/site >/dev/null
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK2N_WERROR=ON -DK2N_SANITIZE=ON >/dev/null
cmake --build build/test -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/test --output-on-failure -j"$(nproc)"
