#!/usr/bin/env bash
# Builds pallwick for the browser (the web preset: build-web/pallwick.html with its .js, .wasm and
# .data) and serves it on this machine only.
#
#   tools/web.sh [PORT]   builds, then serves build-web/ on 127.0.0.1:PORT (8080 unless given)
#                         and prints the address to open; Ctrl+C stops it
#   tools/web.sh --test   builds, then runs the browser test, which compares the page with the
#                         desktop program of build/ (tools/setup.sh builds that); without
#                         Emscripten it says so and passes, unless CI is set
#
# The build needs Debian's emscripten and libfast-float-dev, the test chromium too; tools/setup.sh
# installs them with the test packages.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/job_slots.sh

test=0
port=8080
if [ "${1:-}" = "--test" ]; then
  test=1
elif [ -n "${1:-}" ]; then
  port="$1"
fi

if ! command -v emcc >/dev/null; then
  message="the browser build needs Emscripten (emcc), which is not installed: apt-get install emscripten libfast-float-dev"
  if ((test)) && [ -z "${CI:-}" ]; then
    echo "SKIPPED: $message"
    exit 0
  fi
  echo "$message" >&2
  exit 1
fi

cmake --preset web
shared_build --preset web
if ((test)); then
  exec tools/ctest.sh --preset web --verbose
fi
echo "pallwick is served at http://127.0.0.1:$port/pallwick.html (Ctrl+C stops it)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web "$port"
