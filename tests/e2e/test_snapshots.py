#!/usr/bin/python3
"""Snapshots: the key s, the save chest, and the Renders directory they are written to."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness
from harness import ProgramTestCase, area_pointer, hand_for, mean_colour, neighbourhood, project

SNAPSHOT_GREY = (204, 204, 204)  # the snapshot frame's background, 0.8 of full scale
MAGENTA = (255, 0, 255)
HAND_HEIGHT = 0.4

# The second that tests which need to know a snapshot's name pin the program's clock to.
PINNED_SECOND = 1700000000


def pinned_name(number):
    """The name printed for snapshot number when the program's clock is pinned to PINNED_SECOND."""
    return harness.snapshot_name(number, PINNED_SECOND)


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
        program = self.start(env=harness.pinned_clock(PINNED_SECOND))
        program.key("S")
        program.key("s")
        at, name, path = self.snapshot_file(program)
        # Numbered 0, so the S before took no snapshot, and named after the time of day.
        self.assertEqual(name, pinned_name(0))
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
        # A file under the name that the first snapshot gets.
        kept = b"an earlier snapshot\n"
        taken = pinned_name(0)

        def fill(workdir):
            with open(os.path.join(workdir, taken), "wb") as f:
                f.write(kept)

        program = self.start(prepare=fill, env=harness.pinned_clock(PINNED_SECOND))
        program.key("s")
        at = program.wait_for_line(harness.SNAPSHOT_LINE)
        self.assertEqual(program.output()[at], taken)
        # The line comes once the file is complete under its new name.
        moved = taken[:-len(".tiff")] + "-2.tiff"
        saved = program.wait_for_line(OUTCOME_LINE, start=at)
        self.assertEqual(saved, at + 1)
        self.assertEqual(program.output()[saved], "Saved as " + moved)
        self.assertEqual(harness.tiff_size(program.path(moved)), (harness.WIDTH, harness.HEIGHT))
        with open(program.path(taken), "rb") as f:
            self.assertEqual(f.read(), kept)
        self.assertEqual(program.renders(), sorted(os.path.basename(n) for n in [taken, moved]))

        # The next snapshot's name is free: it is saved under it.
        program.key("s")
        at, second, path = self.snapshot_file(program, saved + 1)
        self.assertEqual(second, pinned_name(1))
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
        shutil.copytree(here, os.path.join(copy, "tests", "e2e"), ignore=shutil.ignore_patterns("__pycache__"))
        shutil.copytree(scene, os.path.join(copy, "scene"), ignore=shutil.ignore_patterns("*.tiff"))
        shutil.copy(program, os.path.join(copy, "pallwick"))
        env = {"PATH": "/usr/bin:/bin", "HOME": copy, "PALLWICK_PROGRAM": os.path.join(copy, "pallwick"),
               "PALLWICK_SCENE": os.path.join(copy, "scene"), "PALLWICK_MODELS": " ".join(harness.model_files()),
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

    def image_on_renders(self, workdir, mkfs):
        """An 8 MiB image beside the copy of the scene, made a file system by the program mkfs, and
        Renders emptied to be its mount point; returns the image's path and Renders. The copy of the
        scene is removed last, once nothing is mounted in it any more."""
        self.addCleanup(shutil.rmtree, os.path.dirname(workdir), True)
        image = os.path.join(os.path.dirname(workdir), "renders.img")
        with open(image, "wb") as f:
            f.truncate(8 << 20)
        subprocess.run([mkfs, image], check=True, capture_output=True, timeout=60)
        renders = os.path.join(workdir, "Renders")
        shutil.rmtree(renders)  # a mount point must be empty
        os.mkdir(renders)
        return image, renders

    def fat_renders(self, workdir):
        """Mounts a FAT file system on Renders: a loop-mounted image where the kernel has vfat, else
        the image through fusefat (FUSE); unmounted when the test ends."""
        if os.geteuid() != 0:
            self.skipTest("mounting a FAT file system takes root (a loop device, or /dev/fuse)")
        mkfs, mount, umount = (harness.system_tool(name) for name in ("mkfs.vfat", "mount", "umount"))
        harness.need("fusefat", "fusermount")
        image, renders = self.image_on_renders(workdir, mkfs)
        if subprocess.run([mount, "-t", "vfat", "-o", "loop", image, renders], capture_output=True,
                          timeout=60).returncode == 0:
            self.addCleanup(subprocess.run, [umount, renders], check=True, timeout=60)
            return
        mounted = subprocess.run(["fusefat", "-o", "rw+", image, renders], capture_output=True, text=True, timeout=60)
        if mounted.returncode != 0 or not os.path.ismount(renders):
            raise AssertionError("fusefat could not mount the FAT image: %s" % mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["fusermount", "-u", renders], check=True, timeout=60)

    def exfat_renders(self, workdir):
        """Mounts an exFAT file system on Renders through exfat-fuse (FUSE), which, run as root, takes
        only a block device: the image on a loop device. Unmounted and detached when the test ends."""
        if os.geteuid() != 0:
            self.skipTest("mounting an exFAT file system takes root (a loop device, and /dev/fuse)")
        mkfs, mount_exfat, losetup, umount = (harness.system_tool(name) for name in
                                              ("mkfs.exfat", "mount.exfat-fuse", "losetup", "umount"))
        image, renders = self.image_on_renders(workdir, mkfs)
        attached = subprocess.run([losetup, "--find", "--show", image], capture_output=True, text=True, timeout=60)
        if attached.returncode != 0:
            self.skipTest("no loop device for the exFAT image: %s" % attached.stderr.strip())
        device = attached.stdout.strip()
        self.addCleanup(subprocess.run, [losetup, "--detach", device], check=True, timeout=60)
        mounted = subprocess.run([mount_exfat, device, renders], capture_output=True, text=True, timeout=60)
        if mounted.returncode != 0 or not os.path.ismount(renders):
            raise AssertionError("exfat-fuse could not mount the exFAT image: %s" % mounted.stderr.strip())
        self.addCleanup(subprocess.run, [umount, renders], check=True, timeout=60)

    def check_saved_with_dashes(self, prepare):
        """Two snapshots on the file system that prepare mounts on Renders: each saved whole under its
        name with dashes, which its second line gives, and nothing else left there (no temporary
        file, no reserved name)."""
        program = self.start(prepare=prepare)
        for name, outcome in snapshot_outcomes(self, program, 2):
            self.assertEqual(outcome, "Saved as " + dashed(name))
            self.assertEqual(harness.tiff_size(program.path(dashed(name))), (harness.WIDTH, harness.HEIGHT))
        self.assertEqual(len(os.listdir(program.path("Renders"))), 2)
        self.finish(program)

    def test_on_fat_a_snapshot_is_saved_whole_under_its_name_with_dashes(self):
        # FAT has no hard links, no rename that refuses to replace a file, no files without a name,
        # and refuses ":" in names (EPERM).
        self.check_saved_with_dashes(self.fat_renders)

    def test_on_exfat_a_snapshot_is_saved_whole_under_its_name_with_dashes(self):
        # The same, but exfat-fuse refuses ":" as if the directory were missing (ENOENT).
        self.check_saved_with_dashes(self.exfat_renders)

    def test_without_proc_a_snapshot_is_saved(self):
        # /proc hidden under an empty tmpfs, in a mount namespace of the program's own.
        program = self.start(mounts=[["-t", "tmpfs", "tmpfs", "/proc"]])
        program.key("s")
        at, name, path = self.snapshot_file(program)
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        self.assertEqual(program.renders(), [os.path.basename(name)])
        lines = self.finish(program)
        self.assertEqual([line for line in lines if line.startswith(("Saved as", "Could not save"))], [])


class WipedBackBufferTest(ProgramTestCase):
    """GLX leaves the back buffer undefined after a swap, and drivers that flip or cycle buffers leave
    an older frame in it; Mesa's software renderer, which the tests run on, happens to keep it. With
    a library preloaded that fills it with magenta after every swap, each kind of snapshot holds the
    same picture, pixel for pixel, as without it."""

    def snapshots(self, env):
        """A session with a stroke, a bomb put down and the hand over open ground, at the pinned
        second: the snapshot of the key, then that of a plate dropped on the chest, as images; and
        the program's standard error."""
        program = self.start(env=env)
        for _ in range(5):
            program.click(1, at=area_pointer("RedPot"))
        program.moves([(300 + 8 * i, 260) for i in range(20)], button=1)
        program.put_down_bomb((700, 600))
        program.move(600, 320)
        program.key("s")
        at, _, key_path = self.snapshot_file(program)

        program.move(*area_pointer("PlateStack"))
        program.send("mousedown", 3)
        picked = program.wait_for_line("You just picked up a plate", start=at)
        program.moves([area_pointer("SaveFolder", 0.5, 0.5), area_pointer("SaveFolder", 0.55, 0.5)])
        program.send("mouseup", 3)
        _, _, chest_path = self.snapshot_file(program, picked)
        images = {"key": harness.read_tiff(key_path), "chest": harness.read_tiff(chest_path)}
        self.finish(program, explosions=1)
        return images, program.stderr

    def test_each_snapshot_is_the_picture_drawn_for_it(self):
        clock = harness.pinned_clock(PINNED_SECOND)
        plain, _ = self.snapshots(clock)
        wiped, stderr = self.snapshots(harness.preloading(clock, "PALLWICK_SWAP_WIPE"))
        self.assertIn(b"swap_wipe: the back buffer is filled with magenta after every swap", stderr)
        for kind in ("key", "chest"):
            with self.subTest(snapshot=kind):
                magenta = sum(1 for pixel in wiped[kind].getdata() if pixel == MAGENTA)
                differing = harness.changed_pixels(plain[kind], wiped[kind])
                self.assertEqual((differing, magenta), (0, 0), "pixels that differ from the snapshot taken "
                                 "without the library, and magenta pixels")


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
