#!/usr/bin/python3
"""The installed launcher (bin/pallwick) with the installed program, under a temporary prefix,
started with the desktop entry's command line in a clean environment, as a menu starts it: its
working directory, the Renders link to the pictures folder, a pictures folder that cannot be used
(on a drive that is not mounted, among others) or has moved, launchers started at once, standard
output closed, GLUT's options, and the "Open Snapshots Folder" action, with stand-ins for xdg-open
and notify-send. It installs from a build of its own (see test_install.py).
"""

import glob
import os
import re
import shlex
import shutil
import stat
import subprocess

import harness
from harness import ProgramTestCase
from test_install import SYSTEM_PATH, OddPrefixInstall, exec_command, main, temporary_directory, write_user_dirs

SNAPSHOTS_LINE = "Snapshots are saved in %s"  # where the launcher says the snapshots go, once
WORKDIR = ".local/state/pallwick"  # the launcher's working directory below the home, by default
EARLIER_WORKDIR = ".local/share/pallwick"  # that of the earlier versions
DRIVE = "usb stick"  # the mount point of a drive, below a home


def stand_in(directory, name, script):
    """An executable shell script NAME in directory."""
    path = os.path.join(directory, name)
    with open(path, "w") as stand:
        stand.write("#!/bin/sh\n" + script)
    os.chmod(path, 0o755)
    return path


def recording_stand_in(directory, name, status=0):
    """A stand-in for a command that writes its arguments, one a line, into directory/NAME.args
    and exits with status; returns the path of that record."""
    record = os.path.join(directory, name + ".args")
    stand_in(directory, name, "printf '%%s\\n' \"$@\" >> %s\nexit %d\n" % (shlex.quote(record), status))
    return record


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().splitlines()


def commands_without(test, *names):
    """A directory that stands for a system's PATH without the named commands: links to every
    other command of /usr/bin."""
    directory = temporary_directory(test, "pallwick-path-")
    for name in os.listdir("/usr/bin"):
        if name not in names:
            os.symlink(os.path.join("/usr/bin", name), os.path.join(directory, name))
    return directory


class LauncherTest(OddPrefixInstall, ProgramTestCase):
    """The launcher of one install (see OddPrefixInstall); each test gives it a home of its own."""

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

    def launch(self, home, mounts=(), stdout_closed=False, args=(), **variables):
        """Starts the launcher with the installed entry's command line and args, in a clean
        environment, from an empty directory of its own; returns the run (see harness.Program for
        mounts and stdout_closed)."""
        command = exec_command(self.entry["Desktop Entry"]["Exec"]) + list(args)
        empty = temporary_directory(self, "pallwick-cwd-")
        program = harness.Program(self.display, renders=False, program=command[0], args=command[1:], scene=empty,
                                  inherit_env=False, env=self.menu_environment(home, **variables), mounts=mounts,
                                  stdout_closed=stdout_closed)
        self.addCleanup(program.close)
        return program

    def start_from_menu(self, home, mounts=(), args=(), **variables):
        """The launcher started as above, once its first frame shows."""
        program = self.launch(home, mounts, args=args, **variables)
        program.wait_for_start()
        program.wait_for_first_frame()
        return program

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
        workdir = os.path.join(home, WORKDIR)
        self.assertEqual(program.output()[0], SNAPSHOTS_LINE % os.path.join(pictures, "Pallwick"))
        # The desktop ties the window to the entry by its class.
        self.assertEqual(program.window_property("WM_CLASS"),
                         '"pallwick", "%s"' % self.entry["Desktop Entry"]["StartupWMClass"])

        _, path = self.snapshot_in(program, workdir)
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        self.finish(program)
        self.assertEqual(os.readlink(os.path.join(workdir, "Renders")), os.path.join(pictures, "Pallwick"))
        self.assertEqual(os.listdir(os.path.join(pictures, "Pallwick")), [os.path.basename(path)])

    def test_launcher_runs_the_program_in_a_directory_of_its_own(self):
        # (case, XDG_STATE_HOME for a home, the working directory below the home)
        cases = [
            ("unset", lambda home: None, WORKDIR),
            ("absolute", lambda home: os.path.join(home, "state"), "state/pallwick"),
            ("relative, so ignored", lambda home: "state", WORKDIR),
        ]
        for case, xdg_state_home, expected in cases:
            with self.subTest(XDG_STATE_HOME=case):
                home = temporary_directory(self, "pallwick-home-")
                program = self.start_from_menu(home, XDG_STATE_HOME=xdg_state_home(home))
                workdir = os.path.join(home, expected)
                pictures = os.path.join(home, "Pictures")
                self.assertEqual(program.output()[0], SNAPSHOTS_LINE % os.path.join(pictures, "Pallwick"))
                _, path = self.snapshot_in(program, workdir)
                self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
                self.finish(program)
                # Made on first use, for the user alone: the installed models linked in, and
                # Renders a link to the pictures folder's Pallwick.
                self.assertEqual(stat.S_IMODE(os.stat(workdir).st_mode), 0o700)
                for name in harness.model_files():
                    link = os.path.join(workdir, name)
                    self.assertEqual(os.path.realpath(link),
                                     os.path.realpath(os.path.join(self.prefix, "share/pallwick/models", name)))
                self.assertEqual(os.readlink(os.path.join(workdir, "Renders")), os.path.join(pictures, "Pallwick"))
                self.assertEqual(os.listdir(os.path.join(pictures, "Pallwick")), [os.path.basename(path)])
                # Nothing is written where the launcher was started, nor where the installs go.
                self.assertEqual(os.listdir(program.workdir), [])
                self.assertFalse(os.path.exists(os.path.join(home, ".local/share")))

    def test_a_later_run_mends_broken_links_and_keeps_the_users_own_models(self):
        home = temporary_directory(self, "pallwick-home-")
        workdir = os.path.join(home, WORKDIR)
        first = self.start_from_menu(home)
        self.assertEqual(first.output()[0], SNAPSHOTS_LINE % os.path.join(home, "Pictures", "Pallwick"))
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

    def test_snapshots_of_an_earlier_version_stay_where_they_are(self):
        # An earlier version worked in the directory that a ~/.local install uses too, and may have
        # saved snapshots into a real Renders there.
        home = temporary_directory(self, "pallwick-home-")
        earlier_renders = os.path.join(home, EARLIER_WORKDIR, "Renders")
        os.makedirs(earlier_renders)
        earlier = os.path.join(earlier_renders, "Orlenne_Render_0_12:00:00.tiff")
        with open(earlier, "wb") as snapshot:
            snapshot.write(b"an earlier snapshot")

        program = self.start_from_menu(home)
        pictures = os.path.join(home, "Pictures", "Pallwick")
        self.assertEqual(program.output()[:2], ["Snapshots of an earlier version are in %s" % earlier_renders,
                                                SNAPSHOTS_LINE % pictures])
        _, path = self.snapshot_in(program, os.path.join(home, WORKDIR))
        self.finish(program)
        self.assertEqual(os.path.normpath(os.path.dirname(path)), os.path.join(home, WORKDIR, "Renders"))
        self.assertEqual(os.listdir(pictures), [os.path.basename(path)])
        self.assertEqual(os.listdir(earlier_renders), [os.path.basename(earlier)])
        with open(earlier, "rb") as snapshot:
            self.assertEqual(snapshot.read(), b"an earlier snapshot")

    def test_with_standard_output_closed_the_program_starts_saves_and_ends(self):
        home = temporary_directory(self, "pallwick-home-")
        program = self.launch(home, stdout_closed=True)
        program.wait_for_first_frame()
        program.key("s")
        folder = os.path.join(home, "Pictures", "Pallwick")
        saved = harness.wait_until(lambda: [path for path in glob.glob(os.path.join(folder, "*.tiff"))
                                            if harness.tiff_size(path)], what="a complete snapshot in %s" % folder)
        self.assertEqual(harness.tiff_size(saved[0]), (harness.WIDTH, harness.HEIGHT))
        self.assertEqual(program.quit(), 0, program.stderr.decode(errors="replace"))
        self.assertEqual(program.stderr, b"")

    def test_a_pictures_folder_that_cannot_be_used_gives_a_folder_in_the_working_directory(self):
        # (case, makes the pictures folder's setting for a home and returns the mounts that the
        # run needs, the pictures folder below the home, the reason given ({home} for the home), a
        # folder below the home that must stay empty or None)
        def a_file(home):
            with open(os.path.join(home, "Pictures"), "w") as f:
                f.write("not a folder")
            return []

        def a_symlink_loop(home):
            os.symlink("Pictures", os.path.join(home, "Pictures"))
            return []

        def read_only(home):
            os.makedirs(os.path.join(home, "Pictures"))
            return [["--bind", "-o", "ro", os.path.join(home, "Pictures"), os.path.join(home, "Pictures")]]

        def a_link_to_a_folder_that_is_not_there(home):
            os.symlink(os.path.join(home, "unplugged", "Pictures"), os.path.join(home, "Pictures"))
            return []

        def a_link_into_a_drive_not_mounted(home):
            os.symlink(os.path.join(home, DRIVE, "Pictures"), os.path.join(home, "Pictures"))
            return self.drive_mounts(home)

        def on_a_drive_not_mounted_whose_mount_point_can_be_written(home):
            write_user_dirs(os.path.join(home, ".config"), 'XDG_PICTURES_DIR="$HOME/%s/Pictures"\n' % DRIVE)
            return self.drive_mounts(home)

        not_mounted = "it is on the drive of the mount point {home}/%s (/etc/fstab), which is not mounted" % DRIVE
        cases = [
            ("a file", a_file, "Pictures", "Not a directory", None),
            ("a symlink loop", a_symlink_loop, "Pictures", "Too many levels of symbolic links", None),
            ("read-only", read_only, "Pictures", "Read-only file system", None),
            ("a link to a folder that is not there", a_link_to_a_folder_that_is_not_there, "Pictures",
             "{home}/Pictures links to {home}/unplugged/Pictures, which is not there", None),
            ("a link into a drive that is not mounted", a_link_into_a_drive_not_mounted, "Pictures", not_mounted,
             DRIVE),
            ("on a drive that is not mounted, whose mount point can be written to",
             on_a_drive_not_mounted_whose_mount_point_can_be_written, DRIVE + "/Pictures", not_mounted, DRIVE),
        ]
        for case, make, pictures, reason, untouched in cases:
            with self.subTest(case):
                home = temporary_directory(self, "pallwick-home-")
                program = self.start_from_menu(home, mounts=make(home))
                renders = os.path.join(home, WORKDIR, "Renders")
                self.assertEqual(program.output()[0], SNAPSHOTS_LINE % renders)
                _, path = self.snapshot_in(program, os.path.join(home, WORKDIR))
                self.assertEqual(os.path.normpath(os.path.dirname(path)), renders)
                self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
                self.finish(program)
                # The launcher's one line (what else is there comes from the libraries the program loads).
                self.assertEqual([line for line in program.stderr.decode().splitlines() if line.startswith("pallwick:")],
                                 ["pallwick: snapshots cannot be saved in %s: %s"
                                  % (os.path.join(home, pictures, "Pallwick"), reason.format(home=home))])
                self.assertFalse(os.path.islink(renders))
                if untouched:
                    self.assertEqual(os.listdir(os.path.join(home, untouched)), [])

    def drive_mounts(self, home, mounted=False):
        """Makes the mount point of a drive, DRIVE below the home, an empty folder, and returns the
        mounts of a run whose /etc/fstab names it; with mounted, a drive (a tmpfs) is mounted there."""
        mount_point = os.path.join(home, DRIVE)
        os.makedirs(mount_point)
        fstab = os.path.join(home, "fstab")
        with open(fstab, "w") as table:
            table.write("# <file system> <mount point> <type> <options> <dump> <pass>\n"
                        "/dev/sdz1 %s vfat noauto,user 0 0\n" % mount_point.replace(" ", "\\040"))
        return [["--bind", fstab, "/etc/fstab"]] + ([["-t", "tmpfs", "tmpfs", mount_point]] if mounted else [])

    def test_a_pictures_folder_on_a_mounted_drive_gets_the_snapshots(self):
        home = temporary_directory(self, "pallwick-home-")
        write_user_dirs(os.path.join(home, ".config"), 'XDG_PICTURES_DIR="$HOME/%s/Pictures"\n' % DRIVE)
        program = self.start_from_menu(home, mounts=self.drive_mounts(home, mounted=True))
        folder = os.path.join(home, DRIVE, "Pictures", "Pallwick")
        self.assertEqual(program.output()[0], SNAPSHOTS_LINE % folder)
        # Saved where the program sees the drive, and not on the mount point below it.
        program.key("s")
        at = program.wait_for_line(harness.SNAPSHOT_LINE)
        name = os.path.basename(program.output()[at])
        path = "/proc/%d/root%s/%s" % (program.process.pid, folder, name)
        harness.wait_until(lambda: harness.tiff_size(path), what="a complete TIFF file %s" % path)
        self.assertEqual(harness.tiff_size(path), (harness.WIDTH, harness.HEIGHT))
        self.finish(program)
        self.assertEqual(os.listdir(os.path.join(home, DRIVE)), [], "written beside the drive")

    def test_launchers_started_at_once_put_renders_in_place_once(self):
        # (case, prepares a home and returns the folder the snapshots go to.) Ten at once, ten times
        # over: one puts Renders in place and says so, the others find it in place and say nothing.
        def first_use(home):
            return os.path.join(home, "Pictures", "Pallwick")

        def after_the_pictures_folder_moved(home):
            self.open_snapshots(home)
            os.rename(os.path.join(home, "Pictures"), os.path.join(home, "Bilder"))
            write_user_dirs(os.path.join(home, ".config"), 'XDG_PICTURES_DIR="$HOME/Bilder"\n')
            return os.path.join(home, "Bilder", "Pallwick")

        launchers = 10
        tools = temporary_directory(self, "pallwick-tools-")
        record = recording_stand_in(tools, "xdg-open")
        command = exec_command(self.entry["Desktop Action open-snapshots"]["Exec"])
        for case, prepare in [("on first use", first_use), ("after the pictures folder moved", after_the_pictures_folder_moved)]:
            for attempt in range(10):
                with self.subTest(case, attempt=attempt):
                    home = temporary_directory(self, "pallwick-home-")
                    folder = prepare(home)
                    env = self.menu_environment(home, PATH=tools + ":" + SYSTEM_PATH)
                    open(record, "w").close()
                    runs = [subprocess.Popen(command, env=env, cwd=home, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                            for _ in range(launchers)]
                    outputs = [run.communicate(timeout=60) for run in runs]
                    self.assertEqual([(run.returncode, err.decode()) for run, (_, err) in zip(runs, outputs)],
                                     [(0, "")] * launchers)
                    lines = b"".join(out for out, _ in outputs).decode().splitlines()
                    self.assertEqual(lines, [SNAPSHOTS_LINE % folder], "said once")
                    self.assertEqual(os.readlink(os.path.join(home, WORKDIR, "Renders")), folder)
                    self.assertEqual(read_lines(record), [os.path.realpath(folder)] * launchers, "each opened it")
                    self.assertEqual(os.listdir(folder), [], "nothing inside the snapshots folder")
                    for name in harness.model_files():
                        self.assertTrue(os.path.isfile(os.path.join(home, WORKDIR, name)), name)

    def test_a_moved_pictures_folder_gets_the_next_snapshots(self):
        home = temporary_directory(self, "pallwick-home-")
        self.open_snapshots(home)
        # The pictures folder renamed, as a change of the desktop's language does.
        os.rename(os.path.join(home, "Pictures"), os.path.join(home, "Bilder"))
        write_user_dirs(os.path.join(home, ".config"), 'XDG_PICTURES_DIR="$HOME/Bilder"\n')

        program = self.start_from_menu(home)
        folder = os.path.join(home, "Bilder", "Pallwick")
        self.assertEqual(program.output()[0], SNAPSHOTS_LINE % folder)
        _, path = self.snapshot_in(program, os.path.join(home, WORKDIR))
        self.finish(program)
        self.assertEqual(os.readlink(os.path.join(home, WORKDIR, "Renders")), folder)
        self.assertEqual(os.listdir(folder), [os.path.basename(path)])

    # The snapshots folder -----------------------------------------------------------------------

    def run_open_snapshots(self, home, xdg_open=0, notify_send=False, path=None, **variables):
        """Runs the menu entry's action, from home, with stand-ins that write down their arguments
        before path (the session's, if not given): one for xdg-open that exits with status
        xdg_open (none where it is None) and, if notify_send, one for notify-send. Returns the run,
        the folders opened and the arguments of the notification."""
        command = exec_command(self.entry["Desktop Action open-snapshots"]["Exec"])
        tools = temporary_directory(self, "pallwick-tools-")
        opened = os.path.join(tools, "xdg-open.args")
        if xdg_open is not None:
            opened = recording_stand_in(tools, "xdg-open", xdg_open)
        notified = os.path.join(tools, "notify-send.args")
        if notify_send:
            notified = recording_stand_in(tools, "notify-send")
        env = self.menu_environment(home, **variables)
        env["PATH"] = tools + ":" + (path or env["PATH"])
        run = subprocess.run(command, env=env, cwd=home, capture_output=True, text=True, timeout=60)
        return run, read_lines(opened), read_lines(notified)

    def open_snapshots(self, home, **variables):
        """The action run as above, which must succeed; returns its output lines and the folders opened."""
        run, opened, _ = self.run_open_snapshots(home, **variables)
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
                self.assertEqual(lines, [SNAPSHOTS_LINE % os.path.join(pictures, "Pallwick")])
                self.assertEqual(opened, [os.path.realpath(os.path.join(pictures, "Pallwick"))])
                self.assertTrue(os.path.isdir(os.path.join(pictures, "Pallwick")))
                self.assertEqual(os.readlink(os.path.join(home, WORKDIR, "Renders")),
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
            ("a directory of its own", real_directory),
            ("a link of the user's own", own_link),
            ("the launcher's link, its folder removed since", launchers_link_to_a_removed_folder),
        ]
        for case, make in cases:
            with self.subTest(case):
                home = temporary_directory(self, "pallwick-home-")
                renders = os.path.join(home, WORKDIR, "Renders")
                os.makedirs(os.path.dirname(renders), exist_ok=True)
                folder = make(home, renders)
                before = os.readlink(renders) if os.path.islink(renders) else None
                lines, opened = self.open_snapshots(home)
                self.assertEqual((lines, opened), ([], [os.path.realpath(folder)]))
                self.assertTrue(os.path.isdir(folder))
                self.assertEqual(os.readlink(renders) if os.path.islink(renders) else None, before)

    def test_open_snapshots_says_why_it_cannot_open_the_folder(self):
        # (case, the exit status of the stand-in for xdg-open or None for none, whether notify-send
        # is there, whether Renders is a link of the user's own to a folder that is gone, the
        # status, the end of the message)
        cases = [
            ("xdg-open is not installed", None, True, False, 1, "xdg-open (xdg-utils) is not installed"),
            ("xdg-open finds no program for folders", 3, True, False, 3,
             "xdg-open found no program that opens folders"),
            ("the program that opens folders fails", 4, True, False, 4,
             "the program that xdg-open chose to open it failed"),
            ("xdg-open fails otherwise", 1, True, False, 1, "xdg-open failed (exit status 1)"),
            ("no notify-send either", None, False, False, 1, "xdg-open (xdg-utils) is not installed"),
            ("the user's own link to a folder that is gone", 0, True, True, 1, None),
        ]
        for case, xdg_open, notify_send, gone, status, why in cases:
            with self.subTest(case):
                home = temporary_directory(self, "pallwick-home-")
                folder = os.path.join(home, "Pictures", "Pallwick")
                if gone:
                    folder = os.path.join(home, "unplugged", "snapshots")
                    os.makedirs(os.path.join(home, WORKDIR))
                    os.symlink(folder, os.path.join(home, WORKDIR, "Renders"))
                run, opened, notified = self.run_open_snapshots(
                    home, xdg_open, notify_send, path=commands_without(self, "xdg-open", "notify-send"))

                if gone:
                    message = "snapshots go to %s, which is not there, so it cannot be opened" % folder
                else:
                    message = "snapshots are saved in %s, which cannot be opened: %s" % (folder, why)
                self.assertEqual(run.returncode, status)
                self.assertTrue(run.stderr.endswith("pallwick: %s\n" % message), run.stderr)
                if xdg_open is not None:
                    self.assertEqual(opened, [] if gone else [folder])
                if notify_send:
                    self.assertEqual(notified, ["--app-name=Pallwick", "Pallwick", message])
                if gone:
                    self.assertEqual(os.readlink(os.path.join(home, WORKDIR, "Renders")), folder)
                    self.assertFalse(os.path.exists(folder))

    def test_without_an_absolute_home_the_launcher_needs_an_absolute_state_directory(self):
        # (case, the environment below a temporary root, the status, standard error, the folder
        # opened below the root), each with HOME unset and with a relative HOME, which would name
        # a different place from each directory the launcher is started in.
        no_pictures = "pallwick: HOME is not set to an absolute path, so there is no pictures folder for its snapshots\n"
        cases = [
            ("neither XDG_STATE_HOME nor HOME", {}, 1,
             "pallwick: neither XDG_STATE_HOME nor HOME is set to an absolute path, so there is no place for its "
             "files\n", None),
            ("XDG_STATE_HOME, but no pictures folder named", {"XDG_STATE_HOME": "state"}, 0, no_pictures,
             "state/pallwick/Renders"),
            ("XDG_STATE_HOME and an absolute pictures folder", {"XDG_STATE_HOME": "state", "XDG_CONFIG_HOME": "config"},
             0, "", "pictures/Pallwick"),
        ]
        for case, below_root, status, error, folder in cases:
            for home in (None, "relative home"):
                with self.subTest(case, HOME=home):
                    root = temporary_directory(self, "pallwick-no-home-")
                    write_user_dirs(os.path.join(root, "config"), 'XDG_PICTURES_DIR="%s/pictures"\n' % root)
                    variables = {name: os.path.join(root, path) for name, path in below_root.items()}
                    run, opened, _ = self.run_open_snapshots(root, HOME=home, **variables)
                    self.assertEqual((run.returncode, run.stderr), (status, error))
                    self.assertEqual(opened, [os.path.join(os.path.realpath(root), folder)] if folder else [])
                    self.assertFalse(os.path.exists(os.path.join(root, "relative home")), "made where it started")

    def test_glut_reads_its_options_but_the_window_keeps_its_size_and_place(self):
        # (case, the arguments given to the launcher, whether DISPLAY is set, whether the window
        # asks the window manager to start iconified)
        harness.need("xwininfo", "xprop")
        cases = [
            ("-display, without DISPLAY", ["-display", self.display.name], False, False),
            ("-geometry, overridden", ["-geometry", "300x200+50+60"], True, False),
            ("-iconic", ["-iconic"], True, True),
            ("-sync", ["-sync"], True, False),
        ]

        def window(tool, *options):
            """What tool (xwininfo, xprop) shows of the window."""
            return subprocess.run([tool, "-display", self.display.name, "-name", harness.TITLE] + list(options),
                                  capture_output=True, text=True, check=True, timeout=60).stdout

        for case, args, display_set, iconic in cases:
            with self.subTest(case):
                home = temporary_directory(self, "pallwick-home-")
                program = self.start_from_menu(home, args=args, **({} if display_set else {"DISPLAY": None}))
                shown = window("xwininfo")
                geometry = [int(re.search(r"%s:\s+(-?\d+)" % field, shown).group(1))
                            for field in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
                self.assertEqual(geometry, [0, 0, harness.WIDTH, harness.HEIGHT])
                self.assertEqual("Initial state is Iconic State." in window("xprop", "WM_HINTS"), iconic)
                self.finish(program)


if __name__ == "__main__":
    main()
