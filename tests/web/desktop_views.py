#!/usr/bin/python3
"""The desktop's pictures that the browser test compares the page's with, taken on a private Xvfb
display through the end-to-end harness (tests/e2e/harness.py), and the pixels of a TIFF file.

  desktop_views.py views OUTDIR    writes, as binary PPM files in OUTDIR:
                                     flat.ppm     the flat scene (PALLWICK_FLAT_SCENE) once steady
                                     start.ppm    the program's start view once steady
                                     session.ppm  the program's picture at the end of session.json,
                                                  its clock pinned to the session's second
                                     session.txt  what the program printed up to then
  desktop_views.py tiff FILE OUT   writes the pixels of a TIFF file as a PPM file and prints its
                                   width and height, as libtiff (through PIL) reads them

The program, the scene, the clock library and the frame counter come from the environment as for
the end-to-end tests (PALLWICK_PROGRAM, PALLWICK_SCENE, PALLWICK_PINNED_CLOCK,
PALLWICK_FRAME_COUNTER).
"""

import json
import os
import signal
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness  # noqa: E402 (found through the path set above)


def save(image, path):
    image.convert("RGB").save(path, format="PPM")


def steady_picture(display, program_path, path):
    program = harness.Program(display, program=program_path)
    try:
        program.wait_for_first_frame()
        save(program.frame_after_input(), path)
        status = program.quit()
        if status != 0:
            raise AssertionError("%s ended with status %d" % (program_path, status))
    finally:
        program.close()


def session_picture(display, path):
    """Writes path.ppm and path.txt."""
    with open(os.path.join(HERE, "session.json")) as f:
        session = json.load(f)
    program = harness.Program(display, env=harness.pinned_clock(session["second"]))
    try:
        program.wait_for_first_frame()
        chain = []
        for step in session["steps"]:
            if "move" in step:
                chain += ["mousemove"] + step["move"]
            elif "press" in step:
                chain += ["mousedown", step["press"]]
            elif "release" in step:
                chain += ["mouseup", step["release"]]
            elif "steady" in step:
                program.send(*chain)
                chain = []
                # Particles in flight move at every frame: 200 frames without a change mean
                # they have stopped, however slowly a busy machine draws.
                save(program.wait_for_still_frame(200, timeout=120), path + ".ppm")
                with open(path + ".txt", "w") as out:
                    out.writelines(line + "\n" for line in program.output())
        if chain:
            program.send(*chain)
        status = program.quit()
        if status != 0:
            raise AssertionError("the program ended with status %d" % status)
    finally:
        program.close()


def main(argv):
    # Ended by the browser test (an interrupted run), it closes its program and Xvfb on the way out.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    if len(argv) == 3 and argv[1] == "views":
        out = argv[2]
        display = harness.Display()
        try:
            steady_picture(display, os.environ["PALLWICK_FLAT_SCENE"], os.path.join(out, "flat.ppm"))
            steady_picture(display, None, os.path.join(out, "start.ppm"))
            session_picture(display, os.path.join(out, "session"))
        finally:
            display.close()
    elif len(argv) == 4 and argv[1] == "tiff":
        image = harness.read_tiff(argv[2])
        save(image, argv[3])
        print(image.width, image.height)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
