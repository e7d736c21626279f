#!/usr/bin/python3
"""Strokes drawn with the pen, and bombs put down and set off with the plunger."""

import re

import harness
from harness import ProgramTestCase, area_pointer, box_around, hand_for, mean_colour, neighbourhood, project

HAND_HEIGHT = 0.4  # strokes lie at the hand's height, which starts here
BLACK_POT_LINE = "MOUSE ClICKED BLACK POT"
PARTICLE_LINE = re.compile(r"^Particle (\d+)'s Direction is (\S+),(\S+),(\S+)$")
MAX_STEP = 0.045  # largest particle step on any axis
BURST_PIXELS = 100  # how far from a burst's centre the box watched for its flight reaches
FLIGHT_CHANGES = 10  # changes of that box that show a flight, where particles that stood still give none
# The second the program's clock is pinned to for the bombs, which seeds their particles: at this
# second a bomb gets 30 particles that fly apart, and prints 29 lines of steps, from FIRST_PARTICLE_LINE on.
BOMB_SECOND = 1700000001
PARTICLE_LINES_AT_BOMB_SECOND = 29
FIRST_PARTICLE_LINE = "Particle 0's Direction is 0,-0.025,0.03"
WHITE = (255, 255, 255)
LATER_FRAMES = 30  # frames drawn before the strokes are looked at again


def square_loop(left, top, side, step):
    """Pointer positions once round a square, clockwise from its top left corner."""
    n = side // step
    points = [(left + i * step, top) for i in range(n)]
    points += [(left + side, top + i * step) for i in range(n)]
    points += [(left + side - i * step, top + side) for i in range(n)]
    points += [(left, top + side - i * step) for i in range(n)]
    return points


def world(pixel):
    x, z = hand_for(*pixel)
    return (x, HAND_HEIGHT, z)


def stroke_looks(image, points, name):
    """Whether the projections of all the given stroke points show the named colour."""
    return all(harness.looks(name, mean_colour(neighbourhood(image, project(world(p)), 1))) for p in points)


class StrokeTest(ProgramTestCase):

    def assert_stroke_shows(self, image, points, name, when):
        """Fails, saying where and with which colours, unless the stroke points all show the named
        colour in image (a grab of the whole screen)."""
        colours = [tuple(round(c) for c in mean_colour(neighbourhood(image, project(world(p)), 1))) for p in points]
        wrong = [(p, c) for p, c in zip(points, colours) if not harness.looks(name, c)]
        if wrong:
            self.fail("%s, the %s stroke does not show where the pointer drew it: %s; the screen is saved in %s" % (
                when, name, ", ".join("at %s the colour %s" % w for w in wrong),
                harness.save_failure_image(image, "%s stroke %s" % (name, when))))

    def dip(self, program, pot, clicks):
        """Washes the pen, then clicks a pot clicks times; the last press stays down."""
        program.click(1, at=area_pointer("WaterPot"))
        for _ in range(clicks - 1):
            program.click(1, at=area_pointer(pot))
        program.point_at(*area_pointer(pot))
        program.send("mousedown", 1)

    def test_strokes_stay_on_screen_in_the_pen_colour(self):
        program = self.start()

        # Ten red clicks make a pure red pen; an open L-shaped stroke.
        self.dip(program, "RedPot", 10)
        across = [(280 + 8 * i, 220) for i in range(21)]
        down = [(440, 220 + 8 * i) for i in range(1, 11)]
        program.moves(across + down)
        # The stroke being drawn: thin, unlit, exactly the pen colour.
        where = project(world(across[10]))
        program.wait_for_frame(
            lambda im: harness.closest(neighbourhood(im, where, 2), (255, 0, 0)) == (255, 0, 0),
            box_around([where], 2), what="the red stroke being drawn")
        program.send("mouseup", 1)

        # Ten blue clicks after a wash make a pure blue pen; a square stroke.
        self.dip(program, "BluePot", 10)
        program.moves(square_loop(300, 330, 96, 8))
        program.send("mouseup", 1)
        program.move(*harness.pointer_for(-6, 6))  # the hand away from the strokes

        red_probes = [across[5], across[15], down[5]]
        blue_probes = [(348, 330), (396, 378), (348, 426), (300, 378)]  # the middle of each side
        gap = ((across[0][0] + down[-1][0]) // 2, (across[0][1] + down[-1][1]) // 2)  # between the L's ends
        image = program.wait_for_frame(
            lambda im: stroke_looks(im, red_probes, "red") and stroke_looks(im, blue_probes, "blue"),
            box_around([project(world(p)) for p in red_probes + blue_probes + [gap]], 1),
            what="both strokes as stored shapes")
        # Nothing red between the ends of the L: the stroke is drawn as it went, not joined up.
        between = mean_colour(neighbourhood(image, project(world(gap)), 1))
        self.assertFalse(harness.looks("red", between), "red between the ends of the L (at %s): %s" % (gap, between))

        # Shapes stay: a while later, after more frames, they are still there.
        image = program.frame_after_input(frames=LATER_FRAMES)
        when = "%d frames later" % LATER_FRAMES
        self.assert_stroke_shows(image, red_probes, "red", when)
        self.assert_stroke_shows(image, blue_probes, "blue", when)
        self.finish(program)


class ExplosionTest(ProgramTestCase):

    def click_black_pot(self, program, start):
        """A black pot click; its line marks the end of what came before in the output."""
        program.click(1, at=area_pointer("BlackPot"))
        return program.wait_for_line(BLACK_POT_LINE, start=start)

    def test_two_bombs_set_off_by_the_plunger_fly_apart_and_are_freed_at_exit(self):
        program = self.start(env=harness.pinned_clock(BOMB_SECOND))
        # Bombs put down high up: a particle flying downwards stays above the ground for 75 frames
        # or more, rather than 9 from the start height.
        program.raise_hand_to_pole_top()
        marks = [self.click_black_pot(program, 0)]
        bombs = [(700, 600), (600, 640)]
        for bomb in bombs:
            program.put_down_bomb(bomb)
            marks.append(self.click_black_pot(program, marks[-1] + 1))

        # The second bomb stands where it was put down, in the pen colour of then: dark cyan, which
        # shows well against the yellow ground.
        x, z = hand_for(*bombs[1])
        body, burst = project((x, harness.POLE_TOP + 0.8, z)), project((x, harness.POLE_TOP, z))
        box = box_around([burst], BURST_PIXELS)  # holds neither the other bomb nor the hand at the plunger
        placed = program.frame_after_input(box)
        bomb_colour = mean_colour(neighbourhood(placed, body, 2))
        self.assertLess(bomb_colour[0] + 30, min(bomb_colour[1], bomb_colour[2]), bomb_colour)

        program.click(1, at=area_pointer("plungerArea"))
        # The plunger flashes the window white for each bomb it sets off; then the bomb is gone.
        gone = program.wait_for_frame(
            lambda im: min(harness.colour_distance(mean_colour(neighbourhood(im, body, 2)), colour)
                           for colour in (bomb_colour, WHITE)) > 30,
            box, what="the second bomb gone off")
        # Its particles fly: the picture around the burst keeps changing, frame after frame.
        program.wait_for_changes(gone, FLIGHT_CHANGES, box, what="changes around the burst")
        self.assertTrue(program.alive())

        lines = self.finish(program, explosions=2)
        # Between the marks: each bomb's particle steps, numbered from 0, one line per particle but one.
        for block, (begin, end) in enumerate(zip(marks, marks[1:])):
            with self.subTest(bomb=block):
                steps = [PARTICLE_LINE.match(line) for line in lines[begin + 1:end]]
                self.assertTrue(all(steps), lines[begin + 1:end])
                self.assertEqual([int(m.group(1)) for m in steps], list(range(len(steps))))
                self.assertEqual(len(steps), PARTICLE_LINES_AT_BOMB_SECOND)
                self.assertEqual(steps[0].group(0), FIRST_PARTICLE_LINE)
                for m in steps:
                    for component in m.groups()[1:]:
                        self.assertLessEqual(abs(float(component)), MAX_STEP + 1e-6, m.group(0))
        self.assertEqual(lines[marks[-1] + 1:], ["Destroyed Explosion", "Destroyed Explosion", harness.FAREWELL])


if __name__ == "__main__":
    harness.main()
