#!/usr/bin/env bash
# Installs what the tests need, builds, and runs the whole suite: unit and whole-program
# tests, the end-to-end tests on private X servers, the package test, and then the unit and
# whole-program tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (left out with SORVEL_SKIP_SANITIZE=1). CTEST_PARALLEL_LEVEL and CMAKE_BUILD_PARALLEL_LEVEL
# set how many tests and compilers run at once (default: one per processor).
#
# The output is kept short: a build says nothing unless it fails, and ctest shows one line per
# test, the whole output of each failing test, and its summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# quietly COMMAND...: runs the command with its output kept aside, shown only when it fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$log"; echo "failed ($status): $*"; }
  rm -f "$log"
  return "$status"
}

# run_ctest ARGS...: ctest without its "Start" lines, so that each test takes one line, and
# without the dots that pad every name to the longest.
run_ctest() {
  ctest --output-on-failure -j "$jobs" "$@" |
    sed -E -e '/^ +Start +[0-9]+: /d' -e '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /s/ \.{2,} */  /'
}

echo "building build/"
quietly scripts/build.sh -DSORVEL_TESTS=ON -DSORVEL_BENCH=ON
run_ctest --test-dir build

if [ "${SORVEL_SKIP_SANITIZE:-0}" != 1 ]; then
  echo "building build-sanitize/ (AddressSanitizer, UndefinedBehaviorSanitizer)"
  quietly cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON \
        -DSORVEL_BENCH=OFF
  quietly cmake --build build-sanitize
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest --test-dir build-sanitize -LE 'e2e|package'
fi
