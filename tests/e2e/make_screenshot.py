#!/usr/bin/python3
"""Writes the pictures of the program in the README: the start view (screenshot.png) and the
program in use (in-use.png): strokes in four colours, three bursts, and a plate carried over the
chest, seen from the side of the bench.

  make_screenshot.py PROGRAM SCENE_DIR [OUTPUT_DIR]        OUTPUT_DIR defaults to docs/

with PALLWICK_MODELS set as for the end-to-end tests (harness.py); the build's target screenshots
runs it so: cmake --build build --target screenshots.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import harness  # noqa: E402
from harness import UNITS_PER_PIXEL, area_pointer, pointer_for  # noqa: E402

# Strokes, as world (X, Z) points, each with the paint pot of its colour.
STROKES = [
    ("RedPot", [(-4 + 2.2 * math.cos(t / 12 * math.pi), 5 + 2.2 * math.sin(t / 12 * math.pi)) for t in range(26)]),
    ("BluePot", [(-3 + (0.4 + t / 16) * math.cos(t / 5), -6 + (0.4 + t / 16) * math.sin(t / 5)) for t in range(40)]),
    ("GreenPot", [(2 + 1.2 * math.sin(i / 3), -9 + 0.5 * i) for i in range(16)]),
    ("BlackPot", [(3.5 + 1.2 * math.sin(i / 1.5), 9 - 1.1 * i) for i in range(12)]),
]
# Where a bomb is put down after each of the first three strokes, in the stroke's colour.
BOMBS = [(6, 5), (5, -5), (-6, 0)]
ORBIT_PIXELS = 900  # a middle drag of 90 degrees: the camera then looks from +X, along the bench
STILL_FRAMES = 100  # the bursts have stopped once the picture is the same this many frames later


def dense(points, step_pixels=6):
    """Pointer positions every few pixels along the polyline through the given pointer points."""
    out = []
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        n = max(1, int(math.hypot(x1 - x0, y1 - y0) / step_pixels))
        out += [(round(x0 + (x1 - x0) * k / n), round(y0 + (y1 - y0) * k / n)) for k in range(n)]
    out.append(points[-1])
    return [p for i, p in enumerate(out) if i == 0 or p != out[i - 1]]


def pointer_from_bench_side(x, z):
    """Window pixel that puts the hand at world (x, z) after the orbit: screen up is -X, left is +Z."""
    return (round(harness.CENTRE_COLUMN - z / UNITS_PER_PIXEL), round(harness.CENTRE_ROW + x / UNITS_PER_PIXEL))


def area_from_bench_side(name):
    x, z, w, h = harness.AREAS[name]
    return pointer_from_bench_side(x + w / 2, z + h / 2)


def dip(program, pot):
    """Washes the pen, then ten clicks on a pot: the pen holds that paint pure, and is down."""
    program.click(1, at=area_pointer("WaterPot"))
    for _ in range(10):
        program.click(1, at=area_pointer(pot))


def draw_in_use(program):
    for (pot, stroke), bomb in zip(STROKES, BOMBS + [None]):
        dip(program, pot)
        path = dense([pointer_for(x, z) for x, z in stroke])
        program.point_at(*path[0])
        program.moves(path[1:], button=1)
        if bomb is not None:
            program.point_at(*area_pointer("bombPile"))
            program.send("mousedown", 3)
            program.moves(dense([area_pointer("bombPile"), pointer_for(*bomb)])[1:])
            program.send("mouseup", 3)
    program.click(1, at=area_pointer("plungerArea"))

    # Orbit to the bench side; then up the height pole, so that the plate is carried above the chest.
    left = harness.CENTRE_COLUMN - ORBIT_PIXELS // 2
    program.point_at(left, harness.CENTRE_ROW)
    program.moves([(left + 20 * k, harness.CENTRE_ROW) for k in range(1, ORBIT_PIXELS // 20 + 1)], button=2)
    pole = area_from_bench_side("heightPoleArea")
    program.point_at(*pole)
    program.send("mousedown", 3)
    program.moves([(pole[0], pole[1] - 100 - k % 2) for k in range(5)])
    program.send("mouseup", 3)

    # A plate from the stack, held over the chest.
    program.point_at(*area_from_bench_side("PlateStack"))
    program.send("mousedown", 3)
    program.wait_for_line("You just picked up a plate")
    program.moves(dense([area_from_bench_side("PlateStack"), area_from_bench_side("SaveFolder")])[1:])
    return program.wait_for_still_frame(STILL_FRAMES)


def take(display, action):
    """Runs the program, does the action and returns the picture it gives; ends the run."""
    program = harness.Program(display)
    try:
        program.wait_for_start()
        program.wait_for_first_frame()
        image = action(program)
        status = program.quit()
        if status != 0:
            sys.exit("the program ended with status %d" % status)
        return image
    finally:
        program.close()


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    os.environ["PALLWICK_PROGRAM"] = os.path.abspath(argv[1])
    os.environ["PALLWICK_SCENE"] = os.path.abspath(argv[2])
    # The frame counter that the program's build made beside it (tests/e2e/CMakeLists.txt).
    os.environ.setdefault("PALLWICK_FRAME_COUNTER", os.path.join(os.path.dirname(os.path.abspath(argv[1])),
                                                                 "tests", "e2e", "libframe_counter.so"))
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    output = argv[3] if len(argv) == 4 else os.path.join(root, "docs")

    display = harness.Display()
    try:
        pictures = {
            "screenshot.png": take(display, lambda program: program.frame_after_input()),
            "in-use.png": take(display, draw_in_use),
        }
    finally:
        display.close()
    for name, image in pictures.items():
        path = os.path.join(output, name)
        image.save(path, optimize=True)
        print(path)


if __name__ == "__main__":
    main(sys.argv)
