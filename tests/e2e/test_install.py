#!/usr/bin/python3
"""The program installed as a desktop program: `cmake --install` into a temporary prefix, its
desktop entry, the hardening of the installed program, the uninstall script with the record of
each prefix, an install with root's rights into another user's build, and the Debian package that
CPack builds, with its documents, checked by lintian and appstreamcli. test_launcher.py runs the
installed launcher, test_package.py builds from copies of the sources.

These three test programs each work in a scratch directory of their own (scratch_root), removed
however the program ends (kept with PALLWICK_E2E_KEEP), and install from a build of their own there
(build_path), made from the project's sources as they are now: no other test uses the build that
one installs from, and no record of their installs is left in anyone's build directory.
"""

import atexit
import configparser
import email.utils
import functools
import glob
import gzip
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness

APP_ID = "org.example.pallwick"  # the desktop entry's name and the AppStream id
DESKTOP_ENTRY = "share/applications/%s.desktop" % APP_ID
# Every file an installation holds, relative to its prefix, but the models.
INSTALLED_BUT_MODELS = {
    "bin/pallwick",
    "libexec/pallwick/pallwick",
    DESKTOP_ENTRY,
    "share/icons/hicolor/scalable/apps/pallwick.svg",
    "share/icons/hicolor/48x48/apps/pallwick.png",
    "share/metainfo/%s.metainfo.xml" % APP_ID,
    "share/man/man1/pallwick.1.gz",
    "share/doc/pallwick/copyright",
    "share/doc/pallwick/changelog.gz",
}
EXECUTABLES = {"bin/pallwick", "libexec/pallwick/pallwick"}
SYSTEM_PATH = "/usr/bin:/bin"  # a session's PATH, without the bin/ of the temporary prefixes
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))  # the project's tree
BUILD_JOBS = 3  # the jobs of each build that these tests make (CTest gives them as many processors)
BUILD_TIMEOUT = 900  # seconds for a configuration, a build or an install (which builds) on a busy machine
# Removes the tree "$0", whatever modes the tests left in it.
REMOVE_TREE = 'chmod -R u+w -- "$0" 2>/dev/null; rm -rf -- "$0"'


def installed_files():
    """Every file an installation holds, relative to its prefix."""
    return INSTALLED_BUT_MODELS | {"share/pallwick/models/" + name for name in harness.model_files()}


@functools.lru_cache(maxsize=None)
def scratch_root():
    """The directory that holds all that this test program makes: tempfile's directory, and TMPDIR
    for what it runs. Everyone may read it, as tests that run as nobody must. It goes when the
    program ends: at exit, or, when it is killed (by a time limit, or Ctrl+C), by a process of its
    own, which waits for the end of a pipe that only this process holds. That one is started with
    setsid -f, outside this process's tree, which a time limit kills whole. With PALLWICK_E2E_KEEP
    set it stays, with the harness's working copies in it, and its name is printed at exit."""
    root = tempfile.mkdtemp(prefix="pallwick-%s-" % os.path.splitext(os.path.basename(sys.argv[0]))[0])
    os.chmod(root, 0o755)
    if os.environ.get("PALLWICK_E2E_KEEP"):
        atexit.register(print, "the scratch directory is kept in %s" % root, file=sys.stderr)
    else:
        read_end, write_end = os.pipe()  # neither is inherited by what this process runs; write_end stays open
        subprocess.run(["setsid", "-f", "sh", "-c", "cat >/dev/null; " + REMOVE_TREE, root], stdin=read_end,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
        os.close(read_end)
        atexit.register(subprocess.run, ["sh", "-c", REMOVE_TREE, root], timeout=600)
    tempfile.tempdir = root
    os.environ["TMPDIR"] = root
    return root


def main():
    """Runs the test program (harness.main) in its scratch root."""
    scratch_root()
    harness.main()


def checked(run, what):
    """Fails with the output of a finished run that did not succeed."""
    if run.returncode != 0:
        raise AssertionError("%s failed (status %d):\n%s%s" % (what, run.returncode, run.stdout, run.stderr))


def without_source_date(environment):
    """The environment without SOURCE_DATE_EPOCH, so that a package's dates come from the
    changelog, not from the environment of the run that makes it."""
    return {name: value for name, value in environment.items() if name != "SOURCE_DATE_EPOCH"}


def build_environment():
    """The environment of a build of the program: BUILD_JOBS jobs, and the package's dates from the
    changelog."""
    return dict(without_source_date(os.environ), CMAKE_BUILD_PARALLEL_LEVEL=str(BUILD_JOBS))


@functools.lru_cache(maxsize=None)
def build_path():
    """This test program's own build of the program, its documents and its install rules, from the
    project's sources as they are now, optimised as what is installed and packaged is, in the
    scratch root. Its name holds a blank and brackets, which the install and uninstall scripts must
    take as they are."""
    harness.need("cmake")
    build = os.path.join(scratch_root(), "build [of the tests]")
    for what, command in [("configuring", ["cmake", "-S", SOURCE, "-B", build, "-DPALLWICK_TESTS=OFF",
                                           "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]),
                          ("building", ["cmake", "--build", build, "--target", "pallwick", "documents"])]:
        checked(subprocess.run(command, env=build_environment(), capture_output=True, text=True,
                               timeout=BUILD_TIMEOUT), "%s %s" % (what, build))
    return build


def project_files():
    """The files of the project, relative to its root: those git tracks or would track."""
    harness.need("git")
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True, timeout=60)
    if listed.returncode != 0:
        raise unittest.SkipTest("%s is not a git work tree, from which the project's files are known: %s"
                                % (SOURCE, listed.stderr.decode(errors="replace").strip()))
    names = [name for name in listed.stdout.decode().split("\0") if name]
    return [name for name in names if os.path.isfile(os.path.join(SOURCE, name))]


def copy_project(destination, date=None):
    """Copies the project's files to destination, all dated date if given."""
    for name in project_files():
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, name), target)
    if date is not None:
        for directory, _, files in os.walk(destination):
            for path in [directory] + [os.path.join(directory, name) for name in files]:
                os.utime(path, (date, date))


def install(prefix, build=None, **run):
    """Installs this test program's build (or build) under prefix, as the README says; run: more
    arguments of subprocess.run."""
    harness.need("cmake")
    checked(subprocess.run(["cmake", "--install", build or build_path(), "--prefix", prefix], capture_output=True,
                           text=True, timeout=BUILD_TIMEOUT, **run), "installing under %s" % prefix)


def uninstall(prefix=None, script=None, runner=None):
    """Runs the uninstall script (the build's, or a copy) for prefix (or without PREFIX), through
    runner (a function of the command, such as as_nobody) if given; returns the run."""
    harness.need("cmake")
    command = ["cmake"] + (["-DPREFIX=" + prefix] if prefix is not None else [])
    command += ["-P", script or os.path.join(build_path(), "uninstall.cmake")]
    return subprocess.run(runner(command) if runner else command, capture_output=True, text=True, timeout=120)


def as_nobody(command):
    """The command run as the unprivileged user nobody (which takes root)."""
    harness.need("setpriv")
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + command


def record_of(prefix):
    """The path of the build's record of the installs under prefix, or None."""
    for record in glob.glob(os.path.join(glob.escape(build_path()), "installs", "*.txt")):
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
    """A directory of the test's own in the scratch root, removed after it."""
    path = tempfile.mkdtemp(prefix=prefix, dir=scratch_root())
    test.addCleanup(subprocess.run, ["sh", "-c", REMOVE_TREE, path], timeout=600)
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
        cls.root = tempfile.mkdtemp(prefix="pallwick-install-", dir=scratch_root())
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
        self.assertEqual(files_under(self.prefix), installed_files())
        for name in EXECUTABLES:
            with self.subTest(executable=name):
                self.assertTrue(os.access(os.path.join(self.prefix, name), os.X_OK))
        for name in harness.model_files():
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
        # The build installed from is optimised (build_path), as every installed program is.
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


def read_only_for(path, command, as_root=False):
    """The command run in a mount namespace of its own, where path is mounted read-only: in a user
    namespace of its own too (harness.NAMESPACE_COMMAND), which takes no root, and where the
    system refuses one the test is skipped; as_root, in root's (which takes root)."""
    harness.need("mount", "unshare")
    namespace = ["unshare", "--mount"]
    if not as_root:
        refusal = harness.namespace_refusal()
        if refusal:
            raise unittest.SkipTest("a read-only mount takes a user and mount namespace of its own, which "
                                    "this system refuses: %s" % refusal)
        namespace = harness.NAMESPACE_COMMAND
    return namespace + ["--", "sh", "-c", 'mount --bind -o ro "$0" "$0" && exec "$@"', path] + command


def listed_commands(run):
    """The commands that an uninstall run without a prefix it can follow lists, one per prefix, as
    a shell reads them: {prefix: the words before cmake (["sudo"] or [])}."""
    listed = {}
    for line in run.stderr.splitlines():
        words = shlex.split(line) if re.match(r"^\s+(sudo )?cmake ", line) else []
        if words:
            at = words.index("cmake")
            listed[words[at + 1][len("-DPREFIX="):]] = words[:at]
    return listed


class UninstallTest(unittest.TestCase):
    # A prefix whose name file(GLOB) would read as a pattern: the uninstall script must not.
    PREFIX = "a [bracketed] prefix *"

    def prefix_in(self, root):
        return os.path.join(root, self.PREFIX)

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
                prefix = self.prefix_in(root)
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
                # Without a prefix named, an uninstall with more than one to choose from names them
                # all, without sudo, which removing what this user installed does not take.
                script = uninstall_script_with_records(self, *prefixes)
                unnamed = uninstall(script=script)
                self.assertNotEqual(unnamed.returncode, 0)
                self.assertEqual(listed_commands(unnamed), {prefix: [] for prefix in prefixes})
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
        prefix = self.prefix_in(root)
        install(prefix)
        done = uninstall(script=uninstall_script_with_records(self, prefix))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(os.listdir(root), [])
        # The build's own record, which the copy did not touch, then finds every file gone.
        again = uninstall(prefix)
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertIsNone(record_of(prefix))

    # What it cannot remove -------------------------------------------------------------------

    def without_the_rights(self, prefix):
        """Makes removing what is installed under prefix take rights that an uninstall run through
        the runner returned lacks, and root has. As root, the runner is nobody, and the install is
        root's; otherwise it is this user, whom the directories of the install no longer let write
        (until the mend returned). Returns the runner and the mend."""
        if os.geteuid() == 0:
            return as_nobody, lambda: None

        def write_permission(mode):
            for directory, _, _ in os.walk(prefix):
                os.chmod(directory, mode)

        write_permission(0o555)
        return None, lambda: write_permission(0o755)

    def test_an_uninstall_that_cannot_remove_everything_says_why_and_keeps_the_rest_recorded(self):
        # (case, spoils the install under a prefix and returns the runner of the uninstall and the
        # mend; the files it cannot remove, relative to the prefix; their reason; whether it says
        # to run it again with sudo)
        def read_only(prefix):
            return lambda command: read_only_for(prefix, command), lambda: None

        def a_file_replaced_by_a_folder(prefix):
            folder = os.path.join(prefix, "share/pallwick/models/bomb.obj")
            os.remove(folder)
            os.mkdir(folder)
            return None, lambda: os.rmdir(folder)

        cases = [
            ("without the rights of the install", self.without_the_rights, installed_files(), "Permission denied",
             True),
            ("on a read-only file system", read_only, installed_files(), "Read-only file system", False),
            ("an installed file replaced by a folder", a_file_replaced_by_a_folder,
             {"share/pallwick/models/bomb.obj"}, "Is a directory", False),
        ]
        for case, spoil, kept, reason, sudo in cases:
            with self.subTest(case):
                root = temporary_directory(self, "pallwick-uninstall-")
                os.chmod(root, 0o755)  # nobody may see the files
                prefix = self.prefix_in(root)
                install(prefix)
                script = uninstall_script_with_records(self, prefix)
                runner, mend = spoil(prefix)
                there = everything_under(prefix)
                done = uninstall(prefix, script, runner)
                self.assertNotEqual(done.returncode, 0)
                complaints = [line for line in done.stderr.splitlines() if line.startswith("Could not remove")]
                self.assertEqual(sorted(complaints), sorted("Could not remove %s: %s" % (os.path.join(prefix, name), reason)
                                                            for name in kept))
                # Every other file went, and no directory of the install.
                self.assertEqual(everything_under(prefix), there - (installed_files() - kept))
                said = " ".join(done.stderr.split())
                self.assertIn("still there (%s)." % reason, said)
                self.assertEqual("sudo cmake" in said, sudo, said)
                # Once mended, a run with the rights of the install removes the rest.
                mend()
                again = uninstall(prefix, script)
                self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
                self.assertEqual(os.listdir(root), [])

    def test_the_prefixes_listed_show_sudo_where_removing_takes_rights(self):
        # (the prefix's parent directory below a temporary root; whether the list shows sudo.) As
        # root, the list is that of an uninstall as nobody (see without_the_rights), run in a mount
        # namespace of root's own, where the read-only prefix is mounted read-only, and the first
        # prefix, with its parent, is nobody's.
        cases = [("mine", False), ("not mine [1]", True), ("read-only", False)]
        root = temporary_directory(self, "pallwick-uninstall-")
        os.chmod(root, 0o755)
        prefixes = {parent: os.path.join(root, parent, "prefix") for parent, _ in cases}
        for prefix in prefixes.values():
            os.mkdir(os.path.dirname(prefix), 0o755)
            install(prefix)
        script = uninstall_script_with_records(self, *prefixes.values())
        as_lister, _ = self.without_the_rights(prefixes["not mine [1]"])
        if os.geteuid() == 0:
            harness.need("chown")
            subprocess.run(["chown", "-R", "nobody:nogroup", os.path.dirname(prefixes["mine"])], check=True, timeout=60)

            def as_lister(command):
                return read_only_for(prefixes["read-only"], as_nobody(command), as_root=True)

        listed = listed_commands(uninstall(script=script, runner=as_lister))
        for parent, sudo in cases:
            with self.subTest(parent):
                if parent == "read-only" and os.geteuid() != 0:
                    self.skipTest("only root can mount a prefix read-only for a user other than root (a user "
                                  "is root in a namespace of their own, and root needs no sudo)")
                self.assertEqual(listed.get(prefixes[parent]), ["sudo"] if sudo else [])

    def test_an_install_as_root_into_another_users_build_leaves_that_build_theirs(self):
        # As `sudo cmake --install build` does in the build of a user, here nobody's, of a copy of
        # the sources that nobody owns.
        if os.geteuid() != 0:
            self.skipTest("only root can install into the build directory of another user, as sudo "
                          "cmake --install build does")
        harness.need("runuser", "chown")
        root = temporary_directory(self, "pallwick-users-build-")
        os.chmod(root, 0o755)
        checkout = os.path.join(root, "checkout")
        copy_project(checkout)
        subprocess.run(["chown", "-R", "nobody:nogroup", checkout], check=True, timeout=60)
        build = os.path.join(checkout, "build")
        env = dict(build_environment(), TMPDIR=checkout)  # the compilers' temporary files, as nobody
        checked(subprocess.run(["runuser", "-u", "nobody", "--", "cmake", "-S", checkout, "-B", build,
                                "-DPALLWICK_TESTS=OFF"], env=env, capture_output=True, text=True,
                               timeout=BUILD_TIMEOUT), "configuring as nobody")
        nobody = os.stat(checkout).st_uid

        def not_nobodys():
            return sorted(path for path in everything_under(build) if os.lstat(os.path.join(build, path)).st_uid != nobody)

        prefix = os.path.join(root, "prefix")
        install(prefix, build, env=env)  # which builds the program first, as nobody
        self.assertEqual(not_nobodys(), [])
        self.assertTrue(os.path.isfile(os.path.join(build, "install_manifest.txt")))
        records = os.path.join(build, "installs")
        self.assertEqual(len(os.listdir(records)), 1)
        done = uninstall(prefix, os.path.join(build, "uninstall.cmake"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual((os.listdir(records), not_nobodys()), ([], []))
        self.assertFalse(os.path.exists(prefix))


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
        self.assertEqual(files, {"./usr/" + name for name in installed_files()})

        self.assertEqual(self.field("Package"), "pallwick")
        depends = {alternative.split()[0] for group in self.field("Depends").split(",")
                   for alternative in group.split("|")}
        # Every library the program is linked with comes from a package it depends on.
        for path in linked_libraries(os.path.join(build_path(), "pallwick")):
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
    main()
