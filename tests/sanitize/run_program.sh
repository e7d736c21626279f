#!/usr/bin/env bash
# One end-to-end run of a sanitized pallwick on a private Xvfb display, in a temporary copy of
# scene/: move the pointer, click the black pot, draw a stroke, take a snapshot with the key and
# one with a plate dropped on the chest, put down a bomb, set it off with the plunger, then quit
# with Escape. Passes when the program exits with status 0,
# its standard error holds no report of AddressSanitizer, LeakSanitizer or UBSan, and the stroke,
# the snapshot and the bomb all happened.
#
#   tests/sanitize/run_program.sh PROGRAM
#
# LeakSanitizer runs with tools/lsan.supp: leaks of the GL driver, GLUT, X11 and DevIL are
# suppressed by name, which needs keep_loaded.c preloaded (see there). Everything else leaks.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PROGRAM (a pallwick built with -DPALLWICK_SANITIZE=ON)" >&2
  exit 2
fi
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

work="$(mktemp -d /tmp/pallwick-sanitize.XXXXXX)"
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  echo "--- standard output (last 40 lines) ---" >&2
  tail -n 40 "$work/stdout" >&2 || true
  echo "--- standard error ---" >&2
  cat "$work/stderr" >&2 || true
  echo "--- Xvfb ---" >&2
  cat "$work/xvfb.log" >&2 || true
  exit 1
}

# wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds or time runs out.
wait_until() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if [ -n "$program_pid" ] && ! kill -0 "$program_pid" 2>/dev/null; then
      fail "the program ended while waiting for $what"
    fi
    ((SECONDS < deadline)) || fail "no $what within $seconds s"
    sleep 0.05
  done
}
x_answers() { xdpyinfo >/dev/null 2>&1; }
has_line() { grep -qF -- "$1" "$work/stdout"; }
has_file() { compgen -G "$1" >/dev/null; }

cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$work/libkeep_loaded.so" "$root/tests/sanitize/keep_loaded.c"
cp -r "$root/scene" "$work/scene"
rm -f "$work/scene/Renders/"*.tiff

# Xvfb picks a free display itself and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_until 20 "Xvfb display number" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"
wait_until 20 "answer from Xvfb on $DISPLAY" x_answers

# The preloaded library must come before the ASan runtime to replace its dlclose, hence
# verify_asan_link_order=0. stdbuf makes standard output line-buffered, so each line can be
# awaited as soon as the program writes it.
(
  cd "$work/scene"
  export LD_PRELOAD="$work/libkeep_loaded.so"
  export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  exec stdbuf -oL "$program" >"$work/stdout" 2>"$work/stderr"
) &
program_pid=$!

window_shown() { xdotool search --onlyvisible --name '^Wisp$' >/dev/null 2>&1; }
wait_until 120 "window" window_shown
wait_until 60 "model loading" has_line "Configured Faces"

# Hand positions at the start view: pixel = (512 + X / 0.035, 384 + Z / 0.035).
black_pot=(198 498)    # X -11, Z 4
plate_stack=(483 413)  # X -1, Z 1
chest=(212 698)        # X -10.5, Z 11
bomb_pile=(912 541)    # X 14, Z 5.5
plunger=(912 455)      # X 14, Z 2.5

xdotool mousemove 500 400
xdotool mousemove "${black_pot[@]}"
xdotool mousedown 1
wait_until 30 "black pot click" has_line "MOUSE ClICKED BLACK POT"
for step in 1 2 3 4 5 6 7 8 9; do
  xdotool mousemove $((black_pot[0] + 20 * step)) $((black_pot[1] - 10 * step))
done
xdotool mouseup 1

xdotool key s
wait_until 60 "snapshot line" has_line "./Renders/Orlenne_Render_0_"
wait_until 60 "snapshot file" has_file "$work/scene/Renders/Orlenne_Render_0_*.tiff"

# A plate dropped on the chest takes a snapshot of the drawn shapes alone.
xdotool mousemove "${plate_stack[@]}"
xdotool mousedown 3
wait_until 30 "plate pick-up" has_line "You just picked up a plate"
xdotool mousemove "${chest[@]}"
xdotool mousemove $((chest[0] + 2)) $((chest[1] + 2))
xdotool mouseup 3
wait_until 60 "plate drop on the chest" has_line "moved all back by"
wait_until 60 "second snapshot line" has_line "./Renders/Orlenne_Render_1_"

xdotool mousemove "${bomb_pile[@]}"
xdotool mousedown 3
for step in 1 2 3; do
  xdotool mousemove $((bomb_pile[0] - 30 * step)) $((bomb_pile[1] + 10 * step))
done
xdotool mouseup 3
xdotool mousemove "${plunger[@]}"
xdotool click 1
# The burst moves one step per frame; let it run for a while before quitting.
sleep 3

xdotool key Escape
wait_until 120 "exit" has_line "Cleaned up after myself...mmmm....lemon fresh"
status=0
wait "$program_pid" || status=$?
program_pid=""

((status == 0)) || fail "exit status $status"
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer' "$work/stderr"; then
  fail "sanitizer report"
fi
has_line "Destroyed Explosion" || fail "the bomb was not placed"
# The chest's snapshot shows the drawn shapes alone on a plain background: the stroke must be there.
snapshot="$(compgen -G "$work/scene/Renders/Orlenne_Render_1_*.tiff")" || fail "no snapshot from the chest"
/usr/bin/python3 - "$snapshot" <<'PY' || fail "the stroke does not show in the snapshot"
import sys
from PIL import Image
with Image.open(sys.argv[1]) as image:
    pixels = list(image.convert("RGB").getdata())
background = pixels[0]
sys.exit(0 if sum(1 for p in pixels if p != background) >= 20 else 1)
PY
echo "Sanitized run of $(basename "$program"): exit status 0, no sanitizer report."
if [ -s "$work/stderr" ]; then
  echo "--- its standard error ---"
  cat "$work/stderr"
fi
