#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the AddressSanitizer + UndefinedBehaviorSanitizer build, the
# ThreadSanitizer build of the thread-heavy suites, and every fuzz target over
# its corpus; beside them, every source of the normal build compiled on its own.
#   scripts/test.sh            all of it
#   scripts/test.sh --quick    the normal build only (and its sources on their own)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
jobs="${JOBS:-$(nproc)}"
# The tests spend most of their time waiting (for recorders, windows, states
# and the time-outs they guard; a flow that switches recorders waits the
# program's spacing of 5 s before each connection), not computing: a stage runs
# four tests to a processor (TEST_JOBS). They are written to pass on a busy
# machine. A flow of the sanitizer build with its program and recorders takes
# up to about 450 MB: no more run at once than the available memory holds at
# 512 MB each.
test_jobs="${TEST_JOBS:-$((jobs * 4))}"
available_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo 2>/dev/null || echo 0)
if [ -z "${TEST_JOBS:-}" ] && [ "${available_mb:-0}" -gt 0 ]; then
  memory_jobs=$((available_mb / 512 > 0 ? available_mb / 512 : 1))
  if [ "$memory_jobs" -lt "$test_jobs" ]; then
    test_jobs=$memory_jobs
  fi
fi
echo "== $test_jobs tests at once ($jobs processors, ${available_mb:-?} MB available)"

# Every source of the normal build compiled on its own, syntax only, after a
# precompiled header of the large library headers it includes itself
# (scripts/check-includes.py): the batches the presets compile in must hide no
# missing include. It runs beside the stages in the idle scheduling class, so
# that it takes the processors while the tests leave them idle (waiting for
# recorders, windows and time-outs), and its result is read at the end. Where
# the kernel makes each session a scheduling group (autogroup), the idle class
# ranks it only within its own session's group, which shares the processors
# with a build: left so, since at the lowest group weight it waited through
# every build and then ran alone at the end, which took longer.
includes_log="$PWD/build/default/check-includes.log"
includes_pid=""
start_include_check() {
  rm -f "$includes_log"
  local idle=(chrt --idle 0)
  "${idle[@]}" true 2>/dev/null || idle=(nice -n 19)
  # a session of its own, so that a stage that fails ends it with its compilers
  setsid "${idle[@]}" python3 scripts/check-includes.py build/default "$jobs" >"$includes_log" 2>&1 &
  includes_pid=$!
}
finish_include_check() {
  echo "== every source on its own (syntax only)"
  local status=0
  wait "$includes_pid" || status=$?
  includes_pid=""
  cat "$includes_log"
  return "$status"
}
stop_include_check() {
  if [ -n "$includes_pid" ]; then
    kill -- -"$includes_pid" 2>/dev/null || true
  fi
}
trap stop_include_check EXIT

# No stage runs a failed test again: a test that needs a second run is a
# fault of the test or of the program, to be mended there.

# The ThreadSanitizer build of the thread-heavy suites. Every report goes to a
# file of its own, and any report fails the stage, as a failed test does.
run_tsan() {
  local reports="$PWD/build/tsan/reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  echo "== build (tsan)"
  scripts/build.sh tsan
  echo "== tests (tsan)"
  local status=0
  TSAN_OPTIONS="log_path=$reports/report suppressions=$PWD/tests/tsan.supp${TSAN_OPTIONS:+ $TSAN_OPTIONS}" \
    ctest --preset tsan -j "$test_jobs" || status=$?
  if compgen -G "$reports/report.*" >/dev/null; then
    cat "$reports"/report.*
    echo "ThreadSanitizer reported the races above (tests/tsan.supp names only Qt's own internals)"
    return 1
  fi
  return "$status"
}

# tracer_crash_only, forgiven: how the AddressSanitizer stage reads its reports.
source scripts/asan-reports.sh

# The AddressSanitizer + UndefinedBehaviorSanitizer tests, their reports under
# the folder given: each test's own, and those of the programs it starts, in a
# folder of that test's (tests/support/TestEnv.h, KeepSanitizerReportsByTest);
# CTest's output also goes to ctest.log there.
asan_ctest() {
  local reports="$1"
  shift
  mkdir -p "$reports"
  # The programs the flows start do not link the tests' default options: the
  # same dynamic TLS setting reaches them here (see tests/support/TestMain.cpp).
  WARDWELL_SANITIZER_REPORTS="$reports" \
  ASAN_OPTIONS="log_path=$reports/report:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  UBSAN_OPTIONS="log_path=$reports/report:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
    ctest --preset asan "$@" 2>&1 | tee "$reports/ctest.log"
}

# The AddressSanitizer + UndefinedBehaviorSanitizer build. Every report fails
# the stage, as a failed test does, with one exception: a report that holds
# only LeakSanitizer's words that its tracer crashed at a process's exit (see
# tracer_crash_only). The test that process belonged to, and that test alone,
# runs once more, so that its processes are checked for leaks after all; it
# then must pass with no report at all. A test that failed in the first run is
# forgiven only when that crash was all that failed (see forgiven): it did not
# time out, every process it started is known (its start mark) and ended with
# a status of 0, and every report of its folder is that crash in one of them.
run_asan() {
  local reports="$PWD/build/asan/reports"
  rm -rf "$reports"
  mkdir -p "$reports"
  echo "== build (asan)"
  scripts/build.sh asan
  echo "== tests (asan)"
  local status=0
  asan_ctest "$reports/run" -j "$test_jobs" || status=$?
  # each test's folder of reports by the test's name
  local -A folder_of=()
  local named folder name report findings=0
  for named in "$reports"/run/*/test; do
    [ -f "$named" ] && folder_of["$(cat "$named")"]=$(dirname "$named")
  done
  local -A again=()
  while IFS= read -r -d '' report; do
    folder=$(dirname "$report")
    if ! tracer_crash_only "$report"; then
      cat "$report"
      findings=1
    elif [ ! -f "$folder/test" ]; then
      echo "LeakSanitizer's tracer crashed at the exit of a process no test is known for ($report)"
      findings=1
    else
      name=$(cat "$folder/test")
      echo "LeakSanitizer's tracer crashed at the exit of a process of $name ($report)"
      again["$name"]=1
    fi
  done < <(find "$reports/run" -type f -name 'report.*' -print0 | sort -z)
  if [ "$findings" -ne 0 ]; then
    echo "AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer reported the findings above"
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    # forgiven only where the crash was all that failed
    local failed="$PWD/build/asan/Testing/Temporary/LastTestsFailed.log"
    [ -f "$failed" ] || return "$status"
    while IFS= read -r name; do
      name="${name#*:}"
      folder="${folder_of[$name]:-}"
      if [ -z "${again[$name]:-}" ] || ! forgiven "$reports/run/ctest.log" "$name" "$folder"; then
        echo "$name failed"
        return "$status"
      fi
    done < "$failed"
  fi
  local n=0 escaped rerun
  for name in "${!again[@]}"; do
    n=$((n + 1))
    echo "== $name once more, for the process LeakSanitizer could not check"
    escaped=$(printf '%s' "$name" | sed 's/[][\\.*^$+?()|]/\\&/g')
    rerun="$reports/again-$n"
    if ! asan_ctest "$rerun" -R "^$escaped\$"; then
      echo "$name failed when it ran once more"
      return 1
    fi
    if [ -n "$(find "$rerun" -type f -name 'report.*')" ]; then
      find "$rerun" -type f -name 'report.*' -exec cat {} +
      echo "$name: the sanitizers reported the above when it ran once more"
      return 1
    fi
  done
  return 0
}

echo "== build (default)"
scripts/build.sh default
start_include_check
echo "== tests (default)"
ctest --preset default -j "$test_jobs"
if [ "${1:-}" != "--quick" ]; then
  run_asan
  run_tsan
  echo "== fuzz targets (their corpora, then a few seconds each)"
  scripts/fuzz.sh --ci
fi
finish_include_check
echo "All tests passed."
