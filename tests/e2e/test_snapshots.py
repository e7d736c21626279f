#!/usr/bin/python3
"""Snapshots: the key s, the save chest, and the Renders directory they are written to."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import ProgramTestCase, area_pointer, hand_for, mean_colour, neighbourhood, project

SNAPSHOT_GREY = (204, 204, 204)  # the snapshot frame's background, 0.8 of full scale
HAND_HEIGHT = 0.4


def seconds_of_day(hh, mm, ss):
    return int(hh) * 3600 + int(mm) * 60 + int(ss)


def time_names(number, first, last):
    """Snapshot names for every second of local time from first to last (calendar times)."""
    return ["./Renders/Orlenne_Render_%d_%s.tiff" % (number, time.strftime("%H:%M:%S", time.localtime(t)))
            for t in range(int(first), int(last) + 1)]


# The line after a snapshot's name: whether it was saved.
OUTCOME_LINE = re.compile("^(Saved as|Could not save) ")


def snapshot_outcomes(test, program, count):
    """Presses s count times. Checks that the n-th press prints the name of snapshot n, and on the
    line after it whether it was saved; returns the (name, outcome line) of each."""
    at = 0
    outcomes = []
    for number in range(count):
        program.key("s")
        at = program.wait_for_line(harness.SNAPSHOT_LINE, start=at)
        name = program.output()[at]
        test.assertEqual(harness.SNAPSHOT_LINE.match(name).group(1), str(number))
        outcome = program.wait_for_line(OUTCOME_LINE, start=at)
        test.assertEqual(outcome, at + 1)
        outcomes.append((name, program.output()[outcome]))
        at = outcome + 1
    return outcomes


class KeySnapshotTest(ProgramTestCase):

    def test_s_saves_the_window_and_S_does_nothing(self):
        program = self.start()
        pressed = time.time()
        program.key("S")
        program.key("s")
        at, name, path = self.snapshot_file(program)
        match = harness.SNAPSHOT_LINE.match(name)
        self.assertEqual(match.group(1), "0", "the S before took no snapshot")
        taken = seconds_of_day(*match.groups()[1:])
        now = seconds_of_day(*time.strftime("%H:%M:%S", time.localtime(pressed)).split(":"))
        self.assertLessEqual((taken - now) % 86400, 10, "%s taken at about %d" % (name, now))
        self.assertEqual(program.renders(), [os.path.basename(name)])
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))

        # The key takes the frame as the window showed it, right way up: the paint pots are there.
        image = harness.read_tiff(path)
        for z, paint in [(-8, "red"), (-5, "green"), (-2, "blue")]:
            colour = mean_colour(neighbourhood(image, project((-11, 1.8, z)), 2))
            self.assertTrue(harness.looks(paint, colour), "%s paint shows %r" % (paint, colour))
        self.finish(program)

    def test_missing_renders_directory_is_created(self):
        program = self.start(renders=False)
        self.assertFalse(os.path.exists(program.path("Renders")))
        program.key("s")
        at, name, path = self.snapshot_file(program)
        self.assertTrue(os.path.isdir(program.path("Renders")))
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        self.assertEqual(program.renders(), [os.path.basename(name)])
        self.finish(program)

    def test_taken_name_is_saved_under_the_next_free_name(self):
        # Files under every name the first snapshot can get in the next minute.
        kept = b"an earlier snapshot\n"
        now = time.time()
        earlier = time_names(0, now - 2, now + 60)

        def fill(workdir):
            for name in earlier:
                with open(os.path.join(workdir, name), "wb") as f:
                    f.write(kept)

        program = self.start(prepare=fill)
        program.key("s")
        at = program.wait_for_line(harness.SNAPSHOT_LINE)
        name = program.output()[at]
        self.assertIn(name, earlier)
        # The line comes once the file is complete under its new name.
        moved = name[:-len(".tiff")] + "-2.tiff"
        saved = program.wait_for_line(OUTCOME_LINE, start=at)
        self.assertEqual(saved, at + 1)
        self.assertEqual(program.output()[saved], "Saved as " + moved)
        self.assertEqual(harness.tiff_size(program.path(moved)), (harness.WIDTH, harness.HEIGHT))
        for old in earlier:
            with open(program.path(old), "rb") as f:
                self.assertEqual(f.read(), kept, old)
        self.assertEqual(program.renders(), sorted(os.path.basename(n) for n in earlier + [moved]))

        # The next snapshot's name is free: it is saved under it.
        program.key("s")
        at, second, path = self.snapshot_file(program, saved + 1)
        self.assertEqual(harness.SNAPSHOT_LINE.match(second).group(1), "1")
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        lines = self.finish(program)
        self.assertEqual([line for line in lines if line.startswith(("Saved as", "Could not save"))],
                         ["Saved as " + moved])


# A disk of 64 KB on Renders, far smaller than a snapshot of the window.
TINY_DISK = ["-t", "tmpfs", "-o", "size=64k", "tmpfs", "Renders"]


class FullDiskTest(ProgramTestCase):
    """The disk is mounted in a user and mount namespace of the program's own, so the test takes no
    root (see harness.Program's mounts)."""

    def test_every_snapshot_on_a_full_disk_is_reported_and_leaves_no_file(self):
        program = self.start(mounts=[TINY_DISK])
        for name, outcome in snapshot_outcomes(self, program, 2):
            self.assertEqual(outcome, "Could not save %s: No space left on device" % name)
        # Neither a broken snapshot nor a temporary file is left on the disk.
        self.assertEqual(os.listdir(program.path("Renders")), [])
        self.finish(program)


class FullDiskAsAnotherUserTest(unittest.TestCase):
    """FullDiskTest run as the unprivileged user nobody, which root can arrange, so that it is seen
    to need no root wherever the tests run. The user runs copies of the program, the scene and the
    tests, which it may not be able to reach where they are (a checkout in /root)."""

    def test_full_disk_test_passes_as_nobody(self):
        if os.geteuid() != 0:
            self.skipTest("only root can run a test as another user; run as this user, FullDiskTest above "
                          "already shows that it needs no root")
        harness.need("setpriv")
        program, scene = harness.program_path(), harness.scene_path()
        here = os.path.dirname(os.path.abspath(__file__))
        copy = tempfile.mkdtemp(prefix="pallwick-nobody-")
        self.addCleanup(shutil.rmtree, copy, True)
        os.chmod(copy, 0o755)
        # The layout the harness expects: tests/e2e/ beside source/Models.def.
        shutil.copytree(here, os.path.join(copy, "tests", "e2e"), ignore=shutil.ignore_patterns("__pycache__"))
        os.makedirs(os.path.join(copy, "source"))
        shutil.copy(os.path.join(here, "..", "..", "source", "Models.def"), os.path.join(copy, "source"))
        shutil.copytree(scene, os.path.join(copy, "scene"), ignore=shutil.ignore_patterns("*.tiff"))
        shutil.copy(program, os.path.join(copy, "pallwick"))
        env = {"PATH": "/usr/bin:/bin", "HOME": copy, "PALLWICK_PROGRAM": os.path.join(copy, "pallwick"),
               "PALLWICK_SCENE": os.path.join(copy, "scene"),
               "LP_NUM_THREADS": os.environ.get("LP_NUM_THREADS", "2")}
        run = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                              sys.executable, "-B", os.path.join(copy, "tests", "e2e", "test_snapshots.py"),
                              "FullDiskTest"], env=env, cwd=copy, capture_output=True, text=True, timeout=240)
        # Passed, not skipped (harness.main gives a status of its own to a run with skipped tests).
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


def dashed(name):
    """A snapshot name as a file system that refuses ":" takes it: "-" for each ":"."""
    return name.replace(":", "-")


class UnusualFileSystemTest(ProgramTestCase):
    """Renders where a desktop may put it: a USB stick, a chroot or a sandbox."""

    def fat_renders(self, workdir):
        """Mounts a FAT file system on Renders: a loop-mounted image where the kernel has vfat, else
        the image through fusefat (FUSE); unmounted when the test ends."""
        harness.need("mkfs.vfat", "fusefat", "fusermount", "mount", "umount")
        if os.geteuid() != 0:
            self.skipTest("mounting a FAT file system takes root (a loop device, or /dev/fuse)")
        # Cleaned up last: the copy of the scene can be removed only once nothing is mounted in it.
        self.addCleanup(shutil.rmtree, os.path.dirname(workdir), True)
        image = os.path.join(os.path.dirname(workdir), "fat.img")
        with open(image, "wb") as f:
            f.truncate(8 << 20)
        subprocess.run(["mkfs.vfat", image], check=True, capture_output=True, timeout=60)
        renders = os.path.join(workdir, "Renders")
        shutil.rmtree(renders)  # a mount point must be empty
        os.mkdir(renders)
        if subprocess.run(["mount", "-t", "vfat", "-o", "loop", image, renders], capture_output=True,
                          timeout=60).returncode == 0:
            self.addCleanup(subprocess.run, ["umount", renders], check=True, timeout=60)
            return
        mounted = subprocess.run(["fusefat", "-o", "rw+", image, renders], capture_output=True, text=True, timeout=60)
        if mounted.returncode != 0 or not os.path.ismount(renders):
            raise AssertionError("fusefat could not mount the FAT image: %s" % mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["fusermount", "-u", renders], check=True, timeout=60)

    def test_on_fat_a_snapshot_is_saved_whole_under_its_name_with_dashes(self):
        # FAT has no hard links, no rename that refuses to replace a file, no files without a name,
        # and refuses ":" in names.
        program = self.start(prepare=self.fat_renders)
        for name, outcome in snapshot_outcomes(self, program, 2):
            self.assertEqual(outcome, "Saved as " + dashed(name))
            self.assertEqual(harness.tiff_size(program.path(dashed(name))), (harness.WIDTH, harness.HEIGHT))
        # Nothing else is left there: no temporary file, no reserved name.
        self.assertEqual(len(os.listdir(program.path("Renders"))), 2)
        self.finish(program)

    def test_without_proc_a_snapshot_is_saved(self):
        # /proc hidden under an empty tmpfs, in a mount namespace of the program's own.
        program = self.start(mounts=[["-t", "tmpfs", "tmpfs", "/proc"]])
        program.key("s")
        at, name, path = self.snapshot_file(program)
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        self.assertEqual(program.renders(), [os.path.basename(name)])
        lines = self.finish(program)
        self.assertEqual([line for line in lines if line.startswith(("Saved as", "Could not save"))], [])


class ChestSnapshotTest(ProgramTestCase):

    def test_plate_on_the_chest_saves_only_the_strokes_on_light_grey(self):
        program = self.start()
        # Nine red clicks leave the pen at about (0.95, 0.05, 0.05); the press that starts the stroke, still
        # on the pot, mixes a tenth time: a pure red pen. The stroke goes across open ground.
        for _ in range(9):
            program.click(1, at=area_pointer("RedPot"))
        program.send("mousedown", 1)
        stroke = [(280 + 8 * i, 250) for i in range(25)]
        program.moves(stroke)
        program.send("mouseup", 1)

        program.move(*area_pointer("PlateStack"))
        program.send("mousedown", 3)
        picked = program.wait_for_line("You just picked up a plate")
        program.moves([area_pointer("SaveFolder", 0.5, 0.5), area_pointer("SaveFolder", 0.55, 0.5)])
        program.send("mouseup", 3)
        moved = program.wait_for_line(re.compile("^moved all back by "), start=picked)
        at, name, path = self.snapshot_file(program, moved)
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))

        image = harness.read_tiff(path)
        for corner in [(2, 2), (harness.WIDTH - 3, 2), (2, harness.HEIGHT - 3), (harness.WIDTH - 3, harness.HEIGHT - 3)]:
            self.assertLessEqual(harness.colour_distance(image.getpixel(corner), SNAPSHOT_GREY), 1, corner)
        # No workbench: where the red paint is in the window, the snapshot is grey.
        self.assertLessEqual(harness.colour_distance(
            mean_colour(neighbourhood(image, project((-11, 1.8, -8)), 2)), SNAPSHOT_GREY), 1)
        # The stroke is there, red on grey, along its whole length.
        for point in stroke[4:20:5]:  # within the sampled part, whatever its phase
            x, z = hand_for(*point)
            colour = mean_colour(neighbourhood(image, project((x, HAND_HEIGHT, z)), 1))
            with self.subTest(point=point):
                self.assertTrue(colour[0] - max(colour[1], colour[2]) > 60, colour)
        self.finish(program)


if __name__ == "__main__":
    harness.main()
