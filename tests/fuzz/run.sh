#!/usr/bin/env bash
# Builds the model reader fuzzers (see build.sh) and runs one for a bounded time over the seeds.
#
#   tests/fuzz/run.sh SECONDS [libFuzzer options...]     for example: run.sh 1800 -fork=4
#
# FUZZ_TARGET chooses the fuzzer: model_reader_fuzz (the default) checks the record that the
# reader leaves; model_reader_diff_fuzz compares the reader with the former one.
# FUZZ_DIR (default build-fuzz/ at the top of the tree) holds the programs, corpus/TARGET/ that
# the run grows, and crashes/ with any input that broke the reader, named after the fuzzer.
# Exits non-zero on a crash. FUZZ_MAX_LEN (default 4096) bounds the length of the inputs that
# the fuzzer makes up.
set -euo pipefail
shopt -s nullglob
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [libFuzzer options...]" >&2
  exit 2
fi
seconds="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"
out="${FUZZ_DIR:-$here/../../build-fuzz}"
"$here/build.sh" "$out"
out="$(cd "$out" && pwd)"
target="${FUZZ_TARGET:-model_reader_fuzz}"
if ! [ -x "$out/$target" ]; then
  echo "$0: no fuzzer named $target" >&2
  exit 2
fi

mkdir -p "$out/corpus/$target" "$out/crashes"
found=()
[ -d "$here/crashes-found" ] && found=("$here/crashes-found")

# Every seed once as it is, the big ones at the record limit included; inputs that once broke
# the reader and have been fixed since are run again here too.
replay=("$out"/seeds/* "$here"/corpus/*)
((${#found[@]})) && replay+=("$here"/crashes-found/*)
echo "Replaying ${#replay[@]} inputs"
"$out/$target" -artifact_prefix="$out/crashes/$target-" "${replay[@]}" 2>"$out/replay-$target.log" || {
  cat "$out/replay-$target.log" >&2
  exit 1
}

# Then the fuzzing proper. Inputs stay short (FUZZ_MAX_LEN bytes) so that a run tries many of
# them: one at the record limit takes a hundred times longer. The first directory receives
# the new inputs; the others are only read.
exec "$out/$target" \
  -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-4096}" -timeout=10 -print_final_stats=1 \
  -dict="$here/model_reader.dict" -artifact_prefix="$out/crashes/$target-" \
  "$@" "$out/corpus/$target" "$here/corpus" "${found[@]}"
