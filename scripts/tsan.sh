#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds the engine and its tests under ThreadSanitizer and runs the tests
# that run files on more than one thread (files converted ahead, replaced
# files closed behind the run, the fault sweep over both, the fuzz replay
# of whole runs): those labelled "threads" where they are registered.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

build=build/tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK2N_WERROR=ON -DK2N_SANITIZE_THREAD=ON \
  -DK2N_BUILD_WINDOW=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target k2n_reliability_tests k2n_engine_tests \
  k2n_fuzz_run k2n_fuzz_seeds
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -L threads
