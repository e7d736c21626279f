#!/usr/bin/python3
"""Start-up and shutdown of the program: what it prints, the window it opens, the first picture."""

import os
import re
import resource
import signal
import subprocess
import time

import harness
from harness import AREA_LINES, FAREWELL, ProgramTestCase


def model_lines(name, missing=False):
    if missing:
        return ["Opening " + name, "Opening %s failed " % name, "Loaded in Vertices", "ERROR",
                "Loaded in Normals", "Configured Faces"]
    return ["Opening " + name, "Loaded in Vertices", "Loaded in Normals", "Configured Faces"]


def start_up_lines(missing=()):
    lines = list(AREA_LINES)
    for name in harness.model_files():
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

        harness.need("xwininfo")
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

    def test_exit_handlers_that_cannot_be_registered_are_named_and_the_program_goes_on(self):
        # Every atexit fails (no_atexit.c), as when memory runs out before main.
        program = self.start(env=harness.preloading({}, "PALLWICK_NO_ATEXIT"))
        wait_for_red_paint(program, "the first frame")
        handlers = ["wipeSlate", "objectCleanUp", "explosionCleanUp"]
        expected = (AREA_LINES + ["Could not register the exit handler " + name for name in handlers]
                    + start_up_lines()[len(AREA_LINES):])
        self.assertEqual(program.output()[:len(expected)], expected)
        # Escape ends it as usual, but no handler prints the farewell.
        status = program.quit()
        self.assertEqual(status, 0, "exit status; stderr:\n%s" % program.stderr.decode(errors="replace"))
        self.assertEqual(program.output(), expected)

    def test_paint_surfaces_show_their_colours(self):
        program = self.start()
        wait_for_red_paint(program, "the first frame")
        colours = paint_surface_colours(program.frame_after_input())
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
                program = self.start(stdout_file=True, env=harness.without_grace_alarm())
                program.click(1, at=harness.area_pointer("BlackPot"))
                program.wait_for_line(BLACK_POT_LINE)
                lines = self.finish(program, signal_number=signal_number)
                self.assertEqual(lines, start_up_lines() + [BLACK_POT_LINE, FAREWELL])


class UnusualStartTest(ProgramTestCase):
    """Started as a desktop, a shell or a script may start it."""

    def test_with_standard_output_closed_the_window_opens_and_snapshots_save(self):
        # The X connection would take descriptor 1, and the model lines go into it.
        program = harness.Program(self.display, stdout_closed=True)
        self.addCleanup(program.close)
        wait_for_red_paint(program, "the first frame")
        program.key("s")
        [path] = program.wait_for_renders(1)
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        self.assertEqual(program.quit(), 0, program.stderr.decode(errors="replace"))

    def test_a_signal_ignored_by_whoever_started_it_stays_ignored(self):
        # nohup ignores SIGHUP, a shell's background job SIGINT; the other ending signals still work.
        for ignored in (signal.SIGHUP, signal.SIGINT):
            with self.subTest(ignored=ignored.name):
                program = self.start(stdout_file=True, env=harness.without_grace_alarm(),
                                     preexec=lambda ignored=ignored: signal.signal(ignored, signal.SIG_IGN))
                program.process.send_signal(ignored)
                harness.wait_until(lambda: not program.signal_pending(ignored), what="the signal to be taken")
                # Still there and still working, until an ending signal that is not ignored.
                program.click(1, at=harness.area_pointer("BlackPot"))
                program.wait_for_line(BLACK_POT_LINE)
                self.assertTrue(program.alive())
                lines = self.finish(program, signal_number=signal.SIGTERM)
                self.assertEqual(lines, start_up_lines() + [BLACK_POT_LINE, FAREWELL])

    def test_reads_every_model_with_a_small_stack(self):
        def small_stack():
            resource.setrlimit(resource.RLIMIT_STACK, (128 * 1024, resource.getrlimit(resource.RLIMIT_STACK)[1]))

        program = self.start(preexec=small_stack)
        expected = start_up_lines()
        self.assertEqual(program.output()[:len(expected)], expected)
        wait_for_red_paint(program, "the first frame")
        self.assertEqual(self.finish(program), expected + [FAREWELL])

    def test_a_model_of_a_great_many_short_faces_is_not_read(self):
        # 60 MiB of "f 1 1 1" is 7.9 million faces, far more than a model may hold: as a list of
        # corners it would take gigabytes.
        faces = (60 << 20) // len(b"f 1 1 1\n")

        def many_faces(workdir):
            with open(os.path.join(workdir, "land.obj"), "wb") as model:
                model.write(b"v 1 2 3\nvn 0 1 0\n" + b"f 1 1 1\n" * faces)

        program = harness.Program(self.display, prepare=many_faces)
        self.addCleanup(program.close)
        program.wait_for_start()
        wait_for_red_paint(program, "the first frame")
        first_frame = time.monotonic() - program.start_time
        peak = program.peak_memory()
        print("a 60 MiB model of short faces: first frame after %.2f s, peak memory %.0f MiB"
              % (first_frame, peak / (1 << 20)), flush=True)
        expected = start_up_lines(missing=["land.obj"])
        self.assertEqual(program.output()[:len(expected)], expected)
        self.assertLess(peak, 1 << 30)
        self.assertEqual(self.finish(program), expected + [FAREWELL])


if __name__ == "__main__":
    harness.main()
