#!/usr/bin/env bash
# Builds the program and its benchmarks (build/), runs them, and prints each figure beside
# its reference with their ratio. Google Benchmark's flags pass through, e.g.
#   scripts/bench.sh --benchmark_filter=ScrollEvent
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build.sh -DSORVEL_BENCH=ON
exec build/bench/sorvel_bench "$@"
