#!/usr/bin/env bash
# Sets up and builds (see setup.sh), checks the formatting of the sources and the shell scripts,
# then runs every check and test in six parts side by side:
#   model_reader_fuzz, model_reader_diff_fuzz
#            the two fuzzers of the model reader, each for a fixed number of inputs from a fixed
#            seed, which replays exactly (see tests/fuzz/run.sh, which also makes longer runs);
#            they take longest, on one core each, and start first
#   sanitize the unit tests and one program run built with the sanitizers (see sanitize.sh)
#   tests    the tests of build/
#   web      the browser build (build-web/) and its browser test against build/'s program (web.sh)
#   analysis clang-tidy and cppcheck over source/, web/ and tests/support/ (analyse.sh)
# The parts share the cores rather than each taking all of them: together they hold one and a half
# job slots per core (tools/job_slots.sh; the half keeps the cores busy while jobs wait for the
# disk, the X server or a test program's events), each build taking slots for its jobs as make
# runs them, each fuzzer one, each ctest one for each test it runs at once, half as many as there
# are cores, and the analysis one for each file it analyses at once.
# Each part runs in a process group of its own and writes its output to build/ci-logs/PART.log. A
# part that fails shows its whole log at the end, with how to run it again, and fails the run; the
# others show their summaries, with each test that did not run and why. Where CI is set, a test
# that was skipped (it could not run here) fails its part too (ctest.sh).
#
# Everything runs with TMPDIR a directory of the run's own, removed at the end, so that nothing the
# tests leave in the temporary directory, passing, failing or stopped, outlives the run. Ctrl+C or
# SIGTERM at any moment, set-up included, stops all that the script has started (TERM to each of
# its process groups, KILL to what is left 5 s later) and ends it with status 130 or 143.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/checkout_owner.sh

# Every command that takes time runs as a job of its own (a process group), in the background while
# the script waits for it: a signal then reaches the script at once, rather than when the command
# ends, and the script stops the whole job.
set -m
jobs_started=()
# job COMMAND...: runs the command as a job and waits for it; fails as it fails.
job() {
  "$@" &
  jobs_started+=("$!")
  wait "$!"
}
# Stops every job that still runs, with all that it started.
stop_jobs() {
  local groups=() pid tries listed
  listed=$(jobs -p)
  for pid in "${jobs_started[@]}" $listed; do
    if kill -0 -- "-$pid" 2>/dev/null; then
      groups+=("-$pid")
    fi
  done
  ((${#groups[@]})) || return 0
  kill -TERM -- "${groups[@]}" 2>/dev/null || true
  for ((tries = 0; tries < 50; tries++)); do
    for pid in "${groups[@]}"; do
      if kill -0 -- "$pid" 2>/dev/null; then
        sleep 0.1
        continue 2
      fi
    done
    return 0
  done
  kill -KILL -- "${groups[@]}" 2>/dev/null || true
}
finish() {
  trap '' INT TERM
  set +m  # no notice for each job stopped
  stop_jobs
  if [ -n "${scratch:-}" ]; then
    rm -rf "$scratch"
  fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

outer_tmpdir="${TMPDIR:-}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pallwick-test.XXXXXX")
chmod 755 "$scratch"  # a test run as another user (nobody) reaches its own files in it
export TMPDIR="$scratch"

job tools/setup.sh
# Run as root on a checkout of a normal user's, setup.sh has installed the packages and built as
# that user; the rest runs as that user too (no test needs root), so that all it leaves is theirs.
owner=$(checkout_owner)
if [ -n "$owner" ]; then
  finish
  trap - EXIT INT TERM
  if [ -n "$outer_tmpdir" ]; then
    export TMPDIR="$outer_tmpdir"
  else
    unset TMPDIR
  fi
  as_owner "$owner" tools/test.sh "$@"
fi

# Every C and C++ source as clang-format (.clang-format) writes it, and every shell script clean
# for shellcheck.
check_sources() {
  find source tests modelgen bench web \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror &&
    shellcheck -S warning tools/*.sh tests/fuzz/run.sh bench/run.sh .ci/run data/pallwick.in
}
job check_sources
checked=$SECONDS

# The job slots: a pipe that this script holds open for the whole run (a pipe that nobody holds
# loses what it holds), with one byte for each free slot.
cores=$(nproc)
half=$((cores / 2 > 2 ? cores / 2 : 2))
slots=$((cores + half))
mkfifo "$scratch/job-slots"
exec 9<>"$scratch/job-slots"
printf "%${slots}s" '' | tr ' ' + >&9
export PALLWICK_JOB_SLOTS="$scratch/job-slots"

logs=build/ci-logs
rm -rf "$logs"
mkdir -p "$logs"
parts=()
declare -A pid=() again=()
# part NAME AGAIN COMMAND...: runs the command as a job, its output in the log of NAME and its
# time in NAME.seconds; AGAIN tells how to run it again by hand.
part() {
  local name="$1"
  again[$name]="$2"
  shift 2
  (
    exec 9>&-
    status=0
    "$@" || status=$?
    echo "$SECONDS" >"$logs/$name.seconds"
    exit "$status"
  ) >"$logs/$name.log" 2>&1 &
  pid[$name]=$!
  jobs_started+=("$!")
  parts+=("$name")
}

started=$SECONDS
# The first of the two to get there builds the fuzzers (in build-fuzz/) for both.
for pass in "model_reader_fuzz 400000" "model_reader_diff_fuzz 100000"; do
  read -r fuzzer runs <<<"$pass"
  part "$fuzzer" \
    "run again with: FUZZ_TARGET=$fuzzer tests/fuzz/run.sh --runs $runs --seed 1 (an input that broke the reader is kept in build-fuzz/crashes/)" \
    env FUZZ_TARGET="$fuzzer" tests/fuzz/run.sh --runs "$runs" --seed 1
done
part sanitize "tools/sanitize.sh" env CTEST_PARALLEL_LEVEL="$half" tools/sanitize.sh
part tests "ctest --preset default" tools/ctest.sh --preset default -j"$half"
part web "tools/web.sh --test" tools/web.sh --test
part analysis "tools/analyse.sh" tools/analyse.sh

failed=()
for name in "${parts[@]}"; do
  if wait "${pid[$name]}"; then
    echo "=== $name: passed in $(($(cat "$logs/$name.seconds") - started)) s"
    case $name in
      *fuzz) grep -E '^(Replaying|Done|stat::)' "$logs/$name.log" || true ;;
      sanitize) grep -E 'sanitized_run|tests passed|Total Test time|^skipped ' "$logs/$name.log" || true ;;
      tests) cat "$logs/$name.log" ;;
      web) grep -E '^[0-9]+: (ok|.* differ by)|tests passed|SKIPPED|^skipped ' "$logs/$name.log" || true ;;
      analysis) cat "$logs/$name.log" ;;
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
echo "=== tools/test.sh: $((SECONDS - started)) s for the parts, $checked s for the set-up and the checks before them"
((${#failed[@]} == 0))
