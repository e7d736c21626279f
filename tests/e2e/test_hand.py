#!/usr/bin/python3
"""The hand cursor: its size on screen at the start view, and the pen tip at its fingertip."""

from PIL import ImageChops

import harness
from harness import CENTRE_COLUMN, CENTRE_ROW, ProgramTestCase, area_pointer

# The hand starts at the origin, which shows at the window centre; this box holds all of it.
BOX = (CENTRE_COLUMN - 100, CENTRE_ROW - 100, CENTRE_COLUMN + 100, CENTRE_ROW + 100)
# Pointer that puts the hand on open ground far below the box, over no tool.
AWAY = (CENTRE_COLUMN, CENTRE_ROW + 300)
HAND_PIXELS = (40, 60)  # width and height of the hand at the start view, both within these


def footprint(image, without):
    """Mask (mode "1") of the pixels in which two grabs of the same box differ."""
    return ImageChops.difference(image, without).convert("L").point(lambda v: 255 if v else 0).convert("1")


def pixels(mask):
    data = mask.getdata()
    return {(i % mask.width, i // mask.width) for i, v in enumerate(data) if v}


class HandTest(ProgramTestCase):

    def test_hand_is_40_to_60_pixels_across_with_the_pen_tip_at_its_fingertip(self):
        program = self.start()
        with_hand = program.frame_after_input(BOX)
        program.move(*AWAY)
        empty = program.frame_after_input(BOX)

        hand = footprint(with_hand, empty)
        self.assertIsNotNone(hand.getbbox(), "no hand drawn at the start position")
        left, top, right, bottom = hand.getbbox()
        width, height = right - left, bottom - top
        print("hand at the start view: %d x %d pixels, %d pixels covered" % (width, height, len(pixels(hand))),
              flush=True)
        for name, size in (("width", width), ("height", height)):
            with self.subTest(name):
                self.assertGreaterEqual(size, HAND_PIXELS[0])
                self.assertLessEqual(size, HAND_PIXELS[1])
        # A hand, not a box: it covers well under its bounding box (fingers and gaps).
        self.assertLess(len(pixels(hand)), 0.75 * width * height)

        # A paint pot puts the pen down; back at the start position, the pen tip is all that changed.
        program.click(1, at=area_pointer("RedPot"))
        program.move(CENTRE_COLUMN, CENTRE_ROW)
        with_tip = program.frame_after_input(BOX)
        tip = pixels(footprint(with_tip, with_hand))
        self.assertTrue(tip, "no pen tip drawn")
        hand_pixels = pixels(hand)
        # It straddles the outline of the hand, at its far end: the fingertip.
        self.assertTrue(tip & hand_pixels, "the pen tip does not touch the hand")
        self.assertTrue(tip - hand_pixels, "the pen tip lies inside the hand's outline")
        tip_row = sum(y for _, y in tip) / len(tip)
        self.assertLess(tip_row - top, 0.25 * height, "pen tip row %.1f, hand rows %d to %d" % (tip_row, top, bottom))
        self.finish(program)


if __name__ == "__main__":
    harness.main()
