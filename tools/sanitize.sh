#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UBSan in build-asan/ and runs them
# there: the unit tests and one sanitized run of the program (tests/e2e/test_sanitized.py) in
# place of the end-to-end tests, which are too slow under the sanitizers. Needs the packages of
# setup.sh. Extra arguments go to the CMake configure step. It builds with one job per core, or
# with its share of tools/test.sh's job slots (job_slots.sh), and runs CTEST_PARALLEL_LEVEL tests
# at once (one per core unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/job_slots.sh

cmake --preset sanitize "$@"
shared_build --preset sanitize
# The test preset sets the sanitizers' options and leaves out the end-to-end tests.
tools/ctest.sh --preset sanitize -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
