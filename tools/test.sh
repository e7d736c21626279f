#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then runs every test: the tests of build/, the unit tests
# and one program run built with the sanitizers (see sanitize.sh), and one-minute fuzzing passes
# over the model reader (see tests/fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
tools/sanitize.sh

# One minute for each model reader fuzzer: the record checks, and the comparison with the former
# reader. libFuzzer writes a line per new input: keep them in a log, and show it all only on failure.
mkdir -p build-fuzz
for fuzzer in model_reader_fuzz model_reader_diff_fuzz; do
  if ! FUZZ_TARGET=$fuzzer tests/fuzz/run.sh 60 >"build-fuzz/$fuzzer.log" 2>&1; then
    cat "build-fuzz/$fuzzer.log"
    echo "The fuzzer $fuzzer failed; the input is in build-fuzz/crashes/." >&2
    exit 1
  fi
  grep -E '^(Replaying|Done|stat::)' "build-fuzz/$fuzzer.log"
done
