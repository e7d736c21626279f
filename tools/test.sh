#!/usr/bin/env bash
# Sets up and builds (see setup.sh), checks the formatting of the sources, then runs every test:
# the tests of build/, the unit tests and one program run built with the sanitizers (see
# sanitize.sh), and a fuzzing pass over the model reader of a fixed number of inputs from a fixed
# seed, which replays exactly (see tests/fuzz/run.sh, which also makes longer runs).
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

ctest --test-dir build --output-on-failure -j"$(nproc)"
tools/sanitize.sh

# The two model reader fuzzers: the record checks, and the comparison with the former reader.
# libFuzzer writes a line per new input: keep them in a log, and show it all only on failure.
mkdir -p build-fuzz
for pass in "model_reader_fuzz 400000" "model_reader_diff_fuzz 100000"; do
  read -r fuzzer runs <<<"$pass"
  replay="FUZZ_TARGET=$fuzzer tests/fuzz/run.sh --runs $runs --seed 1"
  if ! env $replay >"build-fuzz/$fuzzer.log" 2>&1; then
    cat "build-fuzz/$fuzzer.log"
    echo "The fuzzer $fuzzer failed; the input is in build-fuzz/crashes/. Replay: $replay" >&2
    exit 1
  fi
  grep -E '^(Replaying|Done|stat::)' "build-fuzz/$fuzzer.log"
done
