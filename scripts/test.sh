#!/usr/bin/env bash
# Installs what the tests need, builds, and runs the whole suite: unit and whole-program
# tests, the end-to-end tests on private X servers and compositors, the package test, and then
# all of it but the package test again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, whose end-to-end tests run that build's own sorvel (left out with
# SORVEL_SKIP_SANITIZE=1). CTEST_PARALLEL_LEVEL and CMAKE_BUILD_PARALLEL_LEVEL set how many
# tests and compilers run at once (default: one per processor).
#
# The output is kept short: a build says nothing unless it fails, and ctest shows one line per
# test, the whole output of each failing test, and its summary. At the end every test that did
# not run (skipped for want of a tool, through GTEST_SKIP, or disabled) is named with what it
# said it lacked, and a last line counts the tests of both builds.
#
# With CI=true a test that did not run fails the whole run: CI installs everything the tests
# need (scripts/install-deps.sh test), so there a skip means that something broke.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# Tests that cannot work in the sanitizer build, as a ctest regular expression: they run in the
# plain build only. AddressSanitizer reserves terabytes of address space for its shadow memory,
# so the program cannot start under an address-space limit; and its stack frames are larger,
# so under a tiny stack it overflows, and reports that itself, before the program can say why.
# FewDescriptors: UndefinedBehaviorSanitizer checks an object's type by reading its memory
# through a pipe, which it cannot open once the descriptors are gone, and then reports the
# object as of no type at all ("invalid vptr").
sanitizer_excluded='UnderMemoryLimit|TinyStack|FewDescriptors'

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# quietly COMMAND...: runs the command with its output kept aside, shown only when it fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$log"; echo "failed ($status): $*"; }
  rm -f "$log"
  return "$status"
}

# run_ctest NAME ARGS...: ctest without its "Start" lines, so that each test takes one line, and
# without the dots that pad every name to the longest. Its JUnit report, with the whole output
# of every test, goes to $results/NAME.xml for the summary.
run_ctest() {
  local name=$1
  shift
  ctest --output-on-failure -j "$jobs" --output-junit "$results/$name.xml" \
        --test-output-size-passed 4194304 --test-output-size-failed 4194304 "$@" |
    sed -E -e '/^ +Start +[0-9]+: /d' -e '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /s/ \.{2,} */  /'
}

# did_not_run NAME: reads ctest's JUnit report of one run and prints a line for each test,
# "passed NAME", "failed NAME" or "skipped NAME<TAB>WHAT IT SAID". A test that did not run
# is one that ctest reports as skipped or disabled, and also one that ctest counted as passed
# although GoogleTest says it skipped it (its discovery set no SKIP_REGULAR_EXPRESSION). What it
# said is the message of a GTEST_SKIP, or the "SKIP:" lines of a script that exited with 77, or
# else its last line of output.
did_not_run() {
  awk -v pass="$1" '
    function attr(line, key,    m) {
      if (match(line, key "=\"[^\"]*\"")) return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
      return ""
    }
    function text(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&#10;/, " ", s); gsub(/&amp;/, "\\&", s); return s
    }
    function keep(s, list) { return list == "" ? s : list "; " s }
    function output(line) {
      line = text(line)
      if (line ~ /^\[  SKIPPED \] /) { gtest_skip = 1; in_skip = 0 }
      else if (in_skip && line !~ /^[ \t]*$/) gtest_reason = keep(line, gtest_reason)
      else if (line ~ /: Skipped$/) in_skip = 1
      else if (line ~ /^SKIP:? /) { sub(/^SKIP:? /, "", line); script_reason = keep(line, script_reason) }
      if (line !~ /^[ \t]*$/ && line !~ /^\[  SKIPPED \] / && line !~ /^\[=+\]|^\[-+\]|^\[  PASSED  \]/) last = line
    }
    /^\t<testcase / {
      name = text(attr($0, " name")); status = attr($0, " status")
      message = ""; gtest_skip = 0; in_skip = 0; gtest_reason = ""; script_reason = ""; last = ""
      in_output = 0; next
    }
    /^\t\t<skipped / { message = text(attr($0, " message")); next }
    /^\t\t<system-out>/ { in_output = 1; sub(/^\t\t<system-out>/, "") }
    in_output {
      line = $0
      if (sub(/<\/system-out>.*/, "", line)) in_output = 0
      output(line)
      next
    }
    /^\t<\/testcase>/ {
      skipped = status == "disabled" || (status == "notrun" && message != "Unable to find executable") ||
                (status == "run" && gtest_skip)
      if (!skipped) { print (status == "run" ? "passed" : "failed") "\t" pass ": " name; next }
      reason = gtest_reason != "" ? gtest_reason : script_reason != "" ? script_reason : last
      if (status == "disabled") reason = "disabled"
      if (status == "run") reason = reason " (counted as passed by ctest)"
      if (reason == "") reason = message
      print "skipped\t" pass ": " name "\t" reason
    }
  ' "$results/$1.xml"
}

# summary: the tests of every run that did not run, then the counts; with CI=true, fails when
# any test did not run.
summary() {
  local runs=() name
  for name in plain sanitize; do [ -f "$results/$name.xml" ] && runs+=("$name"); done
  [ "${#runs[@]}" -gt 0 ] || return 0
  : >"$results/tests"
  for name in "${runs[@]}"; do did_not_run "$name" >>"$results/tests"; done
  local passed failed skipped
  passed=$(grep -c '^passed' "$results/tests" || true)
  failed=$(grep -c '^failed' "$results/tests" || true)
  skipped=$(grep -c '^skipped' "$results/tests" || true)
  if [ "$skipped" -gt 0 ]; then
    echo
    echo "Tests that did not run, $skipped (build: test: what it said it lacked):"
    awk -F '\t' '$1 == "skipped" { print "  " $2 ": " $3 }' "$results/tests"
  fi
  echo
  echo "Counted over the builds run (${runs[*]}):"
  echo "tests: $passed passed, $failed failed, $skipped skipped"
  if [ "$skipped" -gt 0 ] && [ "${CI:-}" = true ]; then
    echo "CI: $skipped tests did not run; CI installs all that the tests need, so each is a fault"
    return 1
  fi
}

status=0
echo "building build/"
quietly scripts/build.sh -DSORVEL_TESTS=ON -DSORVEL_BENCH=ON
run_ctest plain --test-dir build || status=$?

if [ "$status" -eq 0 ] && [ "${SORVEL_SKIP_SANITIZE:-0}" != 1 ]; then
  echo "building build-sanitize/ (AddressSanitizer, UndefinedBehaviorSanitizer)"
  quietly cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVEL_SANITIZE=ON \
        -DSORVEL_TESTS=ON -DSORVEL_BENCH=OFF
  quietly cmake --build build-sanitize
  # Leak detection stays on; the leaks of other libraries that the program cannot mend are
  # passed over by the list every program of that build carries (tests/e2e/lsan-suppressions.txt).
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest sanitize --test-dir build-sanitize -LE package -E "$sanitizer_excluded" ||
    status=$?
fi

summary || { [ "$status" -ne 0 ] || status=1; }
exit "$status"
