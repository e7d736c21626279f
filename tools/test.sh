#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then runs every test: the tests of build/, the unit tests
# and one program run built with the sanitizers (see sanitize.sh), and a one-minute fuzzing pass
# over the model reader (see tests/fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
tools/sanitize.sh

# libFuzzer writes a line per new input: keep them in a log, and show it all only on failure.
mkdir -p build-fuzz
if ! tests/fuzz/run.sh 60 >build-fuzz/fuzz.log 2>&1; then
  cat build-fuzz/fuzz.log
  echo "The model reader fuzzer failed; the input is in build-fuzz/crashes/." >&2
  exit 1
fi
grep -E '^(Replaying|Done|stat::)' build-fuzz/fuzz.log
