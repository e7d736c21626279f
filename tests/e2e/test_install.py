#!/usr/bin/python3
"""The program installed as a desktop program: `cmake --install` into a temporary prefix, its
desktop entry, the launcher run from another directory with a temporary home, and the Debian
package that CPack builds.

Besides the program and the scene, CTest passes the build directory:
  PALLWICK_BUILD  the CMake build directory of the program
"""

import configparser
import glob
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness
from harness import MODEL_FILES, ProgramTestCase

# Every file an installation holds, relative to its prefix.
INSTALLED = {
    "bin/pallwick",
    "libexec/pallwick/pallwick",
    "share/applications/pallwick.desktop",
    "share/icons/hicolor/scalable/apps/pallwick.svg",
    "share/icons/hicolor/48x48/apps/pallwick.png",
} | {"share/pallwick/models/" + name for name in MODEL_FILES}
EXECUTABLES = {"bin/pallwick", "libexec/pallwick/pallwick"}
SNAPSHOTS_LINE = "Snapshots are saved in %s/Renders"  # the launcher's line, with its working directory


def build_path():
    path = os.environ.get("PALLWICK_BUILD")
    if not path or not os.path.isfile(os.path.join(path, "CMakeCache.txt")):
        raise unittest.SkipTest("PALLWICK_BUILD does not name a CMake build directory: %r" % path)
    return path


def files_under(root):
    return {os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root) for f in names}


def temporary_directory(test, prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    return path


class InstallTest(ProgramTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.prefix = tempfile.mkdtemp(prefix="pallwick-prefix-")
        subprocess.run(["cmake", "--install", build_path(), "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)
        super().tearDownClass()

    def test_installs_program_models_desktop_entry_and_icon(self):
        self.assertEqual(files_under(self.prefix), INSTALLED)
        for name in EXECUTABLES:
            with self.subTest(executable=name):
                self.assertTrue(os.access(os.path.join(self.prefix, name), os.X_OK))
        for name in MODEL_FILES:
            with self.subTest(model=name):
                with open(os.path.join(self.prefix, "share/pallwick/models", name), "rb") as installed, \
                        open(os.path.join(harness.scene_path(), name), "rb") as source:
                    self.assertEqual(installed.read(), source.read())

        entry = os.path.join(self.prefix, "share/applications/pallwick.desktop")
        check = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=30)
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))
        # It starts the launcher by the name it is installed under, and names the icon installed.
        desktop = configparser.ConfigParser(interpolation=None)
        desktop.read(entry)
        fields = desktop["Desktop Entry"]
        self.assertEqual(fields["Exec"].split()[0], "pallwick")
        self.assertEqual(fields["Icon"], "pallwick")

    def run_launcher(self, home, xdg_data_home=None):
        """Starts the installed launcher with that HOME and XDG_DATA_HOME, from an empty directory
        of its own; returns the run, once its first frame shows."""
        empty = temporary_directory(self, "pallwick-cwd-")
        return self.start(renders=False, program=os.path.join(self.prefix, "bin/pallwick"), scene=empty,
                          env={"HOME": home, "XDG_DATA_HOME": xdg_data_home})

    def snapshot_in(self, program, workdir, start=0):
        """Takes a snapshot with s; returns the index of its name line, from line start on, and the
        path of its complete file, looked up in workdir."""
        program.key("s")
        at, _, path = self.snapshot_file(program, start, directory=workdir)
        return at, path

    def test_launcher_runs_the_program_in_the_users_own_directory(self):
        # (case, XDG_DATA_HOME for a home, the working directory below the home)
        cases = [
            ("unset", lambda home: None, ".local/share/pallwick"),
            ("absolute", lambda home: os.path.join(home, "data"), "data/pallwick"),
            ("relative, so ignored", lambda home: "data", ".local/share/pallwick"),
        ]
        for case, xdg_data_home, expected in cases:
            with self.subTest(XDG_DATA_HOME=case):
                home = temporary_directory(self, "pallwick-home-")
                program = self.run_launcher(home, xdg_data_home(home))
                workdir = os.path.join(home, expected)
                self.assertEqual(program.output()[0], SNAPSHOTS_LINE % workdir)
                _, path = self.snapshot_in(program, workdir)
                self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
                self.finish(program)
                # Made on first use, for the user alone: the installed models linked in, and its own Renders.
                self.assertEqual(stat.S_IMODE(os.stat(workdir).st_mode), 0o700)
                for name in MODEL_FILES:
                    link = os.path.join(workdir, name)
                    self.assertEqual(os.path.realpath(link),
                                     os.path.realpath(os.path.join(self.prefix, "share/pallwick/models", name)))
                self.assertEqual(os.listdir(os.path.join(workdir, "Renders")), [os.path.basename(path)])
                # Nothing is written where the launcher was started.
                self.assertEqual(os.listdir(program.workdir), [])

    def test_a_later_run_mends_broken_links_and_keeps_the_users_own_models(self):
        home = temporary_directory(self, "pallwick-home-")
        workdir = os.path.join(home, ".local/share/pallwick")
        first = self.run_launcher(home)
        self.assertEqual(first.output()[0], SNAPSHOTS_LINE % workdir)
        _, earlier = self.snapshot_in(first, workdir)
        self.finish(first)

        # One link broken (as when the installation has moved), one model replaced by a file of
        # the user's own.
        broken, own = os.path.join(workdir, "bomb.obj"), os.path.join(workdir, "chest.obj")
        os.remove(broken)
        os.symlink(os.path.join(home, "gone", "bomb.obj"), broken)
        os.remove(own)
        shutil.copyfile(os.path.join(harness.scene_path(), "chest.obj"), own)

        second = self.run_launcher(home)
        # Names repeat across runs (the count starts at 0 each time): the second one is new.
        at, _ = self.snapshot_in(second, workdir)
        _, later = self.snapshot_in(second, workdir, at + 1)
        self.finish(second)
        self.assertTrue(os.path.isfile(earlier), "an earlier snapshot was lost")
        self.assertNotEqual(earlier, later)
        self.assertEqual(os.path.realpath(broken),
                         os.path.realpath(os.path.join(self.prefix, "share/pallwick/models/bomb.obj")))
        self.assertFalse(os.path.islink(own))
        # Every model was read: none is reported as failed. Where snapshots go was said the first time only.
        self.assertFalse([line for line in second.output() if " failed" in line])
        self.assertNotIn(SNAPSHOTS_LINE % workdir, second.output())


class DebianPackageTest(unittest.TestCase):

    def test_package_installs_under_usr_and_depends_on_the_packages_of_the_linked_libraries(self):
        build = build_path()
        out = temporary_directory(self, "pallwick-deb-")
        made = subprocess.run(["cpack", "-G", "DEB", "-B", out], cwd=build, capture_output=True, text=True,
                              timeout=600)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        packages = glob.glob(os.path.join(out, "*.deb"))
        self.assertEqual(len(packages), 1, packages)
        deb = packages[0]

        listing = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True, text=True, check=True,
                                 timeout=60).stdout
        files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
        self.assertEqual(files, {"./usr/" + name for name in INSTALLED})

        fields = subprocess.run(["dpkg-deb", "--field", deb, "Package", "Depends"], capture_output=True, text=True,
                                check=True, timeout=60).stdout
        control = dict(line.split(": ", 1) for line in fields.splitlines())
        self.assertEqual(control["Package"], "pallwick")
        depends = {alternative.split()[0] for group in control["Depends"].split(",")
                   for alternative in group.split("|")}
        # Every library the program is linked with comes from a package it depends on.
        for path in linked_libraries(os.environ["PALLWICK_PROGRAM"]):
            with self.subTest(library=path):
                self.assertIn(owning_package(path), depends)


def linked_libraries(program):
    """Real paths of the shared libraries the program names itself (not those they pull in)."""
    dynamic = subprocess.run(["readelf", "--dynamic", program], capture_output=True, text=True, check=True,
                             timeout=60).stdout
    needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic))
    resolved = subprocess.run(["ldd", program], capture_output=True, text=True, check=True, timeout=60).stdout
    paths = dict(re.findall(r"^\s*(\S+) => (/\S+)", resolved, re.MULTILINE))
    return sorted(os.path.realpath(paths[name]) for name in needed)


def owning_package(path):
    """The installed package that holds a file, by its path or by its alias on the other side of
    the /usr merge (/lib is /usr/lib, and packages name either)."""
    aliases = [path, path[len("/usr"):] if path.startswith("/usr/") else "/usr" + path]
    for alias in aliases:
        owner = subprocess.run(["dpkg", "-S", alias], capture_output=True, text=True, timeout=60)
        if owner.returncode == 0:
            return owner.stdout.split(":")[0]
    raise AssertionError("no installed package holds %s" % path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
