# The AddressSanitizer stage's reading of its reports (sourced by
# scripts/test.sh; tests/support/asan-reports-test.sh tries it on prepared
# folders). Each CTest test has a folder of its own (tests/support/TestEnv.h,
# KeepSanitizerReportsByTest): the file "test" with its name, the reports
# "report.<pid>" of its processes and of the programs they start, the mark
# "started.<pid>" of every such process, written as it starts, and
# "status.<pid>" with how it ended (0: all its tests passed; a program's exit
# code), written once it ended by itself.

# True when a sanitizer report holds nothing but LeakSanitizer's words that its
# own stop-the-world tracer crashed while a process's threads ended at its exit
# (a fault of the tool, which then could not check that process for leaks).
tracer_crash_only() {
  grep -qE '^==[0-9]+==LeakSanitizer has encountered a fatal error\.$' "$1" &&
    ! grep -qvE '^(Tracer caught signal [0-9]+:.*|==[0-9]+==LeakSanitizer has encountered a fatal error\.|==[0-9]+==HINT: .*|)$' "$1"
}

# True when the failure of a test whose reports are in the folder came from
# LeakSanitizer's tracer crash alone: the folder has a report, every report in
# it is that crash in a process known to the test, and every process of the
# test is known to have ended with 0. A process with a start mark and no
# status (killed, hung, cut off at the test's time-out) or an empty or other
# status, or a report of a process nobody marked, forgives nothing.
tracer_crash_alone_failed() {
  local folder="$1" mark pid report known=0 crashed=0
  for mark in "$folder"/started.*; do
    [ -e "$mark" ] || return 1
    pid="${mark##*/started.}"
    [ -f "$folder/status.$pid" ] || return 1
    [ "$(cat "$folder/status.$pid")" = 0 ] || return 1
    known=1
  done
  for report in "$folder"/report.*; do
    [ -e "$report" ] || continue
    pid="${report##*/report.}"
    [ -f "$folder/started.$pid" ] && tracer_crash_only "$report" || return 1
    crashed=1
  done
  [ "$known" = 1 ] && [ "$crashed" = 1 ]
}

# True when CTest's output (the file given) says that the test timed out.
timed_out() {
  grep -F -- '***Timeout' "$1" | grep -qF -- ": $2 "
}

# True when a test that CTest reported as failed is forgiven: not timed out
# (a test cut off at its time-out is never forgiven), with a folder of
# reports whose tracer crash alone failed it.
forgiven() {
  local ctest_log="$1" name="$2" folder="$3"
  [ -n "$folder" ] && [ -d "$folder" ] && ! timed_out "$ctest_log" "$name" &&
    tracer_crash_alone_failed "$folder"
}
