#!/usr/bin/python3
"""Start-up and shutdown of the program: what it prints, the window it opens, the first picture."""

import os
import re
import signal
import subprocess
import time
import unittest

import harness
from harness import AREA_LINES, FAREWELL, MODEL_FILES, ProgramTestCase


def model_lines(name, missing=False):
    if missing:
        return ["Opening " + name, "Opening %s failed " % name, "Loaded in Vertices", "ERROR",
                "Loaded in Normals", "Configured Faces"]
    return ["Opening " + name, "Loaded in Vertices", "Loaded in Normals", "Configured Faces"]


def start_up_lines(missing=()):
    lines = list(AREA_LINES)
    for name in MODEL_FILES:
        lines += model_lines(name, name in missing)
    return lines


BLACK_POT_LINE = "MOUSE ClICKED BLACK POT"

# Where the five paint surfaces show in the start view, and what their colour must look like.
PAINT_SURFACE_Y = 1.8
PAINTS = [(-8, "red"), (-5, "green"), (-2, "blue"), (1, "white"), (4, "black")]
RED_PAINT = harness.project((-11, PAINT_SURFACE_Y, -8))


def paint_surface_colours(image):
    return {name: harness.mean_colour(harness.neighbourhood(image, harness.project((-11, PAINT_SURFACE_Y, z)), 2))
            for z, name in PAINTS}


def wait_for_red_paint(program, what):
    """The first frame in which the red paint surface shows."""
    program.wait_for_frame(
        lambda image: harness.looks("red", harness.mean_colour(harness.neighbourhood(image, RED_PAINT, 2))),
        harness.box_around([RED_PAINT], 2), what=what)


class StartUpTest(ProgramTestCase):

    def test_prints_areas_and_models_opens_window_and_quits_on_escape(self):
        program = harness.Program(self.display)
        self.addCleanup(program.close)

        # The first complete frame: the red paint surface shows.
        wait_for_red_paint(program, "the first frame")
        first_frame = time.monotonic() - program.start_time
        models_read = program.line_times[len(start_up_lines()) - 1] - program.start_time
        print("start-up: first line after %.3f s, models read after %.3f s, first frame shown after %.3f s"
              % (program.line_times[0] - program.start_time, models_read, first_frame), flush=True)

        lines = program.output()
        expected = start_up_lines()
        self.assertEqual(lines[:len(expected)], expected)

        info = subprocess.run(["xwininfo", "-name", harness.TITLE], env=self.display.env(), capture_output=True,
                              text=True, timeout=30)
        self.assertEqual(info.returncode, 0, info.stderr)
        fields = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(\S+)", info.stdout, re.MULTILINE))
        self.assertEqual((fields["Width"], fields["Height"]), ("1024", "768"))
        self.assertEqual((fields["Absolute upper-left X"], fields["Absolute upper-left Y"]), ("0", "0"))
        self.assertEqual(fields["Map State"], "IsViewable")

        lines = self.finish(program)
        self.assertEqual(lines, expected + [FAREWELL])
        self.assertEqual(program.stderr, b"")

    def test_a_model_that_cannot_be_read_is_reported_and_the_program_goes_on(self):
        def grow_to_64_gb(name):
            # Sparse: it takes no room on the disk, and far more than the program's memory.
            return lambda workdir: os.truncate(os.path.join(workdir, name), 64 << 30)

        cases = [("land.obj", "missing"), ("chest.obj", "missing"), ("hand-HOLD.obj", "missing"),
                 ("bomb.obj", "64 GB")]
        for name, what in cases:
            with self.subTest(model=name, what=what):
                if what == "missing":
                    program = harness.Program(self.display, missing=[name])
                else:
                    program = harness.Program(self.display, prepare=grow_to_64_gb(name))
                self.addCleanup(program.close)
                program.wait_for_start()
                expected = start_up_lines(missing=[name])
                self.assertEqual(program.output()[:len(expected)], expected)
                # It still draws the workbench, and ends as usual.
                wait_for_red_paint(program, "a frame with the paint pots")
                self.assertEqual(self.finish(program), expected + [FAREWELL])

    def test_paint_surfaces_show_their_colours(self):
        program = self.start()
        wait_for_red_paint(program, "the first frame")
        colours = paint_surface_colours(program.wait_for_steady_frame())
        for z, name in PAINTS:
            with self.subTest(paint=name, z=z):
                self.assertTrue(harness.looks(name, colours[name]), "%s surface shows %r" % (name, colours[name]))
        self.finish(program)


class SignalTest(ProgramTestCase):

    def test_ending_signals_end_the_program_as_escape_does(self):
        # Standard output is a plain file here: a line still waiting in a buffer when the program
        # ends would be lost.
        for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal_number.name):
                program = self.start(stdout_file=True)
                program.click(1, at=harness.area_pointer("BlackPot"))
                program.wait_for_line(BLACK_POT_LINE)
                lines = self.finish(program, signal_number=signal_number)
                self.assertEqual(lines, start_up_lines() + [BLACK_POT_LINE, FAREWELL])


if __name__ == "__main__":
    unittest.main(verbosity=2)
