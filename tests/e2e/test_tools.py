#!/usr/bin/python3
"""The workbench tools worked with the mouse: paint pots, plate and save chest, height pole, orbit."""

import math
import re

import harness
from harness import (ProgramTestCase, area_pointer, box_around, colour_distance, hand_for, mean_colour, neighbourhood,
                     project)

BLACK_POT_LINE = "MOUSE ClICKED BLACK POT"

# A pointer spot in the strip where the red and the green pot overlap (-7 < Z < -6.5).
RED_GREEN_STRIP = harness.pointer_for(-11, -6.75)

# Clicks on pots after a wash, and the pen colour they mix (red, green, blue from 0 to 1).
PEN_CASES = [
    ("red", [area_pointer("RedPot")], (0.55, 0.45, 0.45)),
    ("red and green at once", [RED_GREEN_STRIP], (0.5, 0.5, 0.4)),
    ("blue", [area_pointer("BluePot")], (0.45, 0.45, 0.55)),
    ("white", [area_pointer("WhitePot")], (0.55, 0.55, 0.55)),
    ("black", [area_pointer("BlackPot")], (0.0, 0.45, 0.45)),
    ("green twice", [area_pointer("GreenPot")] * 2, (0.4, 0.6, 0.4)),
    ("red, washed, blue", [area_pointer("RedPot"), area_pointer("WaterPot"), area_pointer("BluePot")],
     (0.45, 0.45, 0.55)),
]

HAND_HEIGHT = 0.4  # the hand's height at start, where strokes are drawn

# A pointer pixel over the save chest and the hand position it gives, worked out by hand: 306
# pixels left of the window centre and 320 below it, at 0.035 world units per pixel.
CHEST_DROP_PIXEL = (206, 704)
CHEST_DROP_HAND = (-10.71, 11.2)
MOVED_BACK = re.compile(r"^moved all back by (\S+),(\S+)$")

# Where the middle button turns the eye, worked out by hand: a drag of 200 pixels turns the view by
# 0.1 degree a pixel, from the start angle of -90 degrees to -70, about the Y axis; the eye keeps
# its height and goes round at sqrt(401) from the axis, at (20 cos a + sin a, 20, cos a - 20 sin a).
EYE_TURNED_20_DEGREES = (5.9007, 20.0, 19.1359)


def eight_bit(colour):
    return tuple(round(c * 255) for c in colour)


class PenTest(ProgramTestCase):

    def test_pots_mix_the_pen_colour_that_a_stroke_shows(self):
        program = self.start()
        black_clicks = 0
        for row, (name, pots, colour) in enumerate(PEN_CASES):
            with self.subTest(pots=name):
                program.click(1, at=area_pointer("WaterPot"))  # back to mid grey, pen lifted
                for pot in pots[:-1]:
                    program.click(1, at=pot)
                black_clicks += sum(1 for pot in pots if pot == area_pointer("BlackPot"))

                # The last click puts the pen down and starts a stroke along a row of open ground.
                program.point_at(*pots[-1])
                row_y = 200 + 35 * row
                drag = [(300 + 8 * i, row_y) for i in range(20)]
                program.send("mousedown", 1)
                program.moves(drag)
                x, z = hand_for(*drag[10])
                where = project((x, HAND_HEIGHT, z))
                expected = eight_bit(colour)
                try:
                    # The stroke being drawn shows the flat pen colour.
                    program.wait_for_frame(
                        lambda im: colour_distance(harness.closest(neighbourhood(im, where, 2), expected),
                                                   expected) <= 2,
                        box_around([where], 2), what="the stroke in %r" % (expected,))
                finally:
                    program.send("mouseup", 1)
        program.frame_after_input()
        lines = self.finish(program)
        self.assertEqual(lines.count(BLACK_POT_LINE), black_clicks)


class PlateTest(ProgramTestCase):

    def test_plate_dropped_on_the_chest_goes_back_and_takes_a_snapshot(self):
        program = self.start()
        start_frame = program.frame_after_input()
        plate_colour = mean_colour(neighbourhood(start_frame, project((-1, 0.5, 1)), 2))
        plate_place = project((1, 0.5, 1))
        self.assertGreater(colour_distance(mean_colour(neighbourhood(start_frame, plate_place, 2)), plate_colour),
                           40, "nothing at the origin's plate place looks like the plate")

        program.move(*area_pointer("PlateStack", 0.4, 0.6))
        program.send("mousedown", 3)
        picked = program.wait_for_line("You just picked up a plate")

        # The hover test of a drag looks at the hand of the event before, so two moves over the chest.
        over_chest = [area_pointer("SaveFolder", 0.4, 0.5), CHEST_DROP_PIXEL]
        program.moves(over_chest)
        program.send("mouseup", 3)
        # The plate goes home from the hand, which the line says is where the pointer put it.
        moved = program.wait_for_line(MOVED_BACK, start=picked)
        back = [float(v) for v in MOVED_BACK.match(program.output()[moved]).groups()]
        for got, want in zip(back, CHEST_DROP_HAND):
            self.assertAlmostEqual(got, want, delta=1e-4)
        at, name, path = self.snapshot_file(program, moved)
        self.assertEqual(at, moved + 1)
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        # With nothing drawn the snapshot frame is the bare light grey background.
        colours = harness.read_tiff(path).getcolors()
        self.assertEqual(colours, [(harness.WIDTH * harness.HEIGHT, (204, 204, 204))])

        # The stack's plate now lies at the origin's plate place.
        program.move(*harness.pointer_for(-6, 6))
        program.wait_for_frame(
            lambda im: colour_distance(mean_colour(neighbourhood(im, plate_place, 2)), plate_colour) <= 15,
            box_around([plate_place], 2), what="the plate at the origin's plate place")
        self.finish(program)


class HeightPoleTest(ProgramTestCase):

    def test_drag_up_on_the_pole_raises_the_height_block_up_to_its_limit(self):
        program = self.start()
        before = program.frame_after_input()
        # The block sits at the hand height plus 0.2 on the pole at X = 4, Z = 0: 0.6 at start.
        low, high = project((4, 0.6, 0)), project((4, 3.6, 0))
        block = mean_colour(neighbourhood(before, low, 2))
        pole = mean_colour(neighbourhood(before, high, 2))
        self.assertGreater(colour_distance(block, pole), 40, "block and pole look alike")

        program.raise_hand_to_pole_top()
        program.move(*harness.pointer_for(-6, 6))  # hand away from the pole

        program.wait_for_frame(
            lambda im: colour_distance(mean_colour(neighbourhood(im, high, 2)), block) <= 15,
            box_around([high], 2), what="the block at height 3.6")
        after = program.frame_after_input()
        self.assertLessEqual(colour_distance(mean_colour(neighbourhood(after, high, 2)), block), 15)
        self.assertGreater(colour_distance(mean_colour(neighbourhood(after, low, 2)), block), 40)
        self.finish(program)


class OrbitTest(ProgramTestCase):

    def test_middle_drag_turns_the_view(self):
        program = self.start()
        before = program.frame_after_input()
        red_before = project((-11, 1.8, -8))
        self.assertTrue(harness.looks("red", mean_colour(neighbourhood(before, red_before, 2))))

        # Two events 100 columns apart on the press row: 20 degrees of orbit, the eye's height kept.
        program.move(412, 600)
        program.moves([(512, 600), (612, 600)], button=2)
        red_after = project((-11, 1.8, -8), EYE_TURNED_20_DEGREES)
        self.assertGreater(math.dist(red_before, red_after), 30)

        program.wait_for_frame(
            lambda im: harness.looks("red", mean_colour(neighbourhood(im, red_after, 2)))
            and not harness.looks("red", mean_colour(neighbourhood(im, red_before, 2))),
            box_around([red_after, red_before], 2), what="the red paint where the turned view shows it")
        # Most of the screen changed: the whole of it, once the view has turned.
        after = program.grab()
        self.assertGreater(harness.changed_pixels(before, after), harness.WIDTH * harness.HEIGHT // 4)
        self.assertTrue(program.alive())
        self.finish(program)


class ResizedWindowTest(ProgramTestCase):

    def test_hand_keeps_its_place_in_the_picture_of_a_smaller_window(self):
        program = self.start()
        program.resize(512, 384)
        # The picture shrinks about the top left corner: the red paint shows at half its place.
        red = project((-11, 1.8, -8))
        half = (red[0] / 2, red[1] / 2)
        program.wait_for_frame(lambda im: harness.looks("red", mean_colour(neighbourhood(im, half, 1))),
                               box_around([half], 1), what="the picture at half size")

        # Half the pointer position that reaches the black pot in the start view reaches it now.
        x, y = area_pointer("BlackPot")
        program.click(1, at=(x // 2, y // 2))
        program.wait_for_line(BLACK_POT_LINE)
        lines = self.finish(program)
        self.assertEqual(lines.count(BLACK_POT_LINE), 1)


if __name__ == "__main__":
    harness.main()
