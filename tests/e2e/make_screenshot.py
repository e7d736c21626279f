#!/usr/bin/python3
"""Writes the start view of the program as a PNG picture (docs/screenshot.png by default).

  make_screenshot.py PROGRAM SCENE_DIR [OUTPUT.png]
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import harness  # noqa: E402


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    os.environ["PALLWICK_PROGRAM"] = os.path.abspath(argv[1])
    os.environ["PALLWICK_SCENE"] = os.path.abspath(argv[2])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    output = argv[3] if len(argv) == 4 else os.path.join(root, "docs", "screenshot.png")

    display = harness.Display()
    try:
        program = harness.Program(display)
        try:
            program.wait_for_start()
            program.wait_for_first_frame()
            image = program.wait_for_steady_frame()
            status = program.quit()
            if status != 0:
                sys.exit("the program ended with status %d" % status)
        finally:
            program.close()
    finally:
        display.close()
    image.save(output, optimize=True)
    print(output)


if __name__ == "__main__":
    main(sys.argv)
