#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build, the
# ThreadSanitizer build of the thread-heavy suites (platform, link, tools,
# view), and every fuzz target over its corpus.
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

run_preset default
if [ "${1:-}" != "--quick" ]; then
  run_preset asan
  # A test that fails under ThreadSanitizer's slowdown is run again (up to
  # three times in all). A race report fails the run it shows in.
  run_preset tsan --repeat until-pass:3
  echo "== fuzz targets (their corpora, then a few seconds each)"
  scripts/fuzz.sh --ci
fi
echo "All tests passed."
