#!/usr/bin/python3
"""One session of a pallwick built with AddressSanitizer and UBSan: the pointer moved, the black
pot clicked, a stroke drawn, a snapshot with the key and one with a plate dropped on the chest, a
bomb put down and set off with the plunger, then Escape. Passes when the program exits with
status 0 and its standard error holds no report of AddressSanitizer, LeakSanitizer or UBSan.

Registered only in a build with -DPALLWICK_SANITIZE=ON (tools/sanitize.sh). LeakSanitizer runs with
tests/sanitize/lsan.supp, which names the leaks of the libraries the program runs on; the names
only match while those libraries stay mapped, hence the preloaded tests/sanitize/keep_loaded.c,
whose build CTest names in PALLWICK_KEEP_LOADED. A leak of the program's own is reported and fails the run.
"""

import os
import re

import harness
from harness import Program, ProgramTestCase, area_pointer, box_around, hand_for, pointer_for, project

# The sanitized program is several times slower than the plain one: every wait gets this long.
SLOW = 120.0
BLACK_POT_LINE = "MOUSE ClICKED BLACK POT"
SANITIZER_REPORT = re.compile(
    r"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer")
HAND_HEIGHT = 0.4  # the hand's height at start
FRAMES_AFTER_PLUNGER = 20
STROKE_PIXELS = 20  # at least this many pixels of the chest snapshot differ from its background


def sanitizer_env():
    """The settings of the sanitizers for the program, and the library preloaded into it."""
    keep_loaded = os.environ.get("PALLWICK_KEEP_LOADED")
    if not keep_loaded or not os.path.isfile(keep_loaded):
        raise AssertionError("PALLWICK_KEEP_LOADED does not name the built keep_loaded library: %r" % keep_loaded)
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sanitize", "lsan.supp")
    return {
        "LD_PRELOAD": keep_loaded,
        # The preloaded library comes before the ASan runtime, to stand in for its dlclose.
        "ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=1:strict_string_checks=1:"
                        "detect_stack_use_after_return=1",
        "LSAN_OPTIONS": "suppressions=%s:print_suppressions=1" % os.path.normpath(suppressions),
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
    }


class SanitizedRunTest(ProgramTestCase):

    def frames_drawn(self, program, count):
        """Moves the hand back and forth over open ground count times, each time taking the frame
        drawn after the move: the picture around the hand must have changed from the frame before,
        so at least count frames are drawn, each with the hand in its new place."""
        places = [pointer_for(2, 8), pointer_for(3, 8)]
        hands = [hand_for(*p) for p in places]
        box = box_around([project((x, HAND_HEIGHT, z)) for x, z in hands], 40)
        shown = program.frame_after_input(box, SLOW)
        for i in range(count):
            what = "the hand moved (move %d of %d)" % (i + 1, count)
            program.move(*places[i % 2])
            now = program.frame_after_input(box, SLOW)
            if harness.changed_pixels(shown, now) == 0:
                self.fail("%s: the %dx%d pixels around the hand are the same as before the move; the frame is "
                          "saved in %s" % (what, now.width, now.height, harness.save_failure_image(now, what)))
            shown = now

    def test_a_session_ends_with_status_0_and_no_sanitizer_report(self):
        program = Program(self.display, env=sanitizer_env())
        self.addCleanup(program.close)
        program.wait_for_start(SLOW)
        program.wait_for_first_frame(SLOW)

        program.move(500, 400)
        # The black pot, and a stroke in black from there.
        black_pot = area_pointer("BlackPot")
        program.move(*black_pot)
        program.send("mousedown", 1)
        program.wait_for_line(BLACK_POT_LINE, SLOW)
        program.moves([(black_pot[0] + 20 * step, black_pot[1] - 10 * step) for step in range(1, 10)])
        program.send("mouseup", 1)

        stroke_done = len(program.output())
        program.key("s")
        _, name, _ = self.snapshot_file(program, stroke_done, SLOW)
        self.assertTrue(name.startswith(harness.SNAPSHOT_PREFIX + "0_"), name)

        # A plate dropped on the chest takes a snapshot of the drawn shapes alone.
        program.move(*area_pointer("PlateStack"))
        program.send("mousedown", 3)
        picked = program.wait_for_line("You just picked up a plate", SLOW)
        chest = area_pointer("SaveFolder")
        program.moves([chest, (chest[0] + 2, chest[1] + 2)])
        program.send("mouseup", 3)
        moved = program.wait_for_line(re.compile("^moved all back by "), SLOW, picked)
        _, name, chest_shot = self.snapshot_file(program, moved, SLOW)
        self.assertTrue(name.startswith(harness.SNAPSHOT_PREFIX + "1_"), name)
        # The stroke shows there, on a plain background.
        pixels = list(harness.read_tiff(chest_shot).getdata())
        self.assertGreaterEqual(sum(1 for p in pixels if p != pixels[0]), STROKE_PIXELS)

        # A bomb from the pile put down on the ground, set off with the plunger; frames go on.
        bomb_pile = area_pointer("bombPile")
        program.move(*bomb_pile)
        program.send("mousedown", 3)
        program.moves([(bomb_pile[0] - 30 * step, bomb_pile[1] + 10 * step) for step in range(1, 4)])
        program.send("mouseup", 3)
        program.click(1, at=area_pointer("plungerArea"))
        self.frames_drawn(program, FRAMES_AFTER_PLUNGER)

        status = program.quit(timeout=SLOW)
        stderr = program.stderr.decode(errors="replace")
        self.assertEqual(status, 0, "exit status; stderr:\n%s" % stderr)
        self.assertIsNone(SANITIZER_REPORT.search(stderr), stderr)
        lines = program.output()
        self.assertEqual(lines[-2:], ["Destroyed Explosion", harness.FAREWELL])
        self.assertEqual(lines.count("Destroyed Explosion"), 1)
        if stderr:
            print("Standard error of the sanitized run:\n" + stderr)


if __name__ == "__main__":
    harness.main()
