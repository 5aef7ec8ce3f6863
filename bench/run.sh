#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release, in build/bench) and runs them all. Run from
# anywhere. Options (those of bench/run_benchmarks.py):
#   --quick       a fast check: 3 rounds, shorter in-memory runs, and no
#                 power cut or 100,000-file folder (about a minute and a half)
#   --rounds N    rounds of each comparison (default 7, or 3 with --quick)
#   --no-window   leave out the window's run (and the window's build)
#   --work DIR    where the generated files go (a temporary folder of DIR)
# A full run takes a few minutes after the first build; it ends with a
# summary of the figures.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
window=ON
if [[ " $* " == *" --no-window "* ]]; then window=OFF; fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DK2N_BUILD_TESTS=OFF \
  -DK2N_BUILD_BENCH=ON -DK2N_BUILD_WINDOW="$window" >/dev/null
targets=(k2n-convert k2n_bench_engine k2n_bench_files k2n_bench_run k2n_bench_unsynced)
if [[ "$window" == ON ]]; then targets+=(k2n_bench_window); fi
cmake --build "$build" -j2 --target "${targets[@]}"

exec python3 "$root/bench/run_benchmarks.py" --build "$build" "$@"
