#!/usr/bin/env bash
# Runs the program with scene/ as its working directory. First checks that there is a display,
# then installs what building and running the program needs and builds it into build/ (see
# setup.sh --program). Arguments go to the program. Run as root on a checkout of a normal user's,
# it installs packages as root but builds and runs the program as the owner of the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/checkout_owner.sh

headless="xvfb-run -a -s '-screen 0 1024x768x24' tools/run.sh"
if [ -z "${DISPLAY:-}" ]; then
  echo "pallwick opens a window and needs an X display, but DISPLAY is not set." >&2
  echo "Run it from a desktop session, or under a virtual display:  $headless" >&2
  exit 1
fi
# xdpyinfo (x11-utils) is there once the test set-up has run; without it the program reports a
# display it cannot open itself.
if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
  echo "pallwick cannot open the X display \"$DISPLAY\"." >&2
  echo "Run it from a desktop session, or under a virtual display:  $headless" >&2
  exit 1
fi

tools/setup.sh --program
cd scene
owner=$(checkout_owner)
if [ -n "$owner" ]; then
  exec runuser -u "$owner" -- ../build/pallwick "$@"
fi
exec ../build/pallwick "$@"
