#!/usr/bin/python3
"""The program installed as a desktop program: `cmake --install` into a temporary prefix, its
desktop entry, the launcher started as a menu starts it, the snapshots folder, the hardening of
the installed program, the uninstall script, and the Debian package that CPack builds, with its
documents, checked by lintian and appstreamcli.

Besides the program and the scene, CTest passes the build directory:
  PALLWICK_BUILD  the CMake build directory of the program
"""

import configparser
import glob
import gzip
import os
import re
import shlex
import shutil
import stat
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness
from harness import MODEL_FILES, ProgramTestCase

APP_ID = "org.example.pallwick"  # the desktop entry's name and the AppStream id
DESKTOP_ENTRY = "share/applications/%s.desktop" % APP_ID
# Every file an installation holds, relative to its prefix.
INSTALLED = {
    "bin/pallwick",
    "libexec/pallwick/pallwick",
    DESKTOP_ENTRY,
    "share/icons/hicolor/scalable/apps/pallwick.svg",
    "share/icons/hicolor/48x48/apps/pallwick.png",
    "share/metainfo/%s.metainfo.xml" % APP_ID,
    "share/man/man1/pallwick.1.gz",
    "share/doc/pallwick/copyright",
    "share/doc/pallwick/changelog.gz",
} | {"share/pallwick/models/" + name for name in MODEL_FILES}
EXECUTABLES = {"bin/pallwick", "libexec/pallwick/pallwick"}
# The directories that hold only what is ours, which an uninstall removes.
OWN_DIRECTORIES = {"libexec/pallwick", "share/pallwick", "share/pallwick/models", "share/doc/pallwick"}
SNAPSHOTS_LINE = "Snapshots are saved in %s/Pallwick"  # the launcher's first line, with the pictures folder
SYSTEM_PATH = "/usr/bin:/bin"  # a session's PATH, without the bin/ of the temporary prefixes
OPTIMISED_BUILDS = {"Release", "RelWithDebInfo", "MinSizeRel"}
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))  # the project's tree


def build_path():
    path = os.environ.get("PALLWICK_BUILD")
    if not path or not os.path.isfile(os.path.join(path, "CMakeCache.txt")):
        raise unittest.SkipTest("PALLWICK_BUILD does not name a CMake build directory: %r" % path)
    return path


def cache_entry(name):
    """A value from the build's CMakeCache.txt, or None."""
    with open(os.path.join(build_path(), "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def install(prefix):
    """Installs the build under prefix and returns the manifest of that install. The install names
    the component that every rule belongs to, as packaging does, so that CMake lists it in
    install_manifest_Unspecified.txt and the build's install_manifest.txt, the record of the
    developer's own install, stays as it was."""
    subprocess.run(["cmake", "--install", build_path(), "--component", "Unspecified", "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL, timeout=120)
    return os.path.join(build_path(), "install_manifest_Unspecified.txt")


def files_under(root):
    return {os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root) for f in names}


def directories_under(root):
    return {os.path.relpath(os.path.join(d, n), root) for d, names, _ in os.walk(root) for n in names}


def temporary_directory(test, prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    return path


def read_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path)
    return entry


def exec_command(value):
    """The command line that a desktop entry's Exec value stands for, read as the desktop entry
    rules say: first the escapes of a string value (\\s, \\n, \\t, \\r, \\\\) are taken out, then
    the value is split at blanks outside double quotes, where \\ escapes the character after it,
    and %% stands for %."""
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    text = re.sub(r"\\(.)", lambda m: escapes[m.group(1)], value)
    arguments, i = [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        argument = ""
        if text[i] == '"':
            i += 1
            while text[i] != '"':
                if text[i] == "\\":
                    i += 1
                argument += text[i]
                i += 1
            i += 1
        else:
            while i < len(text) and text[i] != " ":
                argument += text[i]
                i += 1
        arguments.append(argument.replace("%%", "%"))
    return arguments


def validate_desktop_entry(test, path):
    harness.need("desktop-file-validate")
    check = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True, timeout=30)
    test.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))


def write_user_dirs(config, text):
    """user-dirs.dirs in the directory config, holding text."""
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
        dirs.write(text)


class InstallTest(ProgramTestCase):
    """One install under a prefix whose name holds a blank, a $ and a %, which the desktop entry
    must quote and escape."""

    @classmethod
    def setUpClass(cls):
        harness.need("cmake")
        super().setUpClass()
        cls.root = tempfile.mkdtemp(prefix="pallwick-install-")
        cls.prefix = os.path.join(cls.root, "prefix $HOME 100%")
        install(cls.prefix)
        cls.entry = read_desktop_entry(os.path.join(cls.prefix, DESKTOP_ENTRY))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)
        super().tearDownClass()

    def launcher(self):
        return os.path.join(self.prefix, "bin/pallwick")

    def test_installs_program_models_documents_desktop_entry_and_icon(self):
        self.assertEqual(files_under(self.prefix), INSTALLED)
        for name in EXECUTABLES:
            with self.subTest(executable=name):
                self.assertTrue(os.access(os.path.join(self.prefix, name), os.X_OK))
        for name in MODEL_FILES:
            with self.subTest(model=name):
                with open(os.path.join(self.prefix, "share/pallwick/models", name), "rb") as installed, \
                        open(os.path.join(harness.scene_path(), name), "rb") as source:
                    self.assertEqual(installed.read(), source.read())

        validate_desktop_entry(self, os.path.join(self.prefix, DESKTOP_ENTRY))
        # It starts the installed launcher by its absolute path (the prefix's bin/ need not be on
        # PATH), names the icon installed and the window's class, and opens the snapshots folder.
        fields = self.entry["Desktop Entry"]
        self.assertEqual(exec_command(fields["Exec"]), [self.launcher()])
        self.assertEqual(fields["Icon"], "pallwick")
        self.assertEqual(fields["StartupWMClass"], "Pallwick")
        self.assertEqual(fields["Actions"], "open-snapshots;")
        action = self.entry["Desktop Action open-snapshots"]
        self.assertEqual(action["Name"], "Open Snapshots Folder")
        self.assertEqual(exec_command(action["Exec"]), [self.launcher(), "--open-snapshots"])

    def test_installed_program_is_hardened(self):
        build_type, sanitized = cache_entry("CMAKE_BUILD_TYPE"), cache_entry("PALLWICK_SANITIZE")
        if build_type not in OPTIMISED_BUILDS or sanitized in ("ON", "TRUE", "1"):
            self.skipTest("hardening is for optimised builds without the sanitizers; this one is %s, "
                          "PALLWICK_SANITIZE=%s" % (build_type, sanitized))
        program = os.path.join(self.prefix, "libexec/pallwick/pallwick")
        harness.need("readelf")

        def readelf(option):
            return subprocess.run(["readelf", "--wide", option, program], capture_output=True, text=True,
                                  check=True, timeout=60).stdout

        self.assertRegex(readelf("--file-header"), r"Type:\s+DYN\b", "a position-independent executable")
        flags = re.search(r"\(FLAGS_1\)\s+Flags:(.*)", readelf("--dynamic"))
        self.assertIsNotNone(flags, "no FLAGS_1 entry")
        self.assertEqual({"PIE", "NOW"} - set(flags.group(1).split()), set(), "FLAGS_1: %s" % flags.group(1))
        self.assertRegex(readelf("--program-headers"), r"\bGNU_RELRO\b")
        self.assertIn("__stack_chk_fail", readelf("--dyn-syms"), "no function has the stack protector")

    # The launcher ----------------------------------------------------------------------------

    def menu_environment(self, home, **variables):
        """What a session gives what its menu starts: HOME and a PATH without the prefix's bin/
        (DISPLAY comes from the harness); then the variables given, or none where the value is None."""
        env = {"HOME": home, "PATH": SYSTEM_PATH}
        for name, value in variables.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def start_from_menu(self, home, **variables):
        """Starts the launcher with the installed entry's command line, in a clean environment,
        from an empty directory of its own; returns the run, once its first frame shows."""
        command = exec_command(self.entry["Desktop Entry"]["Exec"])
        empty = temporary_directory(self, "pallwick-cwd-")
        return self.start(renders=False, program=command[0], args=command[1:], scene=empty, inherit_env=False,
                          env=self.menu_environment(home, **variables))

    def snapshot_in(self, program, workdir, start=0):
        """Takes a snapshot with s; returns the index of its name line, from line start on, and the
        path of its complete file, looked up in workdir."""
        program.key("s")
        at, _, path = self.snapshot_file(program, start, directory=workdir)
        return at, path

    def test_menu_entry_starts_the_launcher_and_snapshots_go_to_the_pictures_folder(self):
        home = temporary_directory(self, "pallwick-home-")
        pictures = os.path.join(home, "Bilder und Fotos")
        write_user_dirs(os.path.join(home, ".config"),
                        '# written by xdg-user-dirs-update\nXDG_PICTURES_DIR="$HOME/Bilder und Fotos"\n')
        program = self.start_from_menu(home)
        workdir = os.path.join(home, ".local/share/pallwick")
        self.assertEqual(program.output()[0], SNAPSHOTS_LINE % pictures)
        # The desktop ties the window to the entry by its class.
        self.assertEqual(program.window_property("WM_CLASS"),
                         '"pallwick", "%s"' % self.entry["Desktop Entry"]["StartupWMClass"])

        _, path = self.snapshot_in(program, workdir)
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        self.finish(program)
        self.assertEqual(os.readlink(os.path.join(workdir, "Renders")), os.path.join(pictures, "Pallwick"))
        self.assertEqual(os.listdir(os.path.join(pictures, "Pallwick")), [os.path.basename(path)])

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
                program = self.start_from_menu(home, XDG_DATA_HOME=xdg_data_home(home))
                workdir = os.path.join(home, expected)
                pictures = os.path.join(home, "Pictures")
                self.assertEqual(program.output()[0], SNAPSHOTS_LINE % pictures)
                _, path = self.snapshot_in(program, workdir)
                self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
                self.finish(program)
                # Made on first use, for the user alone: the installed models linked in, and
                # Renders a link to the pictures folder's Pallwick.
                self.assertEqual(stat.S_IMODE(os.stat(workdir).st_mode), 0o700)
                for name in MODEL_FILES:
                    link = os.path.join(workdir, name)
                    self.assertEqual(os.path.realpath(link),
                                     os.path.realpath(os.path.join(self.prefix, "share/pallwick/models", name)))
                self.assertEqual(os.readlink(os.path.join(workdir, "Renders")), os.path.join(pictures, "Pallwick"))
                self.assertEqual(os.listdir(os.path.join(pictures, "Pallwick")), [os.path.basename(path)])
                # Nothing is written where the launcher was started.
                self.assertEqual(os.listdir(program.workdir), [])

    def test_a_later_run_mends_broken_links_and_keeps_the_users_own_models(self):
        home = temporary_directory(self, "pallwick-home-")
        workdir = os.path.join(home, ".local/share/pallwick")
        first = self.start_from_menu(home)
        self.assertEqual(first.output()[0], SNAPSHOTS_LINE % os.path.join(home, "Pictures"))
        _, earlier = self.snapshot_in(first, workdir)
        self.finish(first)

        # One link broken (as when the installation has moved), one model replaced by a file of
        # the user's own.
        broken, own = os.path.join(workdir, "bomb.obj"), os.path.join(workdir, "chest.obj")
        os.remove(broken)
        os.symlink(os.path.join(home, "gone", "bomb.obj"), broken)
        os.remove(own)
        shutil.copyfile(os.path.join(harness.scene_path(), "chest.obj"), own)

        second = self.start_from_menu(home)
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
        self.assertFalse([line for line in second.output() if line.startswith("Snapshots are saved in")])

    def test_an_earlier_renders_directory_stays_as_it_is(self):
        home = temporary_directory(self, "pallwick-home-")
        renders = os.path.join(home, ".local/share/pallwick/Renders")
        os.makedirs(renders)
        earlier = os.path.join(renders, "Orlenne_Render_0_12:00:00.tiff")
        with open(earlier, "wb") as snapshot:
            snapshot.write(b"an earlier snapshot")

        program = self.start_from_menu(home)
        _, path = self.snapshot_in(program, os.path.dirname(renders))
        self.finish(program)
        self.assertFalse(os.path.islink(renders))
        self.assertEqual(sorted(os.listdir(renders)), sorted([os.path.basename(earlier), os.path.basename(path)]))
        with open(earlier, "rb") as snapshot:
            self.assertEqual(snapshot.read(), b"an earlier snapshot")
        # No pictures folder was made, and nothing was said about one.
        self.assertFalse(os.path.exists(os.path.join(home, "Pictures")))
        self.assertFalse([line for line in program.output() if line.startswith("Snapshots are saved in")])

    # The snapshots folder -----------------------------------------------------------------------

    def run_open_snapshots(self, home, **variables):
        """Runs the menu entry's action, from home, with a stand-in for xdg-open that writes down
        what it is asked to open; returns the run and the folders opened."""
        command = exec_command(self.entry["Desktop Action open-snapshots"]["Exec"])
        tools = temporary_directory(self, "pallwick-tools-")
        record = os.path.join(tools, "opened")
        with open(os.path.join(tools, "xdg-open"), "w") as stand_in:
            stand_in.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> %s\n" % shlex.quote(record))
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        env = self.menu_environment(home, **variables)
        env["PATH"] = tools + ":" + env["PATH"]
        run = subprocess.run(command, env=env, cwd=home, capture_output=True, text=True, timeout=60)
        if not os.path.exists(record):
            return run, []
        with open(record) as opened:
            return run, opened.read().splitlines()

    def open_snapshots(self, home, **variables):
        """The action run as above, which must succeed; returns its output lines and the folders opened."""
        run, opened = self.run_open_snapshots(home, **variables)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        return run.stdout.splitlines(), opened

    def test_open_snapshots_opens_the_pictures_folder_that_user_dirs_names(self):
        # (case, XDG_CONFIG_HOME below the home or None, user-dirs.dirs there or None, the pictures
        # folder below the home or, starting with /, below the test's own directory)
        cases = [
            ("no user-dirs.dirs", None, None, "Pictures"),
            ("below HOME", None, 'XDG_PICTURES_DIR="$HOME/Bilder"\n', "Bilder"),
            ("absolute path", None, 'XDG_PICTURES_DIR="%(root)s/shared pictures"\n', "/shared pictures"),
            ("escaped quotes and text that a shell would run", None,
             'XDG_PICTURES_DIR="$HOME/My \\"Pics\\" $(touch ran) `touch ran`"\n', 'My "Pics" $(touch ran) `touch ran`'),
            ("blanks around, a comment after", None, '  XDG_PICTURES_DIR = "$HOME/Fotos" # mine\n', "Fotos"),
            ("the last setting counts", None,
             'XDG_PICTURES_DIR="$HOME/Old"\n# XDG_PICTURES_DIR="$HOME/Commented"\nXDG_PICTURES_DIR="$HOME/New"\n',
             "New"),
            ("a relative path is not allowed", None, 'XDG_PICTURES_DIR="Bilder"\n', "Pictures"),
            ("another setting only", None, 'XDG_MUSIC_DIR="$HOME/Musik"\n', "Pictures"),
            ("in XDG_CONFIG_HOME", "settings", 'XDG_PICTURES_DIR="$HOME/Elsewhere"\n', "Elsewhere"),
        ]
        for case, config_home, user_dirs, expected in cases:
            with self.subTest(case):
                home = temporary_directory(self, "pallwick-home-")
                root = temporary_directory(self, "pallwick-pictures-")
                config = os.path.join(home, config_home or ".config")
                if user_dirs is not None:
                    write_user_dirs(config, user_dirs % {"root": root})
                pictures = root + expected if expected.startswith("/") else os.path.join(home, expected)
                lines, opened = self.open_snapshots(home, XDG_CONFIG_HOME=config if config_home else None)
                self.assertEqual(lines, [SNAPSHOTS_LINE % pictures])
                self.assertEqual(opened, [os.path.realpath(os.path.join(pictures, "Pallwick"))])
                self.assertTrue(os.path.isdir(os.path.join(pictures, "Pallwick")))
                self.assertEqual(os.readlink(os.path.join(home, ".local/share/pallwick/Renders")),
                                 os.path.join(pictures, "Pallwick"))
                self.assertFalse(glob.glob(os.path.join(home, "**", "ran"), recursive=True), "the file was run")

    def test_open_snapshots_keeps_the_renders_that_is_there(self):
        # (case, makes Renders in the working directory for a home and returns the folder it
        # names, made again by the launcher if the folder is gone)
        def real_directory(home, renders):
            os.makedirs(renders)
            return renders

        def own_link(home, renders):
            mine = os.path.join(home, "my snapshots")
            os.makedirs(mine)
            os.symlink(mine, renders)
            return mine

        def launchers_link_to_a_removed_folder(home, renders):
            self.open_snapshots(home)
            shutil.rmtree(os.path.join(home, "Pictures", "Pallwick"))
            return os.path.join(home, "Pictures", "Pallwick")

        cases = [
            ("a directory of an earlier version", real_directory),
            ("a link of the user's own", own_link),
            ("the launcher's link, its folder removed since", launchers_link_to_a_removed_folder),
        ]
        for case, make in cases:
            with self.subTest(case):
                home = temporary_directory(self, "pallwick-home-")
                renders = os.path.join(home, ".local/share/pallwick/Renders")
                os.makedirs(os.path.dirname(renders), exist_ok=True)
                folder = make(home, renders)
                before = os.readlink(renders) if os.path.islink(renders) else None
                lines, opened = self.open_snapshots(home)
                self.assertEqual((lines, opened), ([], [os.path.realpath(folder)]))
                self.assertTrue(os.path.isdir(folder))
                self.assertEqual(os.readlink(renders) if os.path.islink(renders) else None, before)

    def test_without_home_the_launcher_needs_absolute_directories(self):
        # (case, the environment below a temporary root, the status, standard error, the folder
        # opened below the root)
        cases = [
            ("neither XDG_DATA_HOME nor HOME", {}, 1,
             "pallwick: neither XDG_DATA_HOME nor HOME is set, so there is no place for its files\n", None),
            ("XDG_DATA_HOME, but no pictures folder named", {"XDG_DATA_HOME": "data"}, 1,
             "pallwick: HOME is not set, so there is no pictures folder for its snapshots\n", None),
            ("XDG_DATA_HOME and an absolute pictures folder", {"XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "config"},
             0, "", "pictures/Pallwick"),
        ]
        for case, below_root, status, error, folder in cases:
            with self.subTest(case):
                root = temporary_directory(self, "pallwick-no-home-")
                write_user_dirs(os.path.join(root, "config"), 'XDG_PICTURES_DIR="%s/pictures"\n' % root)
                variables = {name: os.path.join(root, path) for name, path in below_root.items()}
                run, opened = self.run_open_snapshots(root, HOME=None, **variables)
                self.assertEqual((run.returncode, run.stderr), (status, error))
                self.assertEqual(opened, [os.path.join(os.path.realpath(root), folder)] if folder else [])


class UninstallTest(unittest.TestCase):

    def test_uninstall_removes_every_file_and_our_empty_directories(self):
        harness.need("cmake")
        # (case, a file that someone else put into one of our directories, or None)
        cases = [
            ("only what was installed", None),
            ("a file of someone else's in the models", "share/pallwick/models/extra.obj"),
        ]
        for case, foreign in cases:
            with self.subTest(case):
                root = tempfile.mkdtemp(prefix="pallwick-uninstall-")
                self.addCleanup(shutil.rmtree, root, True)
                prefix = os.path.join(root, "a prefix with blanks")
                manifest = install(prefix)
                if foreign:
                    with open(os.path.join(prefix, foreign), "w") as extra:
                        extra.write("v 0 0 0\n")
                # The README's command, naming the manifest of this install.
                done = subprocess.run(["cmake", "-DMANIFEST=" + manifest, "-P",
                                       os.path.join(build_path(), "uninstall.cmake")],
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(files_under(prefix), {foreign} if foreign else set())
                kept = {os.path.dirname(foreign), os.path.dirname(os.path.dirname(foreign))} if foreign else set()
                self.assertEqual(OWN_DIRECTORIES & directories_under(prefix), kept)


class DebianPackageTest(unittest.TestCase):
    """The package that CPack makes, and what it installs, unpacked."""

    @classmethod
    def setUpClass(cls):
        harness.need("cpack", "dpkg", "dpkg-deb")
        cls.out = tempfile.mkdtemp(prefix="pallwick-deb-")
        made = subprocess.run(["cpack", "-G", "DEB", "-B", cls.out], cwd=build_path(), capture_output=True,
                              text=True, timeout=600)
        if made.returncode != 0:
            shutil.rmtree(cls.out, ignore_errors=True)
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        packages = glob.glob(os.path.join(cls.out, "*.deb"))
        if len(packages) != 1:
            shutil.rmtree(cls.out, ignore_errors=True)
            raise AssertionError("cpack made %r" % packages)
        cls.deb = packages[0]
        cls.tree = os.path.join(cls.out, "tree")
        subprocess.run(["dpkg-deb", "--extract", cls.deb, cls.tree], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "--field", self.deb, name], capture_output=True, text=True, check=True,
                              timeout=60).stdout.strip()

    def path(self, relative):
        return os.path.join(self.tree, "usr", relative)

    def test_package_installs_under_usr_and_depends_on_the_packages_of_the_linked_libraries(self):
        listing = subprocess.run(["dpkg-deb", "--contents", self.deb], capture_output=True, text=True, check=True,
                                 timeout=60).stdout
        files = {line.split()[-1] for line in listing.splitlines() if not line.startswith("d")}
        self.assertEqual(files, {"./usr/" + name for name in INSTALLED})

        self.assertEqual(self.field("Package"), "pallwick")
        depends = {alternative.split()[0] for group in self.field("Depends").split(",")
                   for alternative in group.split("|")}
        # Every library the program is linked with comes from a package it depends on.
        for path in linked_libraries(os.environ["PALLWICK_PROGRAM"]):
            with self.subTest(library=path):
                self.assertIn(owning_package(path), depends)

    def test_lintian_finds_no_error_and_no_warning(self):
        harness.need("lintian")
        run = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb], capture_output=True, text=True,
                             timeout=600)
        report = run.stdout + run.stderr
        self.assertEqual(re.findall(r"^[EW]: .*$", report, re.MULTILINE), [], report)
        self.assertEqual(run.returncode, 0, report)

    def test_long_description_is_wrapped_into_short_lines(self):
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 3)
        for line in description:
            with self.subTest(line=line):
                self.assertLessEqual(len(line), 80)

    def test_copyright_is_machine_readable_and_carries_the_licence(self):
        with open(self.path("share/doc/pallwick/copyright")) as copyright_file:
            paragraphs = copyright_file.read().split("\n\n")
        header, files = paragraphs[0].splitlines(), paragraphs[1].splitlines()
        self.assertEqual(header[0], "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertIn("Upstream-Name: pallwick", header)
        self.assertEqual(files[:3], ["Files: *", "Copyright: %s" % licence_holder(), "License: Expat"])
        # The licence text, indented, a dot for each empty line, is that of LICENSE.
        text = [line[1:] if line != " ." else "" for line in files[3:]]
        self.assertEqual(text, licence_text())

    def test_changelog_is_compressed_as_debian_wants_and_starts_with_this_version(self):
        path = self.path("share/doc/pallwick/changelog.gz")
        with open(path, "rb") as compressed:
            header = compressed.read(10)
        # gzip -9n: no file name (flags 0), no time stamp, the most compression (extra flags 2).
        self.assertEqual((header[:2], header[3], header[4:8], header[8]), (b"\x1f\x8b", 0, b"\0\0\0\0", 2))
        with gzip.open(path, "rt") as changelog:
            first = changelog.readline()
        self.assertRegex(first, r"^pallwick \(%s\) \w+; urgency=\w+$" % re.escape(self.field("Version")))
        with open(os.path.join(SOURCE, "CHANGELOG")) as source, gzip.open(path, "rt") as installed:
            self.assertEqual(installed.read(), source.read())

    def test_manual_page_has_every_section_and_no_warning(self):
        path = self.path("share/man/man1/pallwick.1.gz")
        harness.need("man")
        shown = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", path], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80"), timeout=60)
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        headings = re.findall(r"^([A-Z][A-Z ]+)$", shown.stdout, re.MULTILINE)
        self.assertEqual(headings, ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONTROLS", "FILES",
                                    "ENVIRONMENT", "EXIT STATUS", "SEE ALSO"])
        for text in ["--open-snapshots", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR", "Renders",
                     "Escape"]:
            with self.subTest(text=text):
                self.assertIn(text, shown.stdout)

    def test_appstream_metadata_is_valid_and_names_the_desktop_entry_and_this_release(self):
        path = self.path("share/metainfo/%s.metainfo.xml" % APP_ID)
        harness.need("appstreamcli")
        for command in (["validate", "--no-net", path], ["validate-tree", "--no-net", self.tree]):
            with self.subTest(command=command[0]):
                check = subprocess.run(["appstreamcli"] + command, capture_output=True, text=True, timeout=120)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), APP_ID + ".desktop")
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertEqual(component.find("releases/release").get("version"), self.field("Version"))

    def test_desktop_entry_names_the_launcher_on_the_path(self):
        path = self.path(DESKTOP_ENTRY)
        validate_desktop_entry(self, path)
        entry = read_desktop_entry(path)
        self.assertEqual(exec_command(entry["Desktop Entry"]["Exec"]), ["pallwick"])
        self.assertEqual(exec_command(entry["Desktop Action open-snapshots"]["Exec"]), ["pallwick", "--open-snapshots"])
        self.assertEqual(entry["Desktop Entry"]["StartupWMClass"], "Pallwick")


def licence_lines():
    with open(os.path.join(SOURCE, "LICENSE")) as licence:
        return licence.read().splitlines()


def licence_holder():
    """The holder of the copyright as LICENSE names it, with the year."""
    line = next(line for line in licence_lines() if line.startswith("Copyright (c) "))
    return line[len("Copyright (c) "):]


def licence_text():
    """The lines of LICENSE after its copyright line, without the blank lines around them."""
    lines = licence_lines()
    after = lines[next(i for i, line in enumerate(lines) if line.startswith("Copyright (c) ")) + 1:]
    while after and not after[0]:
        after.pop(0)
    while after and not after[-1]:
        after.pop()
    return after


def linked_libraries(program):
    """Real paths of the shared libraries the program names itself (not those they pull in)."""
    harness.need("readelf", "ldd")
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
    harness.main()
