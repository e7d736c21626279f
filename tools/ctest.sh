#!/usr/bin/env bash
# Runs ctest with the arguments given, as it is, except that where CI is set a test that did not
# run (skipped because something it needs is missing here) fails the run as a failed test would.
set -uo pipefail
output=$(mktemp)
trap 'rm -f "$output"' EXIT
ctest "$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if [ -n "${CI:-}" ] && grep -q '^The following tests did not run:' "$output"; then
  echo "CI is set: the tests above that did not run fail the run; each says what it is missing"
  status=1
fi
exit "$status"
