#!/usr/bin/env bash
# Builds pallwick for the browser (the web preset: build-web/pallwick.html with its .js, .wasm and
# .data) and serves it, compressed, from this machine.
#
#   tools/web.sh [--lan] [PORT]   builds, then serves build-web/ on 127.0.0.1:PORT (8080 unless
#                                 given) and prints the address to open; with --lan, on every
#                                 address of this machine, so that a phone or a tablet on the same
#                                 network can open it too. Ctrl+C stops it.
#   tools/web.sh --test           builds, then runs the browser test in Chromium and in Firefox,
#                                 which compares the page with the desktop program of build/
#                                 (tools/setup.sh builds that); without Emscripten it says so and
#                                 passes, unless CI is set
#
# A build-web/ configured already is built as it is (CMake configures it again by itself when its
# CMake files change). The build needs Debian's emscripten and libfast-float-dev, the test chromium
# and firefox-esr too; tools/setup.sh installs them with the test packages.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/job_slots.sh

test=0
lan=()
port=8080
for argument in "$@"; do
  case "$argument" in
    --test) test=1 ;;
    --lan) lan=(--lan) ;;
    *[!0-9]* | '')
      echo "usage: tools/web.sh [--lan] [PORT] | --test" >&2
      exit 2
      ;;
    *) port="$argument" ;;
  esac
done

if ! command -v emcc >/dev/null; then
  message="the browser build needs Emscripten (emcc), which is not installed: apt-get install emscripten libfast-float-dev"
  if ((test)) && [ -z "${CI:-}" ]; then
    echo "SKIPPED: $message"
    exit 0
  fi
  echo "$message" >&2
  exit 1
fi

[ -f build-web/CMakeCache.txt ] || cmake --preset web
shared_build --preset web
if ((test)); then
  # The two browsers' tests side by side, two processors each.
  exec tools/ctest.sh --preset web --verbose -j4
fi
exec node web/serve.mjs build-web --port "$port" "${lan[@]}"
