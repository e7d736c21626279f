# shellcheck shell=bash
# Sourced by the scripts whose work tools/test.sh runs side by side (sanitize.sh, web.sh, ctest.sh,
# tests/fuzz/run.sh), so that together they run as many jobs as tools/test.sh allows instead of
# each one per core. tools/test.sh names in PALLWICK_JOB_SLOTS a pipe (a FIFO) that holds one byte
# for each free slot: GNU make's jobserver, from which make takes a byte for each job beyond its
# first and puts it back when the job is done. Without PALLWICK_JOB_SLOTS each script uses every
# core, as it does when run on its own.

# shared_build ARGUMENTS...: cmake --build with those arguments; its first job holds a slot and make
# takes the others from the pipe, or without slots, one job per core.
shared_build() {
  if [ -z "${PALLWICK_JOB_SLOTS:-}" ]; then
    cmake --build "$@" -j"$(nproc)"
    return
  fi
  local pool status=0
  take_slots 1
  exec {pool}<>"$PALLWICK_JOB_SLOTS"
  MAKEFLAGS="-j --jobserver-auth=$pool,$pool" cmake --build "$@" || status=$?
  exec {pool}>&-
  give_slots 1
  return "$status"
}

# with_slots COUNT COMMAND...: runs the command holding COUNT slots (none without slots).
with_slots() {
  local count="$1" status=0
  shift
  take_slots "$count"
  "$@" || status=$?
  give_slots "$count"
  return "$status"
}

# take_slots COUNT: waits for COUNT slots and holds them. One caller gathers at a time, so that two
# never wait for ever, each holding a part of what it needs.
take_slots() {
  [ -n "${PALLWICK_JOB_SLOTS:-}" ] || return 0
  local lock
  exec {lock}>"$PALLWICK_JOB_SLOTS.lock"
  flock "$lock"
  read -r -N "$1" _ <"$PALLWICK_JOB_SLOTS"
  exec {lock}>&-
}

# give_slots COUNT: puts COUNT slots back.
give_slots() {
  [ -n "${PALLWICK_JOB_SLOTS:-}" ] || return 0
  printf "%${1}s" '' | tr ' ' + >"$PALLWICK_JOB_SLOTS"
}
