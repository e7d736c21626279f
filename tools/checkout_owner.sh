# shellcheck shell=bash
# Sourced by the set-up scripts (bash), from the project's root. checkout_owner prints the user who
# owns the checkout when the script runs as root and that user is not root, and nothing when it
# runs as that user, or as root on a checkout of root's own (as CI does). Root is needed only to
# install packages: what is built and run in a user's checkout is the user's, however the script
# was started (sudo, su, a root shell).
checkout_owner() {
  local owner
  owner=$(stat -c %U .)
  if [ "$(id -u)" -ne 0 ] || [ "$owner" = root ]; then
    return 0
  fi
  if [ "$owner" = UNKNOWN ]; then
    echo "The checkout belongs to user $(stat -c %u .), who has no name here; run this as that user." >&2
    return 1
  fi
  echo "$owner"
}

# as_owner OWNER COMMAND...: runs the command in this process as OWNER, with OWNER's HOME, USER and
# LOGNAME and the rest of this environment. Nothing stays behind as root, so that a signal sent to
# this process reaches the command itself (runuser would wait for it as root, and kill it 2 s after
# a SIGTERM, before it could stop what it had started).
as_owner() {
  local owner="$1"
  shift
  exec setpriv --reuid="$owner" --regid="$(id -g "$owner")" --init-groups \
    env HOME="$(getent passwd "$owner" | cut -d: -f6)" USER="$owner" LOGNAME="$owner" "$@"
}
