#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then runs the program with scene/ as its working directory.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "pallwick opens a window and needs an X display, but DISPLAY is not set." >&2
  echo "Run it from a desktop session, or under a virtual display:  xvfb-run -s '-screen 0 1024x768x24' tools/run.sh" >&2
  exit 1
fi
cd scene
exec ../build/pallwick "$@"
