#!/bin/sh
# Runs a test program inside a network namespace of its own whose only
# interface is the loopback, and a mount namespace of its own in which the
# system's resolver asks the name server on 127.0.0.1 alone (listed three
# times), five rounds of 30 s each: a lookup lasts 450 s unless answered (the
# files of silent-name-server/ are mounted over
# /etc/resolv.conf, /etc/nsswitch.conf and /etc/hosts there). The test plays
# that name server (SilentNameServer.h); no lookup can leave the machine.
# Exits with 77 (skipped) where these namespaces are not allowed. Inside them
# every test must run: a test that skips (its name server not ready, a
# program not built) or a filter that selects none fails the run, as a test
# that fails does (the program's GoogleTest report says which ran how).
set -u
conf=$(cd "$(dirname "$0")" && pwd)/silent-name-server
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "unshare or ip is missing: skipped"
  exit 77
fi
if ! unshare --user --map-root-user --net --mount true 2>/dev/null; then
  echo "network and mount namespaces are not allowed here: skipped"
  exit 77
fi
report=$(mktemp "${TMPDIR:-/tmp}/silent-name-server-XXXXXX.json") || exit 1
trap 'rm -f "$report"' EXIT
GTEST_OUTPUT="json:$report" unshare --user --map-root-user --net --mount sh -c '
  set -e
  conf=$1
  shift
  ip link set lo up
  mount --bind "$conf/resolv.conf" /etc/resolv.conf
  mount --bind "$conf/hosts" /etc/hosts
  if [ -e /etc/nsswitch.conf ]; then mount --bind "$conf/nsswitch.conf" /etc/nsswitch.conf; fi
  # a cache daemon of the machine would answer in the resolver'"'"'s place
  for d in /run/nscd /var/run/nscd; do
    if [ -d "$d" ]; then mount -t tmpfs none "$d"; fi
  done
  unset RES_OPTIONS LOCALDOMAIN HOSTALIASES
  exec "$@"
' run-with-silent-name-server "$conf" "$@"
status=$?
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
python3 - "$report" <<'EOF'
import json
import sys

try:
    with open(sys.argv[1], encoding="utf-8") as f:
        report = json.load(f)
except (OSError, ValueError) as e:
    sys.exit(f"no test report of the program inside the namespaces: {e}")
ran = 0
skipped = []
for suite in report.get("testsuites", []):
    for test in suite.get("testsuite", []):
        name = f"{suite.get('name')}.{test.get('name')}"
        if test.get("result") == "SKIPPED":
            skipped.append(name)
        elif test.get("result") == "COMPLETED" and test.get("status") == "RUN":
            ran += 1
for name in skipped:
    print(f"{name} skipped inside the namespaces, where it must run: failed")
if skipped or ran == 0:
    sys.exit(1 if skipped else "no test ran inside the namespaces: failed")
EOF
