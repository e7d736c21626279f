#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UBSan in build-asan/, runs the unit
# tests there, then one sanitized end-to-end run of the program (tests/sanitize/run_program.sh).
# Needs the packages of setup.sh. Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

cmake -S . -B build-asan -DPALLWICK_SANITIZE=ON -DPALLWICK_WERROR=ON "$@"
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The e2e_ tests drive the program on a display and are slow under the sanitizers; the single
# sanitized program run below takes their place.
ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^e2e_'
tests/sanitize/run_program.sh build-asan/pallwick
