#!/usr/bin/env bash
# Installs what the tests need, builds, and runs the whole suite: unit and whole-program
# tests, the end-to-end tests on private X servers, the package test, and then the unit and
# whole-program tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs="$(nproc)"

scripts/build.sh -DSORVEL_TESTS=ON -DSORVEL_BENCH=ON
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${SORVEL_SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON \
        -DSORVEL_BENCH=OFF >/dev/null
  cmake --build build-sanitize
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE 'e2e|package'
fi
