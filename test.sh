#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds K2N with warnings as errors under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test. Installs first the build
# and test tools (scripts/install-deps.sh test). Where the web tools are
# installed too (scripts/install-deps.sh web: emscripten, node, chromium),
# it also builds the page and runs its tests in headless Chromium; without
# them it says that the page's tests were left out.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
# The page (WebAssembly and static site) first: its tests run with the others.
site=
if missing=$(scripts/install-deps.sh --check web); then
  scripts/build-web.sh build/web/site >/dev/null
  site=$PWD/build/web/site
else
  web_skipped="test.sh: the page's tests are left out: they need the web tools, which
scripts/install-deps.sh web installs (${missing#Missing: })."
  echo "$web_skipped" >&2
fi
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK2N_WERROR=ON -DK2N_SANITIZE=ON \
  -DK2N_WEB_SITE="$site" >/dev/null
cmake --build build/test -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/test --output-on-failure -j"$(nproc)"
[ -z "$site" ] && echo "$web_skipped" >&2
exit 0
