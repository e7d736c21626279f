#!/usr/bin/python3
"""Standard output that nobody reads or whose reader goes away, and ending signals while the
program waits to write into it."""

import os
import signal

import harness
from harness import AREA_LINES, FAREWELL, HEIGHT, SNAPSHOT_LINE, WIDTH, ProgramTestCase, area_pointer, wait_until

PIPE_SIZE = 4096  # the smallest pipe there is: start-up and a few bombs fill it
BOMB_PLACE = (700, 600)
MAX_ROUNDS = 200  # a round adds a line at least; far more than it takes to fill PIPE_SIZE
QUIT_DEADLINE = 5  # seconds from an ending signal to the end of the program, whatever it waits on
BLACK_POT_LINE = "MOUSE ClICKED BLACK POT"


class StandardOutputTest(ProgramTestCase):

    def test_a_reader_that_leaves_costs_only_the_lines(self):
        program = harness.Program(self.display, stdout_pipe=True, leave_after=3)
        self.addCleanup(program.close)
        program.wait_for_first_frame()
        self.assertEqual(program.output(), AREA_LINES[:3])

        program.key("s")
        [path] = program.wait_for_renders(1)
        self.assertEqual(harness.tiff_size(path), (WIDTH, HEIGHT))

        status = program.quit()
        self.assertEqual(status, 0, "exit status; stderr:\n%s" % program.stderr.decode(errors="replace"))
        self.assertEqual(program.stderr, b"")
        self.assertEqual(program.renders(), [os.path.basename(path)])

    def fill_pipe_with_bombs(self, program, full):
        """Puts down bombs until full() says that standard output is full; returns how many. Each
        bomb prints its particles' steps, from none to 47 lines; a black pot click after it adds a
        line of its own, so that every round adds to the output while there is room."""
        rounds = 0
        while not full():
            self.assertLess(rounds, MAX_ROUNDS, "standard output never filled")
            written = program.stdout_pending()
            program.put_down_bomb(BOMB_PLACE)
            program.click(1, at=area_pointer("BlackPot"))
            rounds += 1
            wait_until(lambda: full() or program.stdout_pending() > written,
                       what="the program to write more or to have filled its standard output")
        return rounds

    def test_a_line_the_system_refuses_costs_only_that_line(self):
        # A pipe that refuses a write that does not fit (EAGAIN) rather than waiting, as it does when
        # another program on it has made it non-blocking.
        program = harness.Program(self.display, stdout_pipe=True, pipe_size=PIPE_SIZE, pipe_nonblocking=True,
                                  read_stdout=False)
        self.addCleanup(program.close)
        program.wait_for_first_frame()
        # Full for any line of the black pot's length and more: a snapshot's name is longer.
        bombs = self.fill_pipe_with_bombs(program, lambda: program.stdout_room() <= len(BLACK_POT_LINE))

        program.key("s")
        [first] = program.wait_for_renders(1)
        self.assertEqual(harness.tiff_size(first), (WIDTH, HEIGHT))

        # Once the pipe has room again, the next snapshot's name comes through, and so do the exit lines.
        program.start_reading()
        program.key("s")
        _, name, _ = self.snapshot_file(program)
        self.assertEqual(SNAPSHOT_LINE.match(name).group(1), "1")
        lines = self.finish(program, explosions=bombs)
        self.assertEqual([line for line in lines if SNAPSHOT_LINE.match(line)], [name])
        self.assertEqual(program.stderr, b"")

    def test_an_ending_signal_ends_a_program_that_waits_on_a_full_pipe(self):
        # After the signal: nobody ever reads (the program must end without its exit lines), the
        # pipe is read (the exit lines come), or a second signal comes.
        for after in ("nobody reads", "the pipe is read", "a second signal"):
            with self.subTest(after=after):
                program = harness.Program(self.display, stdout_pipe=True, pipe_size=PIPE_SIZE, read_stdout=False)
                self.addCleanup(program.close)
                program.wait_for_first_frame()
                self.fill_pipe_with_bombs(program, program.blocked_writing_stdout)

                program.process.send_signal(signal.SIGTERM)
                # Taken while the program waits in the write, which the signal interrupts.
                wait_until(lambda: not program.signal_pending(signal.SIGTERM), what="SIGTERM taken")
                if after == "the pipe is read":
                    program.start_reading()
                elif after == "a second signal":
                    self.assertTrue(program.alive())
                    program.process.send_signal(signal.SIGTERM)

                status = program.wait_for_exit(QUIT_DEADLINE, "SIGTERM")
                self.assertEqual(status, 0, "exit status; stderr:\n%s" % program.stderr.decode(errors="replace"))
                self.assertEqual(program.stderr, b"")
                if after == "the pipe is read":
                    # The line the signal cut off is lost; the lines after it are not.
                    lines = program.output()
                    self.assertEqual(lines[-1], FAREWELL, lines[-5:])
                    self.assertEqual(lines.count(FAREWELL), 1)
                    self.assertEqual(lines[-2], "Destroyed Explosion", lines[-5:])


if __name__ == "__main__":
    harness.main()
