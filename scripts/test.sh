#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build, and every fuzz
# target over its corpus. (The tsan preset is run by hand: Debian's Qt is not
# built for ThreadSanitizer, whose reports across Qt's own locks are not yet
# all told apart from ours.)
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
  echo "== fuzz targets (their corpora, then a few seconds each)"
  scripts/fuzz.sh --ci
fi
echo "All tests passed."
