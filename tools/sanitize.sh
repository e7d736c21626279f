#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UBSan in build-asan/ and runs them
# there: the unit tests and one sanitized run of the program (tests/e2e/test_sanitized.py) in
# place of the end-to-end tests, which are too slow under the sanitizers. Needs the packages of
# setup.sh. Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

cmake -S . -B build-asan -DPALLWICK_SANITIZE=ON -DPALLWICK_WERROR=ON "$@"
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE '^e2e$'
