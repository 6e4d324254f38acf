#!/usr/bin/env bash
# The AddressSanitizer stage's reading of its reports (scripts/asan-reports.sh)
# over prepared folders: a failed test is forgiven only where LeakSanitizer's
# tracer crash alone failed it.
#   asan-reports-test.sh <repository>
set -uo pipefail
source "$1/scripts/asan-reports.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

crash() {
  printf 'Tracer caught signal 11: addr=0x7f00 pc=0x7f01 sp=0x7f02\n==%s==LeakSanitizer has encountered a fatal error.\n==%s==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n==%s==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)\n' "$1" "$1" "$1" >"$2"
}

# expect <forgiven: yes|no> <case> <ctest log> <folder>
expect() {
  local got=no
  forgiven "$3" "Suite.Case" "$4" && got=yes
  if [ "$got" != "$1" ]; then
    echo "FAILED: $2: forgiven $got, expected $1"
    failures=$((failures + 1))
  else
    echo "ok: $2"
  fi
}

# A folder: a test process 100 whose tests passed and whose tracer crashed,
# and a program 200 it started that ended with 0.
sound() {
  local f="$work/$1"
  mkdir -p "$f"
  echo "Suite.Case" >"$f/test"
  : >"$f/started.100"
  echo 0 >"$f/status.100"
  crash 100 "$f/report.100"
  : >"$f/started.200"
  echo 0 >"$f/status.200"
  echo "$f"
}
log="$work/ctest.log"
echo " 3/9 Test  #3: Suite.Case .......................***Failed    2.01 sec" >"$log"

expect yes "the crash alone failed it" "$log" "$(sound sound)"

f=$(sound empty-status); : >"$f/status.200"
expect no "an empty status" "$log" "$f"
f=$(sound no-status); rm "$f/status.200"
expect no "a process that started and never noted its end" "$log" "$f"
f=$(sound failed-status); echo 1 >"$f/status.100"
expect no "a process whose tests failed" "$log" "$f"
f=$(sound odd-status); printf '0 and more\n' >"$f/status.200"
expect no "a status other than 0" "$log" "$f"
f=$(sound unknown); crash 300 "$f/report.300"
expect no "a crash of a process nobody marked" "$log" "$f"
f=$(sound finding); printf '==100==ERROR: AddressSanitizer: heap-use-after-free\n' >>"$f/report.100"
expect no "a report with more than the crash" "$log" "$f"
f=$(sound no-report); rm "$f/report.100"
expect no "no crash at all" "$log" "$f"
f=$(sound no-marks); rm "$f"/started.* "$f"/status.*
expect no "no process known" "$log" "$f"
expect no "no folder" "$log" ""
timeout_log="$work/timeout.log"
echo " 3/9 Test  #3: Suite.Case .......................***Timeout 600.02 sec" >"$timeout_log"
expect no "a test cut off at its time-out" "$timeout_log" "$(sound timed-out)"
echo " 4/9 Test  #4: Suite.CaseTwo ....................***Timeout 600.02 sec" >"$timeout_log"
expect yes "another test's time-out" "$timeout_log" "$(sound other-timed-out)"

[ "$failures" -eq 0 ] || exit 1
