#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds the benchmarks (Release, in build/bench) and runs them all; the
# options are those of bench/run_benchmarks.py (--rounds N, --no-window,
# --work DIR). Run from anywhere; takes about three minutes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
window=ON
if [[ " $* " == *" --no-window "* ]]; then window=OFF; fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DK2N_BUILD_TESTS=OFF \
  -DK2N_BUILD_BENCH=ON -DK2N_BUILD_WINDOW="$window" >/dev/null
targets=(k2n-convert k2n_bench_engine k2n_bench_files k2n_bench_run)
if [[ "$window" == ON ]]; then targets+=(k2n_bench_window); fi
cmake --build "$build" -j2 --target "${targets[@]}"

exec python3 "$root/bench/run_benchmarks.py" --build "$build" "$@"
