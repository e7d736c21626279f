#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UBSan in build-asan/ and runs them
# there: the unit tests and one sanitized run of the program (tests/e2e/test_sanitized.py) in
# place of the end-to-end tests, which are too slow under the sanitizers. Needs the packages of
# setup.sh. Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

cmake --preset sanitize "$@"
cmake --build --preset sanitize -j"$jobs"
# The test preset sets the sanitizers' options and leaves out the end-to-end tests.
tools/ctest.sh --preset sanitize -j"$jobs"
