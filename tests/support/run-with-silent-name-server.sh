#!/bin/sh
# Runs a test program inside a network namespace of its own whose only
# interface is the loopback, and a mount namespace of its own in which the
# system's resolver asks the name server on 127.0.0.1 alone, once, with a
# time-out of 30 s (the files of silent-name-server/ are mounted over
# /etc/resolv.conf, /etc/nsswitch.conf and /etc/hosts there). The test plays
# that name server (SilentNameServer.h); no lookup can leave the machine.
# Exits with 77 (skipped) where these namespaces are not allowed.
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
exec unshare --user --map-root-user --net --mount sh -c '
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
