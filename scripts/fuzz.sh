#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each from the generated seeds and the
# kept regression inputs.
#   scripts/fuzz.sh [RUNS]        each target for RUNS executions (default 20000)
#   scripts/fuzz.sh --time SECS   each target for SECS seconds
# New findings are written to build/fuzz/findings/TARGET/. An input that
# runs longer than a minute fails as a timeout; one libFuzzer merely saves as
# slow (over 10 s, which a stalled or loaded machine can take for any input)
# is named, replayed once to show its time, and does not fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz

limit=(-runs="${1:-20000}")
if [ "${1:-}" = "--time" ]; then limit=(-max_total_time="$2"); fi

build=build/fuzz
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK2N_BUILD_TESTS=OFF -DK2N_BUILD_WINDOW=OFF \
  -DK2N_BUILD_FUZZ=ON -DK2N_SANITIZE=ON -DK2N_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

seeds="$build/seeds"
"$build/tests/fuzz/k2n_fuzz_seeds" "$seeds"
for target in preset song event_stream naming run; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  inputs=("$corpus" "$seeds/$target")
  [ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")
  echo "== $target"
  log="$build/$target.log"
  status=0
  "$build/tests/fuzz/k2n_fuzz_$target" "${limit[@]}" -max_len=65536 -timeout=60 -artifact_prefix="$findings/" \
    -print_final_stats=1 "${inputs[@]}" >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss|cov: |==[0-9]+==ERROR|SUMMARY)' "$log" | tail -4 || true
  if [ "$status" -ne 0 ]; then
    tail -30 "$log" >&2
    exit 1
  fi
  for slow in "$findings"/slow-unit-*; do
    [ -e "$slow" ] || continue
    echo "slow input (not a finding): $slow" >&2
    "$build/tests/fuzz/k2n_fuzz_$target" -timeout=60 "$slow" 2>&1 | grep -E 'Executed .* in [0-9]+ ms' >&2 || true
    rm -f "$slow"
  done
  if compgen -G "$findings/*" >/dev/null; then
    echo "findings in $findings:" $(ls "$findings") >&2
    exit 1
  fi
done
