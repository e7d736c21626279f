#!/usr/bin/python3
"""Builds from two copies of the sources (the files git tracks, or would, as they are now), each
configured without the tests: the Debian package that cpack makes in each, in directories of
different names, from files of different dates, under different umasks, must be the same byte for
byte; and an install after an edit of the sources installs what the edited sources build.

Needs git, to tell the project's files from what is built or left beside them.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from test_install import BUILD_TIMEOUT, build_environment, checked, copy_project, main, scratch_root

OTHER_DATE = time.mktime((2001, 2, 3, 4, 5, 6, 0, 0, -1))  # the second copy's files are this old
MARKER = b"built from the edited sources"  # what the edit puts into the program


class PackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        harness.need("cmake", "cpack")
        cls.root = tempfile.mkdtemp(prefix="pallwick-package-", dir=scratch_root())
        try:
            cls.copies = [os.path.join(cls.root, "first"), os.path.join(cls.root, "second copy", "elsewhere")]
            copy_project(cls.copies[0])
            copy_project(cls.copies[1], OTHER_DATE)
            for copy in cls.copies:
                checked(subprocess.run(["cmake", "-S", copy, "-B", os.path.join(copy, "build"), "-DPALLWICK_TESTS=OFF"],
                                       env=build_environment(), capture_output=True, text=True, timeout=BUILD_TIMEOUT),
                        "configuring " + copy)
            # cpack builds the program first: both at once, under different umasks, each in a
            # process group of its own, which goes whole if the test does not see it end.
            runs = [subprocess.Popen(["cpack", "-G", "DEB"], cwd=os.path.join(copy, "build"), env=build_environment(),
                                     umask=umask, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     start_new_session=True)
                    for copy, umask in zip(cls.copies, (0o022, 0o077))]
            try:
                for copy, run in zip(cls.copies, runs):
                    stdout, stderr = run.communicate(timeout=BUILD_TIMEOUT)
                    checked(subprocess.CompletedProcess(run.args, run.returncode, stdout, stderr), "cpack in " + copy)
            finally:
                for run in runs:
                    if run.poll() is None:
                        os.killpg(run.pid, signal.SIGKILL)
                        run.wait()
            cls.packages = []
            for copy in cls.copies:
                built = [name for name in os.listdir(os.path.join(copy, "build")) if name.endswith(".deb")]
                if len(built) != 1:
                    raise AssertionError("cpack made %r in %s" % (built, copy))
                cls.packages.append(os.path.join(copy, "build", built[0]))
        except BaseException:
            shutil.rmtree(cls.root, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_packages_built_apart_are_the_same_byte_for_byte(self):
        self.assertEqual([os.path.basename(package) for package in self.packages], ["pallwick_0.1.0_amd64.deb"] * 2)
        contents = []
        for package in self.packages:
            with open(package, "rb") as f:
                contents.append(f.read())
        if contents[0] == contents[1]:
            return
        report = "the packages differ"
        if shutil.which("diffoscope"):
            compared = subprocess.run(["diffoscope", "--no-progress"] + self.packages, capture_output=True, text=True,
                                      timeout=600)
            report += "; diffoscope says:\n" + compared.stdout + compared.stderr
        else:
            report += " (diffoscope, which is not installed, would show where)"
        print(report, file=sys.stderr)
        self.fail(report)

    def test_an_install_after_an_edit_installs_what_the_edited_sources_build(self):
        copy = self.copies[0]
        with open(os.path.join(copy, "source", "main.cpp"), "a") as source:
            source.write('\nextern "C" const char pallwick_edit_marker[] = "%s";\n' % MARKER.decode())
        with open(os.path.join(copy, "data", "pallwick.in"), "a") as launcher:
            launcher.write("# %s\n" % MARKER.decode())
        prefix = os.path.join(self.root, "installed")
        env = build_environment()
        command = ["cmake", "--install", os.path.join(copy, "build"), "--prefix", prefix]
        checked(subprocess.run(command, env=env, capture_output=True, text=True, timeout=BUILD_TIMEOUT), "cmake --install")
        for path in ("libexec/pallwick/pallwick", "bin/pallwick"):
            with self.subTest(path), open(os.path.join(prefix, path), "rb") as installed:
                self.assertIn(MARKER, installed.read())

        # An edit of the install rules themselves: the build configured again has rules that the
        # install under way no longer follows, so it installs nothing and says to run it again,
        # which installs by the new rules.
        rules_path = os.path.join(copy, "CMakeLists.txt")
        with open(rules_path) as rules:
            text = rules.read()
        last_rule = 'install(CODE "pallwick_install_end()" ALL_COMPONENTS)'
        self.assertIn(last_rule, text)
        with open(rules_path, "w") as rules:
            rules.write(text.replace(last_rule, "install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})\n" + last_rule))
        refused = subprocess.run(command, env=env, capture_output=True, text=True, timeout=BUILD_TIMEOUT)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("Run the same command again.", " ".join(refused.stderr.split()))
        self.assertFalse(os.path.exists(os.path.join(prefix, "share/doc/pallwick/README.md")))
        checked(subprocess.run(command, env=env, capture_output=True, text=True, timeout=BUILD_TIMEOUT), "cmake --install again")
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share/doc/pallwick/README.md")))


if __name__ == "__main__":
    main()
