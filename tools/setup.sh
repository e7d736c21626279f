#!/usr/bin/env bash
# Installs whatever Debian packages are missing, then configures and builds in build/.
#
#   tools/setup.sh [cmake options...]            the program, the tools and every test, and all
#                                                that they need (what tools/test.sh runs on)
#   tools/setup.sh --program [cmake options...]  only what building and running the program
#                                                needs, and only the program (tools/run.sh)
#
# Further arguments go to the CMake configure step. With --program, an already configured build/
# is not configured again unless options are given, and a program newer than every source file and
# than the configuration is not built again, so that a run on a built tree starts at once.
#
# Root is needed only for apt-get. Run as a normal user, it installs what is missing with sudo and
# builds as that user; without sudo it names the packages to install as root, and stops. Run as
# root on a checkout of a normal user's (through sudo or not), it installs, then builds as the
# owner of the checkout, so that build/ stays theirs and `cmake --install build --prefix ~/.local`
# works after it. Run as root on a checkout of root's own (as CI does), it does everything as root.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/checkout_owner.sh
arguments=("$@")

PROGRAM_PACKAGES=(
  build-essential cmake pkg-config
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri libdevil-dev libx11-dev
)
TEST_PACKAGES=(
  xvfb xdotool x11-utils
  googletest libgtest-dev libbenchmark-dev libtinyobjloader-dev
  libtiff-tools python3 python3-pil desktop-file-utils
  clang-14 libclang-rt-14-dev clang-format clang-tidy cppcheck
  lintian appstream man-db
  fusefat fuse3 dosfstools exfat-fuse exfatprogs shellcheck git
  emscripten libfast-float-dev chromium
  firefox-esr
)

program_only=0
if [ "${1:-}" = "--program" ]; then
  program_only=1
  shift
fi
packages=("${PROGRAM_PACKAGES[@]}")
((program_only)) || packages+=("${TEST_PACKAGES[@]}")

# One dpkg-query for all of them: it lists those it knows, with their state.
declare -A installed=()
while read -r state name; do
  [ "$state" = ii ] && installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if ((${#missing[@]})); then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "There is no sudo here: install them as root (apt-get install ${missing[*]})," >&2
      echo "then run this script again as yourself." >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Root on a user's checkout: the rest is done as that user, in build directories that are theirs
# (what an earlier run as root left in them is given back).
owner=$(checkout_owner)
if [ -n "$owner" ]; then
  for directory in build build-*; do
    [ ! -d "$directory" ] || chown -R "$owner:" "$directory"
  done
  as_owner "$owner" tools/setup.sh "${arguments[@]}"
fi

if ((program_only)); then
  if [ ! -f build/CMakeCache.txt ] || (($#)); then
    cmake --preset program "$@"
  elif [ -x build/pallwick ] &&
    [ -z "$(find source CMakeLists.txt build/CMakeCache.txt -newer build/pallwick -print -quit)" ]; then
    exit 0  # newer than its sources and its configuration: make would take most of a second to say so
  fi
  cmake --build --preset program -j"$(nproc)"
else
  cmake --preset default "$@"
  cmake --build --preset default -j"$(nproc)"
fi
