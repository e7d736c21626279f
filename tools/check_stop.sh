#!/usr/bin/env bash
# Checks that tools/test.sh stops cleanly when it is told to at a given moment:
#
#   tools/check_stop.sh SECONDS [INT|TERM]
#
# starts tools/test.sh on this checkout (its output goes to the file it names), sends it the signal
# (TERM unless told) SECONDS seconds later, and passes when within 10 s it has ended with a status
# other than 0, no process that it had started (its descendants and their process groups, as seen
# every 0.1 s from the start) still runs, and its temporary directory is empty. Each moment of
# tools/test.sh is worth a try: the set-up (cmake, make), the checks, the builds and tests of its
# parts.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! { [ $# -ge 1 ] && [[ $1 =~ ^[0-9]+$ ]] && [[ ${2:-TERM} =~ ^(INT|TERM)$ ]]; }; then
  echo "usage: $0 SECONDS [INT|TERM]" >&2
  exit 2
fi
signal=${2:-TERM}
temporary=$(mktemp -d)
chmod 1777 "$temporary"  # as /tmp is: a run as another user (see checkout_owner.sh) works in it too
log=$(mktemp "${TMPDIR:-/tmp}/check_stop.XXXXXX")
trap 'rm -rf "$temporary"' EXIT

declare -A seen=() groups=()
# Notes every process now under the run, and its process group.
look() {
  local pid ppid pgid entry queue=("$run")
  local -A children=()
  while read -r pid ppid pgid; do
    children[$ppid]+=" $pid:$pgid"
  done < <(ps -e -o pid=,ppid=,pgid=)
  while ((${#queue[@]})); do
    for entry in ${children[${queue[0]}]:-}; do
      seen[${entry%:*}]=1
      groups[${entry#*:}]=1
      queue+=("${entry%:*}")
    done
    queue=("${queue[@]:1}")
  done
}
# The processes noted, or in a group noted, that still run (zombies excepted).
left() {
  local pid pgid state
  while read -r pid pgid state; do
    if [[ $state != Z* ]] && [ -n "${seen[$pid]:-}${groups[$pgid]:-}" ]; then
      echo "$pid"
    fi
  done < <(ps -e -o pid=,pgid=,stat=)
}

# A job of its own, as from a terminal: a background job of a script without job control would
# start with SIGINT ignored, which it could not trap.
set -m
TMPDIR="$temporary" tools/test.sh >"$log" 2>&1 &
run=$!
set +m
moment=$(($(date +%s%N) + $1 * 1000000000))
while (($(date +%s%N) < moment)); do
  look
  sleep 0.1
done
look
if ! kill -"$signal" "$run" 2>/dev/null; then
  wait "$run" && status=0 || status=$?
  echo "tools/test.sh ended (status $status) before the moment given; its output is in $log" >&2
  exit 2
fi
sent=$(date +%s%N)
status=
for ((tries = 0; tries < 100; tries++)); do
  look
  if [ -z "$status" ] && ! kill -0 "$run" 2>/dev/null; then
    status=0
    wait "$run" || status=$?
  fi
  if [ -n "$status" ] && [ -z "$(left)" ]; then
    break
  fi
  sleep 0.1
done
took=$((($(date +%s%N) - sent) / 1000000))
remaining=$(left | paste -sd, -)
files=$(find "$temporary" -mindepth 1 -maxdepth 2 | head -5 | tr '\n' ' ')
echo "tools/test.sh, SIG$signal after $1 s: status ${status:-none}, ${#seen[@]} processes seen under it," \
  "${remaining:+not }all gone ${took} ms after the signal; its output is in $log"
if [ -z "$status" ] || [ "$status" -eq 0 ] || [ -n "$remaining" ] || [ -n "$files" ]; then
  if [ -n "$remaining" ]; then
    ps -o pid,pgid,stat,args -p "$remaining" >&2 || true
  fi
  if [ -n "$files" ]; then
    echo "left in its temporary directory: $files" >&2
  fi
  echo "FAILED: tools/test.sh did not stop cleanly within 10 s" >&2
  exit 1
fi
