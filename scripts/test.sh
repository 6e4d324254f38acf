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

run_preset default
if [ "${1:-}" != "--quick" ]; then
  run_preset asan
  run_tsan
  echo "== fuzz targets (their corpora, then a few seconds each)"
  scripts/fuzz.sh --ci
fi
echo "All tests passed."
