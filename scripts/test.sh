#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build.
#   scripts/test.sh            both builds
#   scripts/test.sh --quick    the normal build only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
jobs="${JOBS:-$(nproc)}"

run_preset() {
  local preset="$1"
  echo "== build ($preset)"
  scripts/build.sh "$preset"
  echo "== tests ($preset)"
  ctest --preset "$preset" -j "$jobs"
}

run_preset default
if [ "${1:-}" != "--quick" ]; then
  run_preset asan
fi
echo "All tests passed."
