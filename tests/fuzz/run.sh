#!/usr/bin/env bash
# Builds the model reader fuzzers with CMake (see CMakeLists.txt here) and runs one over the seeds,
# in one of two ways:
#
#   tests/fuzz/run.sh --runs N --seed S           N inputs made from the seed S, over the committed
#                                                 corpus and the seeds only: the same command
#                                                 replays a run exactly (what CI does)
#   tests/fuzz/run.sh SECONDS [libFuzzer options...]
#                                                 fuzzing for that long, growing the corpus in
#                                                 FUZZ_DIR/corpus/TARGET; for example
#                                                 run.sh 1800 -fork=2
#
# FUZZ_TARGET chooses the fuzzer: model_reader_fuzz (the default) checks the record that the
# reader leaves; model_reader_diff_fuzz compares the reader with the oracle in tests/oracle.
# FUZZ_DIR (default build-fuzz/ at the top of the tree) is their build directory, configured on the
# first run with clang-14 (or CC_FUZZ and CXX_FUZZ); it holds the corpora too, and crashes/ with
# any input that broke the reader, named after the fuzzer. Runs side by side share the build.
# Exits non-zero on a crash. FUZZ_MAX_LEN (default 4096) bounds the length of the inputs that
# the fuzzer makes up.
set -euo pipefail
shopt -s nullglob
usage() {
  echo "usage: $0 --runs N --seed S   or   $0 SECONDS [libFuzzer options...]" >&2
  exit 2
}
number='^[0-9]+$'
if [ "${1:-}" = --runs ]; then
  if ! { [ $# -eq 4 ] && [ "$3" = --seed ] && [[ "$2" =~ $number ]] && [[ "$4" =~ $number ]]; }; then
    usage
  fi
  limits=(-runs="$2" -seed="$4")
  grow=0
  shift 4
else
  if ! { [ $# -ge 1 ] && [[ "$1" =~ $number ]]; }; then
    usage
  fi
  limits=(-max_total_time="$1")
  grow=1
  shift
fi
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# Under tools/test.sh the build and the runs take their share of its job slots.
source "$root/tools/job_slots.sh"
out="${FUZZ_DIR:-$root/build-fuzz}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
target="${FUZZ_TARGET:-model_reader_fuzz}"
case "$target" in
  model_reader_fuzz | model_reader_diff_fuzz) ;;
  *)
    echo "$0: no fuzzer named $target" >&2
    exit 2
    ;;
esac

# One build at a time in the build directory: a second run waits here, then finds it done.
(
  flock 9
  if [ ! -f "$out/CMakeCache.txt" ]; then
    cmake -S "$root" --preset fuzz -B "$out" -DCMAKE_C_COMPILER="${CC_FUZZ:-clang-14}" \
      -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++-14}" >/dev/null
  fi
  shared_build "$out" --target fuzzers >/dev/null
) 9>"$out/.build-lock"
program="$out/tests/fuzz/$target"

# New inputs go to the first corpus directory: a growing one for a timed run, a fresh one for a
# replayable run, which must start from the same inputs every time.
if ((grow)); then
  corpus="$out/corpus/$target"
else
  corpus="$out/replayable-corpus/$target"
  rm -rf "$corpus"
fi
mkdir -p "$corpus" "$out/crashes"
found=()
[ -d "$here/crashes-found" ] && found=("$here/crashes-found")

# Every seed once as it is, the big ones at the record limit included; inputs that once broke
# the reader and have been fixed since are run again here too.
replay=("$out"/tests/fuzz/seeds/* "$here"/corpus/*)
((${#found[@]})) && replay+=("$here"/crashes-found/*)
echo "Replaying ${#replay[@]} inputs"
with_slots 1 "$program" -artifact_prefix="$out/crashes/$target-" "${replay[@]}" 2>"$out/replay-$target.log" || {
  cat "$out/replay-$target.log" >&2
  exit 1
}

# Then the fuzzing proper. Inputs stay short (FUZZ_MAX_LEN bytes) so that a run tries many of
# them: one at the record limit takes a hundred times longer. The first directory receives
# the new inputs; the others are only read.
with_slots 1 "$program" \
  "${limits[@]}" -max_len="${FUZZ_MAX_LEN:-4096}" -timeout=10 -print_final_stats=1 \
  -dict="$here/model_reader.dict" -artifact_prefix="$out/crashes/$target-" \
  "$@" "$corpus" "$here/corpus" "${found[@]}"
