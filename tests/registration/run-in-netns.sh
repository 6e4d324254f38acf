#!/bin/sh
# Runs a test program inside a network namespace of its own whose only
# interface is the loopback, set up for broadcast and multicast, so that
# discovery tests can broadcast without reaching any real network.
# Exits with 77 (skipped) where user and network namespaces are not allowed.
set -u
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "unshare or ip is missing: skipped"
  exit 77
fi
if ! unshare --user --map-root-user --net true 2>/dev/null; then
  echo "network namespaces are not allowed here: skipped"
  exit 77
fi
exec unshare --user --map-root-user --net sh -c '
  set -e
  ip link set lo up
  ip link set lo multicast on
  ip route add broadcast 255.255.255.255 dev lo src 127.0.0.1 table local
  ip route add 224.0.0.0/4 dev lo
  exec "$@"
' run-in-netns "$@"
