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
QUIT_DEADLINE = 5  # seconds from an ending signal taken to the end of the program, whatever it waits on
BLACK_POT_LINE = "MOUSE ClICKED BLACK POT"


def send_sigterm(program):
    """Sends SIGTERM and waits until the program has taken it: while it waits in a write, which the
    signal interrupts. Its grace period runs from then."""
    program.process.send_signal(signal.SIGTERM)
    wait_until(lambda: not program.signal_pending(signal.SIGTERM), what="SIGTERM taken")


class OutputTestCase(ProgramTestCase):

    def check_ended_well(self, program, status):
        """Ended with status 0 and nothing on standard error."""
        self.assertEqual(status, 0, "exit status; stderr:\n%s" % program.stderr.decode(errors="replace"))
        self.assertEqual(program.stderr, b"")


class StandardOutputTest(OutputTestCase):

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

    def blocked_program(self, env=None):
        """A run whose standard output, a pipe that nobody reads yet, is full: the program waits in a
        write to it. The grace period after an ending signal runs out as usual unless env preloads
        the library that stops it (PALLWICK_NO_ALARM)."""
        program = harness.Program(self.display, stdout_pipe=True, pipe_size=PIPE_SIZE, read_stdout=False, env=env)
        self.addCleanup(program.close)
        program.wait_for_first_frame()
        self.fill_pipe_with_bombs(program, program.blocked_writing_stdout)
        return program

    def test_an_ending_signal_ends_a_program_that_waits_on_a_full_pipe(self):
        # Nobody ever reads: the program ends when its grace period is over, without its exit lines.
        program = self.blocked_program()
        send_sigterm(program)
        self.check_ended_well(program, program.wait_for_exit(QUIT_DEADLINE, "SIGTERM"))

    def test_once_the_full_pipe_is_read_the_exit_lines_come(self):
        # However long the reader takes: the grace period is not what ends this run.
        program = self.blocked_program(env=harness.without_grace_alarm())
        send_sigterm(program)
        program.start_reading()
        self.check_ended_well(program, program.wait_for_exit(what="SIGTERM, the pipe read"))
        # The line the signal cut off is lost; the lines after it are not.
        lines = program.output()
        self.assertEqual(lines[-1], FAREWELL, lines[-5:])
        self.assertEqual(lines.count(FAREWELL), 1)
        self.assertEqual(lines[-2], "Destroyed Explosion", lines[-5:])

    def test_a_second_signal_ends_a_program_that_waits_on_a_full_pipe(self):
        # The grace period never runs out here, and nobody reads: only the second signal can end it.
        program = self.blocked_program(env=harness.without_grace_alarm())
        send_sigterm(program)
        self.assertTrue(program.alive())
        program.process.send_signal(signal.SIGTERM)
        self.check_ended_well(program, program.wait_for_exit(what="a second SIGTERM"))


# The second the snapshot test pins the program's clock to, and the name its first snapshot gets.
PINNED_SECOND = 1700000000
FIRST_SNAPSHOT = harness.snapshot_name(0, PINNED_SECOND)
NEXT_FREE_NAME = FIRST_SNAPSHOT[:-len(".tiff")] + "-2.tiff"


class BlockedSnapshotTest(OutputTestCase):
    """A snapshot taken while standard output is blocked (a pipe nobody reads, a terminal paused with
    Ctrl+S), whose name is taken, so that it prints a second line, Saved as, and an ending signal:
    the program ends as it promises, and what it printed, once read, agrees with what is in
    Renders."""

    def blocked_snapshot(self, env):
        """A run whose standard output, a pipe nobody reads yet, is too full for a snapshot's name,
        with the name of its first snapshot taken: s, and the program waits to print the name."""
        def take_the_name(workdir):
            with open(os.path.join(workdir, FIRST_SNAPSHOT), "wb") as f:
                f.write(b"an earlier snapshot\n")

        program = harness.Program(self.display, stdout_pipe=True, pipe_size=PIPE_SIZE, read_stdout=False,
                                  prepare=take_the_name, env=env)
        self.addCleanup(program.close)
        program.wait_for_first_frame()
        # Black pot clicks, a short line each, until a name no longer fits: none of them waits.
        clicks = 0
        while program.stdout_room() > len(FIRST_SNAPSHOT):
            self.assertLess(clicks, MAX_ROUNDS * 10, "standard output never filled")
            written = program.stdout_pending()
            program.click(1, at=area_pointer("BlackPot"))
            clicks += 1
            wait_until(lambda: program.stdout_pending() > written, what="the black pot's line")
        program.key("s")
        wait_until(program.blocked_writing_stdout, what="the program to wait to print the snapshot's name")
        return program

    def check_lines_agree_with_renders(self, program):
        """What the program printed about the snapshot is true of the files in Renders; returns those
        lines."""
        lines = [line for line in program.output() if line.startswith(("Saved as", "Could not save"))]
        for line in lines:
            if line.startswith("Saved as "):
                self.assertEqual(harness.tiff_size(program.path(line[len("Saved as "):])), (WIDTH, HEIGHT), line)
            else:
                self.assertEqual(program.renders(), [os.path.basename(FIRST_SNAPSHOT)], line)
        return lines

    def test_a_snapshot_waiting_on_a_full_pipe_ends_within_the_grace_period_and_tells_no_lie(self):
        program = self.blocked_snapshot(harness.pinned_clock(PINNED_SECOND))
        send_sigterm(program)
        self.check_ended_well(program, program.wait_for_exit(QUIT_DEADLINE, "SIGTERM"))
        program.start_reading()
        program.wait_for_exit(what="the pipe read to its end")
        self.check_lines_agree_with_renders(program)

    def test_once_the_pipe_is_read_the_snapshot_says_where_it_was_saved(self):
        program = self.blocked_snapshot(harness.without_grace_alarm(harness.pinned_clock(PINNED_SECOND)))
        send_sigterm(program)
        program.start_reading()
        self.check_ended_well(program, program.wait_for_exit(what="SIGTERM, the pipe read"))
        self.assertEqual(self.check_lines_agree_with_renders(program), ["Saved as " + NEXT_FREE_NAME])
        self.assertEqual(program.renders(), sorted(os.path.basename(n) for n in (FIRST_SNAPSHOT, NEXT_FREE_NAME)))
        self.assertEqual(program.output()[-1], FAREWELL)


if __name__ == "__main__":
    harness.main()
