#!/usr/bin/env bash
# Sets up and builds (see setup.sh), checks the formatting of the sources and the shell scripts,
# then runs every test in four parts side by side:
#   model_reader_fuzz, model_reader_diff_fuzz
#            the two fuzzers of the model reader, each for a fixed number of inputs from a fixed
#            seed, which replays exactly (see tests/fuzz/run.sh, which also makes longer runs);
#            they take longest, on one core each, and start first
#   sanitize the unit tests and one program run built with the sanitizers (see sanitize.sh)
#   tests    the tests of build/
#   web      the browser build (build-web/) and its browser test against build/'s program (web.sh)
# Each part runs in a process group of its own and writes its output to build/ci-logs/PART.log.
# Ctrl+C or SIGTERM stops every part, with all that it started. A part that fails shows its whole
# log at the end, with how to run it again, and fails the run; the others show their summaries.
# Where CI is set, a test that was skipped (it could not run here) fails its part too (ctest.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/checkout_owner.sh
tools/setup.sh
# Run as root on a checkout of a normal user's, setup.sh has installed the packages and built as
# that user; the rest runs as that user too (no test needs root), so that all it leaves is theirs.
owner=$(checkout_owner)
if [ -n "$owner" ]; then
  exec runuser -u "$owner" -- tools/test.sh "$@"
fi

# Every C and C++ source as clang-format (.clang-format) writes it, and every shell script clean
# for shellcheck.
find source tests tools bench web \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
shellcheck -S warning tools/*.sh tests/fuzz/run.sh bench/run.sh .ci/run data/pallwick.in

logs=build/ci-logs
rm -rf "$logs"
mkdir -p "$logs"
parts=()
declare -A pid=() again=()
# Background jobs get process groups of their own, so that a part can be stopped with everything
# it started.
set -m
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
# Stops every part that still runs: its whole process group, gently first.
stop_parts() {
  local name
  for name in "${parts[@]}"; do
    kill -TERM -- "-${pid[$name]}" 2>/dev/null || true
  done
  sleep 2
  for name in "${parts[@]}"; do
    kill -KILL -- "-${pid[$name]}" 2>/dev/null || true
  done
}
trap 'stop_parts; exit 130' INT
trap 'stop_parts; exit 143' TERM

started=$SECONDS
# The first of the two to get there builds the fuzzers (in build-fuzz/) for both.
for pass in "model_reader_fuzz 400000" "model_reader_diff_fuzz 100000"; do
  read -r fuzzer runs <<<"$pass"
  part "$fuzzer" \
    "run again with: FUZZ_TARGET=$fuzzer tests/fuzz/run.sh --runs $runs --seed 1 (an input that broke the reader is kept in build-fuzz/crashes/)" \
    env FUZZ_TARGET="$fuzzer" tests/fuzz/run.sh --runs "$runs" --seed 1
done
part sanitize "tools/sanitize.sh" tools/sanitize.sh
part tests "ctest --preset default" tools/ctest.sh --preset default -j"$(nproc)"
part web "tools/web.sh --test" tools/web.sh --test
set +m

failed=()
for name in "${parts[@]}"; do
  if wait "${pid[$name]}"; then
    echo "=== $name: passed in $(($(cat "$logs/$name.seconds") - started)) s"
    case $name in
      *fuzz) grep -E '^(Replaying|Done|stat::)' "$logs/$name.log" || true ;;
      sanitize) grep -E 'sanitized_run|tests passed|Total Test time' "$logs/$name.log" || true ;;
      tests) cat "$logs/$name.log" ;;
      web) grep -E '^[0-9]+: (ok|.* differ by)|tests passed|SKIPPED' "$logs/$name.log" || true ;;
    esac
  else
    failed+=("$name")
  fi
done
for name in "${failed[@]}"; do
  echo "=== $name: FAILED; its log ($logs/$name.log):"
  cat "$logs/$name.log"
done
for name in "${failed[@]}"; do
  echo "=== $name: FAILED; ${again[$name]}" >&2
done
((${#failed[@]} == 0))
