#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then runs every test: the tests of build/, the unit tests
# and one program run built with the sanitizers (see sanitize.sh), and a one-minute fuzzing pass
# over the model reader (see tests/fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
tools/sanitize.sh
tests/fuzz/run.sh 60
