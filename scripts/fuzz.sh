#!/usr/bin/env bash
# Builds the fuzz targets (clang, the "fuzz" preset) and runs them.
#   scripts/fuzz.sh                     every target, 60 s each
#   scripts/fuzz.sh kelm_frames 600     one target for 600 s
#   scripts/fuzz.sh --ci                every target over its corpus, then 5 s each
# Targets run side by side, JOBS at once (default: every processor).
# Each run starts from the seeds in fuzz/corpus/<target>/; what it adds goes to
# build/fuzz/corpus/<target>/, a crash to build/fuzz/artifacts/. The last line
# of each run gives its executions and coverage (edges).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
only=""
if [ "${1:-}" = "--ci" ]; then
  seconds=5
elif [ -n "${1:-}" ]; then
  only="$1"
  seconds="${2:-60}"
fi
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: seconds must be a number" >&2; exit 2 ;; esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

targets=$(cd fuzz/corpus && ls)
if [ -n "$only" ]; then
  if [ ! -d "fuzz/corpus/$only" ]; then
    echo "fuzz.sh: no target $only (targets: $(echo $targets))" >&2
    exit 2
  fi
  targets="$only"
fi

dictionary() {
  case "$1" in
    kelm_frames) echo "fuzz/dict/kelm.dict" ;;
    discovery) echo "fuzz/dict/discovery.dict" ;;
    http_reply) echo "fuzz/dict/http.dict" ;;
    soap_reply) echo "fuzz/dict/soap.dict" ;;
    smtp_replies) echo "fuzz/dict/smtp.dict" ;;
    probe_replies) echo "fuzz/dict/wsdiscovery.dict" ;;
    xml_xpath|camera_xml|handlers|account_file|language_file|config_files|client_settings|server_file|\
    notifications|record_settings|storage_status|virtual_events|probe_matches|camera_list_file|relay_status|\
    camera_stats) echo "fuzz/dict/xml.dict" ;;
    general_schedules|event_search) echo "fuzz/dict/xml.dict" ;;
  esac
}

mkdir -p build/fuzz/artifacts

# One target's run; its line of the summary goes to build/fuzz/<target>.result,
# and the file's first word says whether it passed.
run_target() {
  local target="$1" work="build/fuzz/corpus/$1" log="build/fuzz/$1.log" result="build/fuzz/$1.result"
  mkdir -p "$work"
  local args=(-max_len=65536 -timeout=1 -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1
              -artifact_prefix="build/fuzz/artifacts/$target-")
  local dict
  dict=$(dictionary "$target")
  [ -n "$dict" ] && args+=(-dict="$dict")
  if "build/fuzz/bin/fuzz_$target" "${args[@]}" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    local summary
    summary=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    echo "passed $target: ${summary:-no run line}" >"$result"
  else
    { echo "failed $target: FAILED (see $log)"
      grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true; } >"$result"
  fi
}

# The targets run side by side, one for each processor given (JOBS); each is
# a single process, so none takes more than its own processor.
parallel="${JOBS:-$(nproc)}"
running=0
for target in $targets; do
  rm -f "build/fuzz/$target.result"
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=0
for target in $targets; do
  result="build/fuzz/$target.result"
  if [ ! -f "$result" ]; then
    echo "$target: FAILED (no result)"
    failed=1
    continue
  fi
  read -r verdict _ <"$result"
  sed -e '1s/^[a-z]* //' "$result"
  [ "$verdict" = "passed" ] || failed=1
done
exit $failed
