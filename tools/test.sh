#!/usr/bin/env bash
# Sets up and builds (see setup.sh), checks the formatting of the sources, then runs every test in
# four parts side by side:
#   model_reader_fuzz, model_reader_diff_fuzz
#            the two fuzzers of the model reader, each for a fixed number of inputs from a fixed
#            seed, which replays exactly (see tests/fuzz/run.sh, which also makes longer runs);
#            they take longest, on one core each, and start first
#   sanitize the unit tests and one program run built with the sanitizers (see sanitize.sh)
#   tests    the tests of build/
# Each part writes its output to build/ci-logs/PART.log. A part that fails shows its whole log at
# the end, with how to run it again, and fails the run; the others show their summaries.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sudo_user.sh
tools/setup.sh
# Run as root through sudo, setup.sh builds as the user who ran sudo, and the tests run as root
# (the full-disk test mounts a tmpfs); whatever they leave in the build directories is given back.
user=$(sudo_user)
if [ -n "$user" ]; then
  trap 'chown -R "$user:" build build-asan build-fuzz 2>/dev/null || true' EXIT
fi

# Every C and C++ source as clang-format (.clang-format) writes it.
find source tests tools bench \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

logs=build/ci-logs
rm -rf "$logs"
mkdir -p "$logs"
parts=()
declare -A pid=() again=()
# part NAME AGAIN COMMAND...: runs the command in the background, its output in the log of NAME
# and its time in NAME.seconds; AGAIN tells how to run it again by hand.
part() {
  local name="$1"
  again[$name]="$2"
  shift 2
  (
    status=0
    "$@" || status=$?
    echo "$SECONDS" >"$logs/$name.seconds"
    exit "$status"
  ) >"$logs/$name.log" 2>&1 &
  pid[$name]=$!
  parts+=("$name")
}
# A run that is stopped stops its parts.
trap 'for p in "${pid[@]}"; do kill "$p" 2>/dev/null || true; done' INT TERM

started=$SECONDS
# The first of the two to get there builds the fuzzers (in build-fuzz/) for both.
for pass in "model_reader_fuzz 400000" "model_reader_diff_fuzz 100000"; do
  read -r fuzzer runs <<<"$pass"
  replay="FUZZ_TARGET=$fuzzer tests/fuzz/run.sh --runs $runs --seed 1"
  part "$fuzzer" "run again with: $replay (an input that broke the reader is kept in build-fuzz/crashes/)" env $replay
done
part sanitize "tools/sanitize.sh" tools/sanitize.sh
part tests "ctest --test-dir build --output-on-failure" ctest --test-dir build --output-on-failure -j"$(nproc)"

failed=()
for name in "${parts[@]}"; do
  if wait "${pid[$name]}"; then
    echo "=== $name: passed in $(($(cat "$logs/$name.seconds") - started)) s"
    case $name in
      *fuzz) grep -E '^(Replaying|Done|stat::)' "$logs/$name.log" ;;
      sanitize) grep -E 'sanitized_run|tests passed|Total Test time' "$logs/$name.log" ;;
      tests) cat "$logs/$name.log" ;;
    esac
  else
    failed+=("$name")
  fi
done
for name in "${failed[@]}"; do
  echo "=== $name: FAILED; its log ($logs/$name.log):"
  cat "$logs/$name.log"
  echo "=== $name: FAILED; ${again[$name]}" >&2
done
((${#failed[@]} == 0))
