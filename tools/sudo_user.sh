# shellcheck shell=bash
# Sourced by the set-up scripts (bash). sudo_user prints the user who ran the script through sudo
# when it runs as root that way, and nothing when it runs as that user or as root itself (as CI
# does): root is needed only to install packages, and what is built is the user's.
sudo_user() {
  if [ "$(id -u)" -eq 0 ] && [ "${SUDO_USER:-root}" != root ]; then
    echo "$SUDO_USER"
  fi
}
