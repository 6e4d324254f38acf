#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build, the
# ThreadSanitizer build of the thread-heavy suites, and every fuzz target over
# its corpus.
#   scripts/test.sh            all of it
#   scripts/test.sh --quick    the normal build only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
jobs="${JOBS:-$(nproc)}"

run_preset() {
  local preset="$1"
  shift
  echo "== build ($preset)"
  scripts/build.sh "$preset"
  echo "== tests ($preset)"
  ctest --preset "$preset" -j "$jobs" "$@"
}

# The ThreadSanitizer build of the thread-heavy suites. Every report goes to a
# file of its own and any report fails the stage, also one of a test that
# passed when it was run again: a second run only ever forgives a test that
# missed a time bound on a busy machine, never a race.
run_tsan() {
  local reports="$PWD/build/tsan/reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  echo "== build (tsan)"
  scripts/build.sh tsan
  echo "== tests (tsan)"
  local status=0
  TSAN_OPTIONS="log_path=$reports/report suppressions=$PWD/tests/tsan.supp${TSAN_OPTIONS:+ $TSAN_OPTIONS}" \
    ctest --preset tsan -j "$jobs" --repeat until-pass:2 || status=$?
  if compgen -G "$reports/report.*" >/dev/null; then
    cat "$reports"/report.*
    echo "ThreadSanitizer reported the races above (tests/tsan.supp names only Qt's own internals)"
    return 1
  fi
  return "$status"
}

# The AddressSanitizer + UndefinedBehaviorSanitizer build. Every report goes
# to a file of its own, and any finding fails the stage, also one of a test
# that passed when it was run again. A second run only forgives a test whose
# process LeakSanitizer could not check at its exit (its own stop-the-world
# tracer crashed while the process's threads ended: a fault of the tool that
# says nothing about the program) or that missed a time bound on a busy machine.
run_asan() {
  local reports="$PWD/build/asan/reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  echo "== build (asan)"
  scripts/build.sh asan
  echo "== tests (asan)"
  local status=0
  # The programs the flows start do not link the tests' default options: the
  # same dynamic TLS setting reaches them here (see tests/support/TestMain.cpp).
  ASAN_OPTIONS="log_path=$reports/report:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  UBSAN_OPTIONS="log_path=$reports/report:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
    ctest --preset asan -j "$jobs" --repeat until-pass:2 || status=$?
  local findings=0 report
  for report in "$reports"/report.*; do
    [ -e "$report" ] || continue
    if grep -qvE '^(Tracer caught signal [0-9]+:.*|==[0-9]+==LeakSanitizer has encountered a fatal error\.|==[0-9]+==HINT: .*|)$' "$report"; then
      cat "$report"
      findings=1
    else
      echo "LeakSanitizer's tracer crashed at a process's exit ($(basename "$report")); the test ran again"
    fi
  done
  if [ "$findings" -ne 0 ]; then
    echo "AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer reported the findings above"
    return 1
  fi
  return "$status"
}

run_preset default
if [ "${1:-}" != "--quick" ]; then
  run_asan
  run_tsan
  echo "== fuzz targets (their corpora, then a few seconds each)"
  scripts/fuzz.sh --ci
fi
echo "All tests passed."
