#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
scripts/build.sh default
bin=build/default/bin/wardwell
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" "$@"
fi
exec "$bin" "$@"
