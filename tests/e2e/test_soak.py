#!/usr/bin/python3
"""A long run of random pointer moves, button presses and releases and keys: the program must stay up
and still end cleanly on Escape.

PALLWICK_SOAK_SEED picks another random sequence (the seed in use is printed)."""

import os
import random
import time

import harness
from harness import ProgramTestCase

ACTIONS = 2000
BATCH = 100  # actions sent by one xdotool run
MAX_KEY_SNAPSHOTS = 3  # each one writes a file of some 3 MB
KEYS = [c for c in "abcdefghijklmnopqrtuvwxyz0123456789"] + ["space", "Return", "Tab", "BackSpace", "S", "F1", "Up"]


def random_actions(rng, count):
    """xdotool commands, one list per action, for count random actions; every button pressed is
    released by the end."""
    held = set()
    snapshots = 0
    actions = []
    x, y = harness.CENTRE_COLUMN, harness.CENTRE_ROW
    for _ in range(count):
        roll = rng.random()
        if roll < 0.6:
            # Short steps (strokes, drags), jumps onto the tools (as the start view places them), and
            # jumps anywhere.
            kind = rng.random()
            if kind < 0.5:
                x = min(max(x + rng.randint(-30, 30), 0), harness.WIDTH - 1)
                y = min(max(y + rng.randint(-30, 30), 0), harness.HEIGHT - 1)
            elif kind < 0.8:
                x, y = harness.area_pointer(rng.choice(sorted(harness.AREAS)), rng.random(), rng.random())
            else:
                x, y = rng.randrange(harness.WIDTH), rng.randrange(harness.HEIGHT)
            actions.append(["mousemove", x, y])
        elif roll < 0.72 and len(held) < 3:
            free = [b for b in (1, 1, 1, 2, 3, 3, 3) if b not in held]
            button = rng.choice(free)
            held.add(button)
            actions.append(["mousedown", button])
        elif roll < 0.84 and held:
            button = rng.choice(sorted(held))
            held.discard(button)
            actions.append(["mouseup", button])
        elif roll < 0.87:
            wheel = rng.choice([4, 5])
            actions.append(["mousedown", wheel, "mouseup", wheel])
        elif roll < 0.875 and snapshots < MAX_KEY_SNAPSHOTS:
            snapshots += 1
            actions.append(["key", "--delay", "0", "s"])
        else:
            actions.append(["key", "--delay", "0", rng.choice(KEYS)])
    actions += [["mouseup", button] for button in sorted(held)]
    return actions


class SoakTest(ProgramTestCase):

    def test_random_input_keeps_the_program_up(self):
        seed = int(os.environ.get("PALLWICK_SOAK_SEED", "20240611"))
        print("soak seed %d" % seed)
        actions = random_actions(random.Random(seed), ACTIONS)

        program = self.start()
        began = time.monotonic()
        for first in range(0, len(actions), BATCH):
            command = [word for action in actions[first:first + BATCH] for word in action]
            program.send(*command)
            self.assertTrue(program.alive(), "the program ended during batch %d" % (first // BATCH))
        sent = time.monotonic() - began

        status = program.quit(timeout=60)
        print("%d actions sent in %.1f s, the program done with them %.1f s after the first" % (
            len(actions), sent, time.monotonic() - began))
        self.assertEqual(status, 0, program.stderr.decode(errors="replace"))

        lines = program.output()
        self.assertEqual(lines[-1], harness.FAREWELL)
        # Before the farewell only the explosions' lines, one per bomb put down.
        tail = lines[:-1]
        destroyed = 0
        while tail and tail[-1] == "Destroyed Explosion":
            tail.pop()
            destroyed += 1
        self.assertEqual(lines.count("Destroyed Explosion"), destroyed)
        # Every snapshot named was saved.
        names = [line for line in lines if harness.SNAPSHOT_LINE.match(line)]
        self.assertGreaterEqual(len(names), 1)
        for name in names:
            self.assertEqual(harness.tiff_size(program.path(name)), (harness.WIDTH, harness.HEIGHT), name)
        self.assertFalse([line for line in lines if line.startswith("Could not save")])
        print("%d snapshots, %d bombs, %d plates picked up, %d black pot clicks" % (
            len(names), destroyed, lines.count("You just picked up a plate"), lines.count("MOUSE ClICKED BLACK POT")))


if __name__ == "__main__":
    harness.main()
