#!/usr/bin/python3
"""The program installed as a desktop program: `cmake --install` into a temporary prefix, its
desktop entry, the hardening of the installed program, the uninstall script with the record of
each prefix, and the Debian package that CPack builds, with its documents, checked by lintian and
appstreamcli. test_launcher.py runs the installed launcher, test_package.py builds from copies of
the sources.

Besides the program and the scene, CTest passes the build directory:
  PALLWICK_BUILD  the CMake build directory of the program
"""

import configparser
import email.utils
import glob
import gzip
import io
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness
from harness import MODEL_FILES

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


def without_source_date(environment):
    """The environment without SOURCE_DATE_EPOCH, so that a package's dates come from the
    changelog, not from the environment of the run that makes it."""
    return {name: value for name, value in environment.items() if name != "SOURCE_DATE_EPOCH"}


def install(prefix):
    """Installs the build under prefix, as the README says."""
    harness.need("cmake")
    subprocess.run(["cmake", "--install", build_path(), "--prefix", prefix], check=True, stdout=subprocess.DEVNULL,
                   timeout=300)


def uninstall(prefix=None, script=None, user=None):
    """Runs the uninstall script (the build's, or a copy) for prefix (or without PREFIX), as user
    if given (which takes root); returns the run."""
    harness.need("cmake")
    command = ["cmake"] + (["-DPREFIX=" + prefix] if prefix is not None else [])
    command += ["-P", script or os.path.join(build_path(), "uninstall.cmake")]
    if user is not None:
        harness.need("setpriv")
        command = ["setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups", "--"] + command
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def record_of(prefix):
    """The path of the build's record of the installs under prefix, or None."""
    for record in glob.glob(os.path.join(build_path(), "installs", "*.txt")):
        with open(record) as f:
            if f.readline().rstrip("\n") == "prefix " + os.path.realpath(prefix):
                return record
    return None


def uninstall_script_with_records(test, *prefixes):
    """A copy of the uninstall script in a directory of its own, everyone's to read, beside copies
    of the records of the prefixes given and of no other; returns the script's path."""
    directory = temporary_directory(test, "pallwick-uninstall-script-")
    os.chmod(directory, 0o755)
    os.mkdir(os.path.join(directory, "installs"))
    for name in ("uninstall.cmake", "install_record.cmake"):
        shutil.copy(os.path.join(build_path(), name), directory)
    for prefix in prefixes:
        shutil.copy(record_of(prefix), os.path.join(directory, "installs"))
    return os.path.join(directory, "uninstall.cmake")


def files_under(root):
    return {os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root) for f in names}


def everything_under(root):
    """Every file and directory below root, relative to it."""
    return {os.path.relpath(os.path.join(d, n), root) for d, names, files in os.walk(root) for n in names + files}


def temporary_directory(test, prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    return path


def read_desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(path)
    return entry


class OddPrefixInstall:
    """Mixed into a test case: one install of the build for the whole class, under a prefix whose
    name holds a blank, a $ and a %, which the desktop entry must quote and escape; cls.entry is
    its desktop entry."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.root = tempfile.mkdtemp(prefix="pallwick-install-")
        cls.prefix = os.path.join(cls.root, "prefix $HOME 100%")
        install(cls.prefix)
        cls.entry = read_desktop_entry(os.path.join(cls.prefix, DESKTOP_ENTRY))

    @classmethod
    def tearDownClass(cls):
        uninstall(cls.prefix)
        shutil.rmtree(cls.root, ignore_errors=True)
        super().tearDownClass()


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


class InstallTest(OddPrefixInstall, unittest.TestCase):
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


class UninstallTest(unittest.TestCase):

    def test_uninstall_removes_every_file_and_the_directories_the_install_made(self):
        # (case, a file that someone else put into a directory of the install afterwards, or None;
        # directories below the prefix that were there before, each holding one of someone else's)
        cases = [
            ("only what was installed", None, []),
            ("a file of someone else's in the models", "share/pallwick/models/extra.obj", []),
            ("into a prefix that was there", None, [".", "share/doc"]),
        ]
        for case, foreign, before in cases:
            with self.subTest(case):
                root = temporary_directory(self, "pallwick-uninstall-")
                prefix = os.path.join(root, "a prefix with blanks")
                for directory in before:
                    os.makedirs(os.path.join(prefix, directory, "theirs"), exist_ok=True)
                kept = everything_under(root)
                install(prefix)
                if foreign:
                    with open(os.path.join(prefix, foreign), "w") as extra:
                        extra.write("v 0 0 0\n")
                    # With the directories that hold it.
                    path = os.path.relpath(os.path.join(prefix, foreign), root)
                    while path:
                        kept.add(path)
                        path = os.path.dirname(path)
                there = everything_under(root)
                done = uninstall(prefix)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(everything_under(root), kept)
                self.assertIsNone(record_of(prefix))
                # What is said to be removed is exactly what went.
                removed = {os.path.relpath(line[len("-- Removed: "):], root) for line in done.stdout.splitlines()
                           if line.startswith("-- Removed: ")}
                self.assertEqual(removed, there - kept)

    def test_two_prefixes_uninstall_in_either_order(self):
        for order in ("first one first", "second one first"):
            with self.subTest(order):
                root = temporary_directory(self, "pallwick-uninstall-")
                prefixes = [os.path.join(root, "first"), os.path.join(root, "second $HOME")]
                for prefix in prefixes:
                    install(prefix)
                # Without a prefix named, an uninstall with more than one to choose from names them all.
                script = uninstall_script_with_records(self, *prefixes)
                unnamed = uninstall(script=script)
                self.assertNotEqual(unnamed.returncode, 0)
                for prefix in prefixes:
                    self.assertIn("-DPREFIX=%s" % prefix, unnamed.stderr)
                self.assertEqual(everything_under(prefixes[0]), everything_under(prefixes[1]))
                if order == "second one first":
                    prefixes.reverse()
                for prefix in prefixes:
                    done = uninstall(prefix)
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                    self.assertFalse(os.path.exists(prefix))
                    self.assertIsNone(record_of(prefix))
                self.assertEqual(os.listdir(root), [])

    def test_with_one_prefix_recorded_uninstall_needs_no_prefix_named(self):
        root = temporary_directory(self, "pallwick-uninstall-")
        prefix = os.path.join(root, "prefix")
        install(prefix)
        done = uninstall(script=uninstall_script_with_records(self, prefix))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(os.listdir(root), [])
        # The build's own record, which the copy did not touch, then finds every file gone.
        again = uninstall(prefix)
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertIsNone(record_of(prefix))

    def test_uninstall_without_the_rights_of_the_install_fails_and_keeps_everything(self):
        if os.geteuid() != 0:
            self.skipTest("this needs an install as root, which an uninstall as another user cannot undo; "
                          "it runs as root")
        root = temporary_directory(self, "pallwick-uninstall-")
        os.chmod(root, 0o755)
        prefix = os.path.join(root, "prefix")
        install(prefix)
        installed = everything_under(prefix)
        # As an unprivileged user, who can read the uninstall script and the record wherever the build lies.
        script = uninstall_script_with_records(self, prefix)
        done = uninstall(prefix, script=script, user="nobody")
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(everything_under(prefix), installed)
        self.assertNotIn("Removed", done.stdout)
        for name in INSTALLED:
            self.assertIn("Could not remove %s: Permission denied\n" % os.path.join(prefix, name), done.stderr)
        self.assertIn("installed with rights that this run does not have", " ".join(done.stderr.split()))
        # With those rights, it all goes.
        done = uninstall(prefix)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(os.listdir(root), [])


class DebianPackageTest(unittest.TestCase):
    """The package that CPack makes, and what it installs, unpacked."""

    @classmethod
    def setUpClass(cls):
        harness.need("cpack", "dpkg", "dpkg-deb")
        cls.out = tempfile.mkdtemp(prefix="pallwick-deb-")
        made = subprocess.run(["cpack", "-G", "DEB", "-B", cls.out], cwd=build_path(),
                              env=without_source_date(os.environ), capture_output=True, text=True, timeout=600)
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
        for text in ["--open-snapshots", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR", "Renders",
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

    def test_every_time_stamp_is_the_release_date_and_every_mode_is_fixed(self):
        # Whatever the clock and the umask of the run that made it: the date of the release in
        # CHANGELOG, members of the archive 0644, directories 0755.
        release = release_date()
        with open(self.deb, "rb") as package:
            members = ar_members(package.read())
        self.assertEqual([name for name, _, _, _ in members], ["debian-binary", "control.tar.gz", "data.tar.gz"])
        for name, mtime, mode, content in members:
            with self.subTest(member=name):
                self.assertEqual((mtime, mode), (release, 0o100644))
            if name.endswith(".tar.gz"):
                with tarfile.open(fileobj=io.BytesIO(content)) as archive:
                    for entry in archive.getmembers():
                        with self.subTest(member=name, entry=entry.name):
                            self.assertEqual((entry.mtime, entry.uid, entry.gid), (release, 0, 0))
                            if entry.isdir():
                                self.assertEqual(entry.mode, 0o755)


def release_date():
    """The date of the release in CHANGELOG (its first trailer line), in seconds since the epoch."""
    with open(os.path.join(SOURCE, "CHANGELOG")) as changelog:
        trailer = next(line for line in changelog if line.startswith(" -- "))
    return int(email.utils.parsedate_to_datetime(trailer.split("  ", 1)[1]).timestamp())


def ar_members(data):
    """The members of an ar archive as (name, mtime, mode, content): after the magic, each has a
    header of 60 characters (name 16, mtime 12, owner 6, group 6, octal mode 8, size 10, end 2)
    and its bytes, padded to an even length."""
    assert data.startswith(b"!<arch>\n"), data[:8]
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60].decode("ascii")
        size = int(header[48:58])
        members.append((header[:16].strip().rstrip("/"), int(header[16:28]), int(header[40:48], 8),
                        data[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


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
