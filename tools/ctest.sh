#!/usr/bin/env bash
# Runs ctest with the arguments given, as it is, and then lists each test that did not run (skipped
# because something it needs is missing here) with its reason, one line each starting "skipped ",
# which ctest itself leaves in Testing/Temporary/LastTest.log. Where CI is set, a test that did not
# run fails the run as a failed test would. Under tools/test.sh it holds one of the shared job slots
# (job_slots.sh) for each test it runs at once (-j N, else CTEST_PARALLEL_LEVEL, else 1).
set -uo pipefail
source "$(dirname "$0")/job_slots.sh"
output=$(mktemp)
results=$(mktemp)
trap 'rm -f "$output" "$results"' EXIT

at_once=${CTEST_PARALLEL_LEVEL:-1}
arguments=("$@")
for ((i = 0; i < ${#arguments[@]}; i++)); do
  case ${arguments[i]} in
    -j | --parallel) at_once=${arguments[i + 1]:-1} ;;
    -j*) at_once=${arguments[i]#-j} ;;
    --parallel=*) at_once=${arguments[i]#--parallel=} ;;
  esac
done
[[ $at_once =~ ^[1-9][0-9]*$ ]] || at_once=1

take_slots "$at_once"
ctest "$@" --output-junit "$results" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
give_slots "$at_once"

# The tests that ctest lists as not run (skipped or disabled; a test it could not start fails), and
# the reason of each: the lines "SKIPPED ..." or "SKIPPED: ..." that it printed (see
# tests/e2e/harness.py), or else what ctest says of it.
not_run=$(sed -n '/^The following tests did not run:$/,/^$/s/^[[:space:]]*[0-9]* - \(.*\) ([^)]*)$/\1/p' \
  "$output")
awk -v not_run="$not_run" '
  BEGIN { split(not_run, names, "\n"); for (i in names) listed[names[i]] = 1 }
  function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'\''", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    skipped = /status="notrun"/ && (name in listed); reason = ""; told = 0; out = 0
  }
  skipped && /<skipped message="/ { reason = $0; sub(/.*<skipped message="/, "", reason); sub(/".*/, "", reason) }
  skipped && /<system-out>/ { out = 1 }
  skipped && out {
    line = $0; sub(/.*<system-out>/, "", line); sub(/<\/system-out>.*/, "", line)
    if (line ~ /^SKIPPED:? /) { sub(/^SKIPPED:? /, "", line); print "skipped " name ": " text(line); told = 1 }
  }
  skipped && /<\/system-out>/ { out = 0 }
  skipped && /<\/testcase>/ { if (!told) print "skipped " name ": " text(reason); skipped = 0 }
' "$results"
if [ -n "${CI:-}" ] && grep -q '^The following tests did not run:' "$output"; then
  echo "CI is set: the tests above that did not run fail the run; each says what it is missing"
  status=1
fi
exit "$status"
