#!/usr/bin/env bash
# Builds the benchmarks (Release) in their own build directory, runs them and prints the figures.
#
#   bench/run.sh [build directory]        default: build-bench
#
# FRAMES=n sets the frames per frame-rate measurement; LOAD_REPETITIONS=n the repetitions of
# the loading benchmarks; LAUNCHES=n the launches of each program in the start-up benchmark. The
# frame and start-up benchmarks run under their own Xvfb (Mesa llvmpipe) unless USE_DISPLAY=1
# asks for the current DISPLAY. The program's own output of the frame benchmark (model loading,
# particle steps) goes to <build directory>/frame_bench.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-bench}
case $build in /*) ;; *) build="$root/$build" ;; esac

cmake -S "$root" --preset bench -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target load_bench frame_bench startup_bench >/dev/null

models=$(find "$root/scene" -maxdepth 1 -name '*.obj' | wc -l)
if [ "$models" -lt 16 ]; then
  echo "note: scene/ holds $models of the 16 model files; the missing ones draw nothing" >&2
fi

echo "=== Model loading ==="
"$build/bench/load_bench" --benchmark_repetitions="${LOAD_REPETITIONS:-5}" --benchmark_report_aggregates_only=true

# on_display COMMAND...: runs the command on the current DISPLAY or on an Xvfb of its own.
on_display() {
  if [ -n "${USE_DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1024x768x24" "$@"
  fi
}

echo
echo "=== Frame rate ==="
{ on_display "$build/bench/frame_bench" "$root/scene" "${FRAMES:-30}" >"$build/frame_bench.log"; } 2>&1

echo
echo "=== Start-up ==="
on_display "$build/bench/startup_bench" "${LAUNCHES:-20}"
