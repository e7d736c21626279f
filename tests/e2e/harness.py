"""Drives the real pallwick program on a private Xvfb display.

Every test program starts one Xvfb server (Xvfb picks a free display number itself through
-displayfd, so test programs can run side by side) and runs pallwick in a temporary copy of the
scene directory. Standard output is read through a pseudo terminal, as on a terminal, or on
request from a plain file or a pipe that the test holds, and a reader thread collects the lines.
Input is sent with xdotool; the program's reaction is awaited on standard output, on files, on
the count of the frames it has drawn or on the screen's pixels, always with a deadline.

The program and the scene come from the environment, as CTest passes them:
  PALLWICK_PROGRAM        path of the pallwick executable
  PALLWICK_SCENE          the scene directory (model files and Renders/)
  PALLWICK_FRAME_COUNTER  the library preloaded into the program to count its frames (frame_counter.c)
  PALLWICK_MODELS         the model files the program reads, in its order (source/models.txt)
A run that pins the program's clock (pinned_clock) also needs PALLWICK_PINNED_CLOCK, the path of
the library that does it, which CTest passes too.

A test program run through main() keeps all its temporary files in a directory of its own in the
temporary directory (TMPDIR), which it removes when it ends: passed, failed, or stopped by SIGTERM
or SIGINT, which fail the test that runs and skip the rest. What it starts (Xvfb, the program) is
killed with it however it ends. A failed check of the screen saves what it saw, as a PNG file, into
e2e-failures/ of the working directory (CTest's: build/tests/e2e/), and names the file.
"""

import ctypes
import ctypes.util
import fcntl
import functools
import itertools
import math
import mmap
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import unittest

from PIL import Image

WIDTH, HEIGHT = 1024, 768
TITLE = "Wisp"

# Pointer mapping at the start view: world units per pixel from the window centre.
UNITS_PER_PIXEL = 0.035
CENTRE_COLUMN, CENTRE_ROW = 512, 384

# Camera of the start view and its projection.
START_EYE = (0.0, 20.0, 20.0)
FOVY_DEGREES = 45.0
ASPECT = WIDTH / HEIGHT


def model_files():
    """The model file names, in the order the program reads them: those of source/models.txt, which
    CTest passes in PALLWICK_MODELS, separated by blanks."""
    names = os.environ.get("PALLWICK_MODELS", "").split()
    if not names:
        raise unittest.SkipTest("PALLWICK_MODELS names no model files")
    return names

AREA_LINES = (["made hot area numbered %d" % n for n in range(7)]
              + ["made special hot area numbered -99", "made special hot area numbered -88"]
              + ["made hot area numbered %d" % n for n in (7, 8, 9)])

FAREWELL = "Cleaned up after myself...mmmm....lemon fresh"
# How the program names its snapshots (source/SnapshotName.h): this prefix, the snapshot's number,
# "_", the time of day hh:mm:ss and ".tiff". The tests take the names from here.
SNAPSHOT_PREFIX = "./Renders/Orlenne_Render_"
SNAPSHOT_LINE = re.compile("^" + re.escape(SNAPSHOT_PREFIX) + r"(\d+)_(\d\d):(\d\d):(\d\d)\.tiff$")


def snapshot_name(number, second):
    """The name that the program gives snapshot number taken at second (since the epoch)."""
    return "%s%d_%s.tiff" % (SNAPSHOT_PREFIX, number, time.strftime("%H:%M:%S", time.localtime(second)))


# Hot areas (x, z, width along X, height along Z) of the workbench tools.
AREAS = {
    "RedPot": (-12.5, -9.5, 3, 3),
    "GreenPot": (-12.5, -7.0, 3, 3),
    "BluePot": (-12.5, -3.5, 3, 3),
    "WhitePot": (-12.5, -0.5, 3, 3),
    "BlackPot": (-12.5, 2.5, 3, 3),
    "WaterPot": (-12.5, 5.5, 3, 3),
    "heightPoleArea": (3, -1, 3, 3),
    "PlateStack": (-2, 0, 2, 2),
    "BigPlate": (0, 0, 2, 2),
    "SaveFolder": (-12.5, 9, 4, 4),
    "bombPile": (12.5, 4, 3, 3),
    "plungerArea": (12.5, 1, 3, 3),
}

POLE_TOP = 3.4  # the hand's height at the top of the height pole

# Seconds to wait for what a test awaits before it fails; only a failing test waits that long. On a
# machine kept busy by two CPU hogs per core beside the rest of tools/test.sh, no whole test program
# here took longer than 85 s.
DEFAULT_TIMEOUT = 60.0
FRAME_POLL = 0.02  # seconds between two grabs of the screen while waiting for what it shows

# The number of the write system call, by machine, as /proc/<pid>/syscall shows it.
WRITE_SYSCALLS = {"x86_64": 1, "aarch64": 64, "riscv64": 64}


# The exit status of a test program some of whose tests were skipped, which CTest reports as a
# skipped test (SKIP_RETURN_CODE).
SKIPPED_STATUS = 77


def need(*tools):
    """Skips the test (or test class) that calls it, naming the first of tools that is not on PATH.
    Every test declares so the programs it runs."""
    for tool in tools:
        if shutil.which(tool) is None:
            raise unittest.SkipTest("%s is missing" % tool)


class Stopped(Exception):
    """Raised in the test that runs when the test program is asked to stop (SIGTERM, SIGINT): that
    test fails, its clean-ups run and no further test starts."""


_results = []  # the result of the run in progress, which a stop ends
_open = set()  # the Displays and Programs not closed yet, closed at the end of main() if need be


def _stop(signal_number, frame):
    if any(result.shouldStop for result in _results):
        return  # asked twice: the clean-ups of the first go on
    for result in _results:
        result.stop()
    raise Stopped("stopped by %s" % signal.Signals(signal_number).name)


class _Runner(unittest.TextTestRunner):

    def _makeResult(self):
        result = super()._makeResult()
        _results.append(result)
        return result


def _status(result):
    """The exit status for the result, saying loudly what did not run: a skipped test's reason is
    repeated at the end, and the status is SKIPPED_STATUS when nothing failed. Where CI is set, a
    skipped test fails the run instead."""
    for test, reason in result.skipped:
        print("SKIPPED %s: %s" % (test.id(), reason), file=sys.stderr, flush=True)
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        if os.environ.get("CI"):
            print("CI is set: a test that cannot run fails the run", file=sys.stderr)
            return 1
        return SKIPPED_STATUS
    return 0


def main():
    """Runs the test program's tests, as unittest.main does, in a temporary directory of their own
    (TMPDIR for all they run too), which goes at the end; SIGTERM and SIGINT stop them (Stopped).
    Exits with _status(): 0, 1, or SKIPPED_STATUS when tests were skipped and none failed."""
    root = tempfile.mkdtemp(prefix="pallwick-e2e-")
    os.chmod(root, 0o755)  # a test run as another user (nobody) reaches its own files in it
    tempfile.tempdir = root
    os.environ["TMPDIR"] = root
    status = 1
    try:
        signal.signal(signal.SIGTERM, _stop)
        signal.signal(signal.SIGINT, _stop)
        status = _status(unittest.main(verbosity=2, exit=False, testRunner=_Runner).result)
    except Stopped as stopped:
        print("%s between two tests" % stopped, file=sys.stderr)
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        for thing in sorted(_open, key=lambda thing: isinstance(thing, Display)):  # the programs first
            thing.close()
        if os.environ.get("PALLWICK_E2E_KEEP"):
            print("the working copies are kept in %s" % root, file=sys.stderr)
        else:
            shutil.rmtree(root, ignore_errors=True)
    sys.exit(status)


def _ending_with_this_process(own_group=False):
    """What a child runs before its command (preexec_fn) so that it is killed when this process
    ends, however it ends: no Xvfb or program outlives a test program that was killed. With
    own_group it runs in a process group of its own, out of reach of a signal sent to this one's."""
    parent = os.getpid()

    def prepare():
        if own_group:
            os.setpgid(0, 0)
        if _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_SET_PDEATHSIG)")
        if os.getppid() != parent:  # this process ended before the call
            os.kill(os.getpid(), signal.SIGKILL)

    return prepare


_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def save_failure_image(image, what):
    """Saves image (a grab of the screen, or a box of it) where a person can look at it after a
    failed check of what; returns the file's path."""
    directory = os.path.abspath("e2e-failures")
    os.makedirs(directory, exist_ok=True)
    script = os.path.splitext(os.path.basename(sys.argv[0]))[0] or "harness"
    stem = re.sub(r"[^A-Za-z0-9]+", "-", what).strip("-")[:60]
    for n in itertools.count(1):
        path = os.path.join(directory, "%s-%s-%d.png" % (script, stem, n))
        try:
            with open(path, "xb") as f:
                image.save(f, "PNG")
            return path
        except FileExistsError:
            continue


# A user and mount namespace of the program's own, in which it is root (this takes no root).
NAMESPACE_COMMAND = ["unshare", "--user", "--map-root-user", "--mount"]


@functools.lru_cache(maxsize=None)
def namespace_refusal():
    """Why this system refuses a process a user and mount namespace of its own (NAMESPACE_COMMAND),
    or None when it allows one."""
    need("unshare")
    probe = subprocess.run(NAMESPACE_COMMAND + ["true"], capture_output=True, text=True, timeout=30)
    if probe.returncode == 0:
        return None
    return probe.stderr.strip() or "status %d" % probe.returncode


def program_path():
    path = os.environ.get("PALLWICK_PROGRAM")
    if not path or not os.access(path, os.X_OK):
        raise unittest.SkipTest("PALLWICK_PROGRAM does not name an executable: %r" % path)
    return path


def pinned_clock(second):
    """Variables for Program's env that pin the program's clock: its time() returns second (since
    the epoch) throughout, so that what it draws from the clock, as each bomb's particles, is the
    same in every run. The library PALLWICK_PINNED_CLOCK names is preloaded into the program."""
    env = preloading({}, "PALLWICK_PINNED_CLOCK")
    env["PALLWICK_CLOCK"] = str(second)
    return env


def scene_path():
    path = os.environ.get("PALLWICK_SCENE")
    if not path or not os.path.isdir(path):
        raise unittest.SkipTest("PALLWICK_SCENE does not name a directory: %r" % path)
    return path


# --- Geometry ---------------------------------------------------------------------------------

# In the start view the pointer moves the hand over the ground as the picture shows it: screen
# right is +X, screen down is +Z (towards the camera), UNITS_PER_PIXEL world units per pixel from
# the window centre, which puts the hand at the origin. The program turns and rounds on its way
# there, so the hand lies where these say up to a ten-thousandth of a unit.

def pointer_for(x, z):
    """Window pixel that puts the hand at world (x, z) in the start view."""
    return (int(round(CENTRE_COLUMN + x / UNITS_PER_PIXEL)), int(round(CENTRE_ROW + z / UNITS_PER_PIXEL)))


def hand_for(px, py):
    """Hand (X, Z) for pointer (px, py) in the start view."""
    return (px - CENTRE_COLUMN) * UNITS_PER_PIXEL, (py - CENTRE_ROW) * UNITS_PER_PIXEL


def area_pointer(name, fx=0.5, fz=0.5):
    """Pointer pixel over a hot area, at the fraction (fx, fz) of its extent."""
    x, z, w, h = AREAS[name]
    return pointer_for(x + fx * w, z + fz * h)


def project(point, eye=START_EYE):
    """Window pixel (column, row from the top) where a world point shows, camera looking at the origin."""
    ex, ey, ez = eye
    fwd = (-ex, -ey, -ez)
    n = math.sqrt(sum(c * c for c in fwd))
    fwd = tuple(c / n for c in fwd)
    up = (0.0, 1.0, 0.0)
    side = (fwd[1] * up[2] - fwd[2] * up[1], fwd[2] * up[0] - fwd[0] * up[2], fwd[0] * up[1] - fwd[1] * up[0])
    n = math.sqrt(sum(c * c for c in side))
    side = tuple(c / n for c in side)
    upv = (side[1] * fwd[2] - side[2] * fwd[1], side[2] * fwd[0] - side[0] * fwd[2],
           side[0] * fwd[1] - side[1] * fwd[0])
    d = (point[0] - ex, point[1] - ey, point[2] - ez)
    xc = sum(a * b for a, b in zip(d, side))
    yc = sum(a * b for a, b in zip(d, upv))
    zc = sum(a * b for a, b in zip(d, fwd))
    f = 1.0 / math.tan(math.radians(FOVY_DEGREES) / 2)
    ndc_x = f / ASPECT * xc / zc
    ndc_y = f * yc / zc
    return ((ndc_x + 1) / 2 * WIDTH, (1 - ndc_y) / 2 * HEIGHT)


# --- Pixels -----------------------------------------------------------------------------------

def neighbourhood(image, centre, radius=2):
    """The pixels of the (2 radius + 1)^2 square around centre that lie in the image. centre is in
    screen coordinates: a grab of a box of the screen knows where the box lies."""
    left, top = image.info.get("origin", (0, 0))
    cx, cy = int(round(centre[0])) - left, int(round(centre[1])) - top
    pixels = image.load()
    out = []
    for y in range(cy - radius, cy + radius + 1):
        for x in range(cx - radius, cx + radius + 1):
            if 0 <= x < image.width and 0 <= y < image.height:
                out.append(pixels[x, y][:3])
    return out


def box_around(points, radius=2):
    """The box (left, top, right, bottom) of the screen that holds the neighbourhoods of the points."""
    xs = [int(round(x)) for x, _ in points]
    ys = [int(round(y)) for _, y in points]
    return (min(xs) - radius, min(ys) - radius, max(xs) + radius + 1, max(ys) + radius + 1)


def mean_colour(pixels):
    n = len(pixels)
    return tuple(sum(p[i] for p in pixels) / n for i in range(3))


def colour_distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def closest(pixels, colour):
    return min(pixels, key=lambda p: colour_distance(p, colour))


def looks(name, colour):
    """Whether a mean colour reads as the named paint: one channel well above the others, or grey."""
    r, g, b = colour
    if name == "red":
        return r > 120 and r - max(g, b) > 80
    if name == "green":
        return g > 120 and g - max(r, b) > 80
    if name == "blue":
        return b > 120 and b - max(r, g) > 80
    if name == "white":
        return min(colour) > 120 and max(colour) - min(colour) < 20
    if name == "black":
        return max(colour) < 60
    raise ValueError(name)


def changed_pixels(a, b, box=None):
    """Number of pixels that differ between two images of the same size, inside box if given."""
    if box is not None:
        a, b = a.crop(box), b.crop(box)
    diff = [1 for p, q in zip(a.getdata(), b.getdata()) if p != q]
    return len(diff)


def read_tiff(path):
    with Image.open(path) as image:
        image.load()
        return image.convert("RGB")


def tiff_size(path):
    """Width and height of a TIFF file as tiffinfo reports them, or None while it has no image
    directory (a file still being written has only its header)."""
    need("tiffinfo")
    if not os.path.exists(path):
        return None
    out = subprocess.run(["tiffinfo", path], capture_output=True, text=True, timeout=30)
    m = re.search(r"Image Width:\s*(\d+)\s+Image Length:\s*(\d+)", out.stdout)
    if out.returncode != 0 or not m:
        return None
    return int(m.group(1)), int(m.group(2))


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.02, what="condition"):
    """Polls predicate until it returns a true value, which is returned; fails at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


# --- X server ---------------------------------------------------------------------------------

class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as they are read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def _xlib():
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XGetImage.restype = ctypes.POINTER(_XImage)
    lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.XFree.argtypes = [ctypes.c_void_p]
    lib.XSetErrorHandler.argtypes = [_ERROR_HANDLER_TYPE]
    lib.XSetErrorHandler.restype = ctypes.c_void_p
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    return lib


_X = None
_Z_PIXMAP = 2


# Xlib's default handler would end the test process on a protocol error; report it instead.
@_ERROR_HANDLER_TYPE
def _on_x_error(display, event):
    return 0


class ScreenReader:
    """Reads pixels of the root window (which the program's window covers) through Xlib."""

    def __init__(self, name):
        global _X
        if _X is None:
            _X = _xlib()
            _X.XSetErrorHandler(_on_x_error)
        self._dpy = _X.XOpenDisplay(name.encode())
        if not self._dpy:
            raise RuntimeError("cannot open display %s" % name)
        self._root = _X.XDefaultRootWindow(self._dpy)

    def grab(self, box=None):
        """The screen, or the box (left, top, right, bottom) of it, as an RGB image; its
        info["origin"] is the box's top left corner on the screen."""
        left, top, right, bottom = box if box is not None else (0, 0, WIDTH, HEIGHT)
        left, top = max(left, 0), max(top, 0)
        right, bottom = min(right, WIDTH), min(bottom, HEIGHT)
        ximage = _X.XGetImage(self._dpy, self._root, left, top, right - left, bottom - top, 0xFFFFFFFF,
                              _Z_PIXMAP)
        if not ximage:
            raise RuntimeError("XGetImage failed")
        try:
            info = ximage.contents
            if info.bits_per_pixel != 32 or info.red_mask != 0xFF0000 or info.byte_order != 0:
                raise RuntimeError("unexpected pixel layout (%d bits per pixel)" % info.bits_per_pixel)
            data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
            image = Image.frombuffer("RGB", (info.width, info.height), data, "raw", "BGRX",
                                     info.bytes_per_line, 1)
            image.info["origin"] = (left, top)
            return image
        finally:
            _X.XFree(ximage.contents.data)
            _X.XFree(ximage)

    def sync(self):
        """Returns once the X server has done all it was asked before, by any client: it handles
        one request at a time, and hands the events that a request makes to their clients before
        it reads the next one."""
        _X.XSync(self._dpy, 0)

    def close(self):
        if self._dpy:
            _X.XCloseDisplay(self._dpy)
            self._dpy = None


class Display:
    """A private Xvfb server on a display number of its own choosing. It listens only on an abstract
    socket and takes no lock file, so that nothing of it is left in /tmp even if it is killed. It
    runs in a process group of its own, so that a signal that stops the test program's group leaves
    it until the test program has closed its connections (Xlib would end the process at once on
    losing one)."""

    def __init__(self):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
                 "-nolisten", "tcp", "-nolisten", "unix", "-nolock", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, preexec_fn=_ending_with_this_process(own_group=True))
        finally:
            os.close(write_end)
        _open.add(self)
        try:
            text = b""
            deadline = time.monotonic() + DEFAULT_TIMEOUT
            while not text.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    raise RuntimeError("Xvfb did not report a display number")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb exited before reporting a display number")
                text += chunk
        except BaseException:
            self.close()
            raise
        finally:
            os.close(read_end)
        self.name = ":" + text.decode().strip()
        self.reader = ScreenReader(self.name)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        return env

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), check=True,
                       stdout=subprocess.DEVNULL, timeout=60)

    def grab(self, box=None):
        return self.reader.grab(box)

    def close(self):
        if getattr(self, "reader", None) is not None:
            self.reader.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        _open.discard(self)


# --- The program ------------------------------------------------------------------------------

class Program:
    """One run of pallwick in a temporary copy of the scene directory."""

    def __init__(self, display, missing=(), renders=True, prepare=None, stdout_file=False, stdout_pipe=False,
                 pipe_size=None, pipe_nonblocking=False, leave_after=None, read_stdout=True, program=None,
                 scene=None, env=None, args=(), inherit_env=True, preexec=None, stdout_closed=False, mounts=()):
        """missing: model files to remove from the copy; renders: whether Renders/ exists;
        prepare(workdir): called on the copy before the program starts; stdout_file: standard output
        goes to a plain file (stdout.txt beside the copy) rather than to a pseudo terminal;
        stdout_pipe: it goes into a pipe instead, of pipe_size bytes if given (the kernel rounds up
        to a page), where with pipe_nonblocking a write that does not fit fails (EAGAIN) instead of
        waiting, and whose reader closes its end after leave_after lines if given, as `head` does;
        read_stdout: False leaves standard output unread until start_reading();
        program, scene: another program to run, another directory to copy (default: those CTest
        names); env: variables to set for the program, or to remove where the value is None;
        args: the program's arguments; inherit_env: whether the program starts from this process's
        environment, or else from DISPLAY and LP_NUM_THREADS alone; preexec(): called in the child
        just before the command is run (to set a limit or a signal's disposition); stdout_closed:
        the program starts with standard output closed, so there are no lines to read.

        mounts: the arguments of `mount` commands, such as ["-t", "tmpfs", "-o", "size=64k",
        "tmpfs", "Renders"] or ["-t", "tmpfs", "tmpfs", "/proc"]. When there are any, the program
        runs in a user and mount namespace of its own (NAMESPACE_COMMAND), as root there but with
        no more rights than this process outside it, and the mounts are made in it, in order, from
        the working copy, before it starts. Nothing outside sees them and they go when the program
        ends, so they take no root and none is left mounted. While the program runs, path() and
        renders() look through its eyes (/proc/<pid>/root). Where the system refuses such a
        namespace, the test is skipped, saying why, or fails when it runs as root."""
        launcher = []
        if mounts:
            need("mount")
            refusal = namespace_refusal()
            if refusal:
                if os.geteuid() == 0:
                    raise AssertionError("even root is refused a user and mount namespace: %s" % refusal)
                raise unittest.SkipTest("the program needs a user and mount namespace of its own for its "
                                        "mounts (%s), which this system refuses: %s"
                                        % (" ".join(NAMESPACE_COMMAND), refusal))
            # A shell makes the mounts (a failure shows in the output), then runs the program.
            script = "".join("mount %s 2>&1 || exit 125\n" % " ".join(shlex.quote(a) for a in m) for m in mounts)
            launcher = NAMESPACE_COMMAND + ["--", "sh", "-c", script + 'exec "$0" "$@"']
        self._namespaced = bool(mounts)
        self.display = display
        self.tempdir = tempfile.mkdtemp(prefix="pallwick-e2e-")
        self.workdir = os.path.join(self.tempdir, "scene")
        shutil.copytree(scene or scene_path(), self.workdir, ignore=shutil.ignore_patterns("*.tiff"))
        for name in missing:
            os.remove(os.path.join(self.workdir, name))
        renders_dir = os.path.join(self.workdir, "Renders")
        if not renders:
            shutil.rmtree(renders_dir, ignore_errors=True)
        else:
            os.makedirs(renders_dir, exist_ok=True)
        if prepare is not None:
            prepare(self.workdir)

        self.lines = []
        self.line_times = []  # when each line arrived, on the time.monotonic() clock
        self.stderr = b""
        self._cond = threading.Condition()
        self._eof = False
        self._leave_after = leave_after
        # The pointer starts at the centre, put there while no window can see the move.
        display.xdotool("mousemove", CENTRE_COLUMN, CENTRE_ROW)
        self.pointer = (CENTRE_COLUMN, CENTRE_ROW)

        program_env = display.env() if inherit_env else {"DISPLAY": display.name}
        program_env.setdefault("LP_NUM_THREADS", os.environ.get("LP_NUM_THREADS", "2"))
        # Mesa keeps compiled shaders in ~/.cache with a thread of its own, which may still be writing
        # them when the program ends: under load the process then outlives its _exit by seconds, and
        # every run would leave files in the user's home.
        program_env.setdefault("MESA_SHADER_CACHE_DISABLE", "true")
        for name, value in (env or {}).items():
            if value is None:
                program_env.pop(name, None)
            else:
                program_env[name] = value
        self._frames = self._count_frames(program_env)
        inner_preexec, ending = preexec, _ending_with_this_process()

        def preexec():
            ending()
            if inner_preexec is not None:
                inner_preexec()

        if stdout_closed:
            self._source, sink = os.pipe()  # only so that the ends can be closed as usual
            read_stdout, read_chunk = False, self._read_pipe_chunk
            with_descriptors = preexec

            def preexec():
                os.close(1)
                with_descriptors()
        elif stdout_file:
            stdout_path = os.path.join(self.tempdir, "stdout.txt")
            sink = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            self._source = os.open(stdout_path, os.O_RDONLY)
            read_chunk = self._read_file_chunk
        elif stdout_pipe:
            self._source, sink = os.pipe()
            if pipe_size is not None:
                fcntl.fcntl(sink, fcntl.F_SETPIPE_SZ, pipe_size)
            if pipe_nonblocking:
                fcntl.fcntl(sink, fcntl.F_SETFL, fcntl.fcntl(sink, fcntl.F_GETFL) | os.O_NONBLOCK)
            read_chunk = self._read_pipe_chunk
        else:
            self._source, sink = os.openpty()
            tty.setraw(sink)  # no newline translation
            read_chunk = self._read_terminal_chunk
        self.start_time = time.monotonic()
        try:
            # The program runs in the copy, so a relative path to it must not be taken from there.
            command = launcher + [os.path.abspath(program or program_path())] + list(args)
            self.process = subprocess.Popen(command, cwd=self.workdir, env=program_env, stdin=subprocess.DEVNULL,
                                            stdout=sink, stderr=subprocess.PIPE, preexec_fn=preexec)
        except BaseException:
            os.close(self._source)
            raise
        finally:
            os.close(sink)
        _open.add(self)
        self._out_thread = threading.Thread(target=self._read_stdout, args=(read_chunk,), daemon=True)
        self._err_thread = threading.Thread(target=self._read_stderr, daemon=True)
        if read_stdout:
            self._out_thread.start()
        self._err_thread.start()

    def _count_frames(self, env):
        """Sets env up to preload the frame counter (PALLWICK_FRAME_COUNTER) into the program, after
        whatever else it preloads; returns the map of the count, or None without the counter."""
        library = os.environ.get("PALLWICK_FRAME_COUNTER")
        if not library or not os.path.isfile(library):
            return None
        path = os.path.join(self.tempdir, "frames")
        with open(path, "w+b") as f:
            f.write(bytes(4))
            f.flush()
            count = mmap.mmap(f.fileno(), 4, access=mmap.ACCESS_READ)
        env["PALLWICK_FRAME_COUNT"] = path
        add_preload(env, library)
        return count

    def start_reading(self):
        """Starts reading standard output that was left unread (read_stdout=False)."""
        self._out_thread.start()

    # Output -----------------------------------------------------------------------------------

    def _read_terminal_chunk(self):
        """The next bytes from the pseudo terminal; empty once the program has closed its end."""
        try:
            return os.read(self._source, 65536)
        except OSError:  # EIO once the program has closed its end
            return b""

    def _read_file_chunk(self):
        """The next bytes the program wrote to its file; empty once it has ended and all is read."""
        while True:
            ended = self.process.poll() is not None
            chunk = os.read(self._source, 65536)
            if chunk or ended:
                return chunk
            time.sleep(0.02)

    def _read_pipe_chunk(self):
        """The next bytes from the pipe; empty once the program has closed its end."""
        return os.read(self._source, 65536)

    def _read_stdout(self, read_chunk):
        pending = b""
        while not self._left():
            chunk = read_chunk()
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            if complete:
                arrived = time.monotonic()
                with self._cond:
                    self.lines.extend(c.decode(errors="replace").rstrip("\r") for c in complete)
                    self.line_times.extend([arrived] * len(complete))
                    self._cond.notify_all()
        with self._cond:
            if self._left():
                # Whatever came after the last line it wanted is gone with the reader, as with `head`.
                del self.lines[self._leave_after:], self.line_times[self._leave_after:]
                pending = b""
            if pending:
                self.lines.append(pending.decode(errors="replace"))
                self.line_times.append(time.monotonic())
            self._eof = True
            self._cond.notify_all()
        os.close(self._source)

    def _left(self):
        """Whether the reader has had the lines it wanted and leaves."""
        with self._cond:
            return self._leave_after is not None and len(self.lines) >= self._leave_after

    def _read_stderr(self):
        self.stderr = self.process.stderr.read()

    def stdout_pending(self):
        """Bytes the program has written into its standard output pipe that are not read yet."""
        return struct.unpack("i", fcntl.ioctl(self._source, termios.FIONREAD, b"\0" * 4))[0]

    def stdout_room(self):
        """Bytes that its standard output pipe can still take."""
        return fcntl.fcntl(self._source, fcntl.F_GETPIPE_SZ) - self.stdout_pending()

    def blocked_writing_stdout(self):
        """Whether the program's main thread waits in a write to its standard output, as it does
        on a full pipe. /proc/<pid>/syscall names the call it waits in and its arguments."""
        machine = os.uname().machine
        if machine not in WRITE_SYSCALLS:
            raise unittest.SkipTest("the write system call's number on %s is not known here" % machine)
        try:
            with open("/proc/%d/syscall" % self.process.pid) as f:
                fields = f.read().split()
        except OSError:  # the program has ended
            return False
        return len(fields) > 1 and fields[0] == str(WRITE_SYSCALLS[machine]) and int(fields[1], 16) == 1

    def state(self):
        """What the program is doing, as /proc shows it: its state, the call it waits in, and its
        last line of output."""
        try:
            with open("/proc/%d/stat" % self.process.pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open("/proc/%d/wchan" % self.process.pid) as f:
                wchan = f.read().strip()
        except OSError:
            return "ended"
        lines = self.output()
        return "state %s, waiting in %s, last line %r" % (state, wchan if wchan not in ("", "0") else "-",
                                                         lines[-1] if lines else None)

    def peak_memory(self):
        """The most resident memory the program has held so far, in bytes (VmHWM)."""
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        raise AssertionError("no VmHWM in /proc/%d/status" % self.process.pid)

    def wait_for_renders(self, count, timeout=DEFAULT_TIMEOUT):
        """Waits until Renders holds count image files, each a complete TIFF; returns their paths."""
        def complete():
            paths = [self.path(os.path.join("Renders", name)) for name in self.renders()]
            return len(paths) == count and all(tiff_size(path) for path in paths) and paths

        return wait_until(complete, timeout, 0.05, "%d complete TIFF files in Renders" % count)

    def signal_pending(self, signal_number):
        """Whether a signal sent to the program has not been taken yet."""
        try:
            with open("/proc/%d/status" % self.process.pid) as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:  # the program has ended
            return False
        bit = 1 << (signal_number - 1)
        return any(int(status[field], 16) & bit for field in ("SigPnd", "ShdPnd"))

    def wait_for_line(self, pattern, timeout=DEFAULT_TIMEOUT, start=0):
        """Index of the first line from start on that equals pattern (a string) or matches it (a
        compiled regular expression); fails at the deadline or when the output ends first."""
        def matches(line):
            return line == pattern if isinstance(pattern, str) else pattern.search(line)

        deadline = time.monotonic() + timeout
        with self._cond:
            i = start
            while True:
                while i < len(self.lines):
                    if matches(self.lines[i]):
                        return i
                    i += 1
                left = deadline - time.monotonic()
                if self._eof or left <= 0:
                    shown = "\n".join(self.lines[-15:])
                    raise AssertionError("no line %r after line %d (%s); last lines:\n%s" % (
                        getattr(pattern, "pattern", pattern), start,
                        "output ended" if self._eof else "timed out", shown))
                self._cond.wait(left)

    def output(self):
        with self._cond:
            return list(self.lines)

    def wait_for_start(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the last model has been read: the window is created right after."""
        opening = self.wait_for_line("Opening " + model_files()[-1], timeout)
        self.wait_for_line("Configured Faces", timeout, opening)

    def wait_for_first_frame(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the window shows a drawn frame: before that it is as black as the empty screen.
        Every frame is drawn whole and then swapped in, so any lit pixel means a complete frame."""
        self.wait_for_frame(lambda image: image.getpixel((0, 0)) != (0, 0, 0),
                            (CENTRE_COLUMN, HEIGHT - 60, CENTRE_COLUMN + 1, HEIGHT - 59), timeout, "the first frame")

    # Input ------------------------------------------------------------------------------------

    def send(self, *args):
        """One xdotool run with any chain of commands. Moves sent this way are not tracked: after
        them use send() only, or move() to a place known to differ."""
        self.display.xdotool(*args)

    def move(self, x, y):
        """Moves the pointer; a move to where it already is sends no event, so that is refused."""
        if (x, y) == self.pointer:
            raise ValueError("pointer already at %r: no motion event would be sent" % ((x, y),))
        self.pointer = (x, y)
        self.send("mousemove", x, y)

    def point_at(self, x, y):
        """Moves the pointer there unless it is there already (the hand then is, too)."""
        if (x, y) != self.pointer:
            self.move(x, y)

    def moves(self, points, button=None):
        """A chain of moves in one xdotool run, with button (1, 2, 3) held down through it."""
        args = []
        if button is not None:
            args += ["mousedown", button]
        for x, y in points:
            if (x, y) == self.pointer:
                raise ValueError("pointer already at %r: no motion event would be sent" % ((x, y),))
            self.pointer = (x, y)
            args += ["mousemove", x, y]
        if button is not None:
            args += ["mouseup", button]
        self.send(*args)

    def click(self, button=1, at=None):
        args = []
        if at is not None:
            if at != self.pointer:
                self.pointer = at
                args += ["mousemove", at[0], at[1]]
        # mousedown and mouseup: xdotool's click command waits 100 ms after each click.
        self.send(*(args + ["mousedown", button, "mouseup", button]))

    def put_down_bomb(self, at):
        """Picks a bomb from the pile and puts it down where the pointer ends."""
        self.point_at(*area_pointer("bombPile"))
        self.send("mousedown", 3)
        self.moves([(at[0] - 5, at[1] - 5), at])
        self.send("mouseup", 3)

    def raise_hand_to_pole_top(self):
        """Drags up on the height pole: every event 100 rows above the press row steps 0.5 up while
        0.01 per row of look-ahead stays within 4, so the hand goes from 0.4 to POLE_TOP in six
        events, where twenty leave it."""
        press = area_pointer("heightPoleArea", 0.83, 0.83)
        self.move(*press)
        self.moves([(press[0] + i % 2, press[1] - 100) for i in range(1, 21)], button=3)

    def key(self, name):
        self.send("key", "--delay", "0", name)

    def resize(self, width, height):
        """Resizes the window, as a window manager would (there is none on the display)."""
        self.send("search", "--name", "^%s$" % TITLE, "windowsize", "%@", width, height)

    def window_property(self, name):
        """The value of a property of the window as xprop shows it (after "NAME(TYPE) = "), or None
        when the window does not have it."""
        need("xprop")
        out = subprocess.run(["xprop", "-name", TITLE, name], env=self.display.env(), capture_output=True,
                             text=True, check=True, timeout=60).stdout
        found = re.match(r"^%s\(\w+\) = (.*)$" % re.escape(name), out.strip())
        return found.group(1) if found else None

    # Screen -----------------------------------------------------------------------------------

    def grab(self, box=None):
        return self.display.grab(box)

    def wait_for_frame(self, predicate, box, timeout=DEFAULT_TIMEOUT, what="a frame"):
        """The first grab of box (left, top, right, bottom), the part of the screen that predicate
        looks at, for which predicate(image) is true; box None grabs the whole screen."""
        grabs = []

        def check():
            self.check_alive(what)
            grabs[:] = [self.grab(box)]
            return predicate(grabs[0])

        try:
            wait_until(check, timeout, FRAME_POLL, what)
        except AssertionError as error:
            raise AssertionError("%s; the program: %s; the last grab is saved in %s" % (
                error, self.state(), save_failure_image(grabs[0], what))) from None
        return grabs[0]

    def check_alive(self, what):
        """Fails at once, with the program's standard error, when the program has ended while a
        test waits for what it shows: nothing more would come."""
        if self.alive():
            return
        self._err_thread.join(timeout=10)
        raise AssertionError("the program ended with status %s while waiting for %s; standard error:\n%s"
                             % (self.process.returncode, what, self.stderr.decode(errors="replace")))

    def wait_for_changes(self, since, count, box, timeout=DEFAULT_TIMEOUT, what="changes"):
        """Waits until box has changed count times after the grab since: each grab compared with
        the one before, so that something keeps moving there over several frames."""
        last, changes = since.tobytes(), 0

        def changed():
            nonlocal last, changes
            self.check_alive(what)
            image = self.grab(box).tobytes()
            if image != last:
                last, changes = image, changes + 1
            return changes >= count

        try:
            wait_until(changed, timeout, FRAME_POLL, "%d %s" % (count, what))
        except AssertionError as error:
            raise AssertionError("%s: %d seen" % (error, changes)) from None

    def frames(self):
        """How many frames the program has drawn so far and the X server has taken (frame_counter.c)."""
        if self._frames is None:
            raise unittest.SkipTest("PALLWICK_FRAME_COUNTER does not name the frame counter library: %r"
                                    % os.environ.get("PALLWICK_FRAME_COUNTER"))
        return struct.unpack("=I", self._frames[:4])[0]

    def frame_after_input(self, box=None, timeout=DEFAULT_TIMEOUT, frames=2):
        """The screen (or box of it) in a frame that shows all the input sent so far, or more frames
        later. xdotool returns once the X server has taken its input; once the server has also handed
        the events to the program (display.sync), the frame being drawn may have been started
        before they came, but the next one is drawn after the program has handled them (see
        frame_counter.c)."""
        self.display.reader.sync()
        target = self.frames() + frames

        def drawn():
            self.check_alive("frame %d" % target)
            return self.frames() >= target

        wait_until(drawn, timeout, FRAME_POLL, "%d frames after the input" % frames)
        return self.grab(box)

    def wait_for_still_frame(self, frames, box=None, timeout=DEFAULT_TIMEOUT):
        """The screen (or box of it), in a frame that shows all the input sent so far, once it is the
        same as frames frames before: what moves from frame to frame (flying particles) has stopped.
        A count of frames, not a time, so that a busy machine, which draws fewer of them, cannot
        make a moving picture look still."""
        deadline = time.monotonic() + timeout
        before = self.frame_after_input(box, timeout)
        while True:
            now = self.frame_after_input(box, max(deadline - time.monotonic(), 0.0), frames)
            if now.tobytes() == before.tobytes():
                return now
            if time.monotonic() > deadline:
                raise AssertionError("the picture still changed within every %d frames after %.0f s; the last "
                                     "grab is saved in %s" % (frames, timeout, save_failure_image(now, "still")))
            before = now

    # End --------------------------------------------------------------------------------------

    def alive(self):
        return self.process.poll() is None

    def quit(self, timeout=DEFAULT_TIMEOUT, signal_number=None):
        """Ends the run with Escape, or with the given signal; returns the exit status."""
        if signal_number is None:
            self.key("Escape")
        else:
            self.process.send_signal(signal_number)
        return self.wait_for_exit(timeout, "Escape" if signal_number is None else signal_number.name)

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT, what="the end"):
        """Waits for the program to end after what; returns the exit status once its output is read."""
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within %d s of %s" % (timeout, what))
        self._join_readers()
        return status

    def _join_readers(self):
        if self._out_thread.ident is not None:  # started
            self._out_thread.join(timeout=10)
        self._err_thread.join(timeout=10)

    def close(self):
        """Kills a run that is still going (after a failure) and removes the working copy."""
        if self not in _open:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self._join_readers()
        if self._out_thread.ident is None:  # never read: the reader thread would have closed it
            os.close(self._source)
        self.process.stderr.close()
        if self._frames is not None:
            self._frames.close()
        if not os.environ.get("PALLWICK_E2E_KEEP"):
            shutil.rmtree(self.tempdir, ignore_errors=True)
        _open.discard(self)

    def renders(self):
        """The image files in Renders."""
        directory = self.path("Renders")
        if not os.path.isdir(directory):
            return []
        return sorted(name for name in os.listdir(directory) if name.endswith(".tiff"))

    def path(self, relative):
        """A path in the working copy; for a run with mounts, as the running program sees it."""
        path = os.path.join(self.workdir, relative)
        if self._namespaced and self.process.poll() is None:
            return "/proc/%d/root%s" % (self.process.pid, path)
        return path


class ProgramTestCase(unittest.TestCase):
    """One Xvfb server per test class; start() runs the program for one test and cleans up after it."""

    display = None

    @classmethod
    def setUpClass(cls):
        need("Xvfb", "xdotool")
        program_path()
        scene_path()
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        if cls.display is not None:
            cls.display.close()

    def start(self, **kwargs):
        program = Program(self.display, **kwargs)
        self.addCleanup(program.close)
        program.wait_for_start()
        program.wait_for_first_frame()
        return program

    def finish(self, program, explosions=0, signal_number=None):
        """Escape (or the signal) ends the run with status 0, the explosions freed and the farewell
        line last."""
        status = program.quit(signal_number=signal_number)
        self.assertEqual(status, 0, "exit status; stderr:\n%s" % program.stderr.decode(errors="replace"))
        lines = program.output()
        tail = lines[-(explosions + 1):]
        self.assertEqual(tail, ["Destroyed Explosion"] * explosions + [FAREWELL])
        self.assertEqual(lines.count(FAREWELL), 1)
        self.assertEqual(lines.count("Destroyed Explosion"), explosions)
        return lines

    def snapshot_file(self, program, start=0, timeout=DEFAULT_TIMEOUT, directory=None):
        """Waits for a snapshot name line from line start on and for its file to be complete;
        returns the line's index, the name and the file's path. The name is taken relative to
        directory, the program's working directory when it is not its copy of the scene."""
        at = program.wait_for_line(SNAPSHOT_LINE, timeout, start)
        name = program.output()[at]
        path = os.path.join(directory, name) if directory else program.path(name)
        wait_until(lambda: tiff_size(path), timeout, 0.05, "a complete TIFF file %s" % name)
        return at, name, path


# --- Libraries preloaded into the program, and system programs ---------------------------------

def preloading(env, variable):
    """env, variables for Program's env, with the library that the environment variable names (as
    CTest sets it) added to LD_PRELOAD; the test is skipped when the variable names no library."""
    path = os.environ.get(variable)
    if not path or not os.path.isfile(path):
        raise unittest.SkipTest("%s does not name the library to preload: %r" % (variable, path))
    env = dict(env)
    add_preload(env, path)
    return env


def add_preload(env, path):
    """Adds the library at path to env's LD_PRELOAD, after whatever env preloads already."""
    # The program runs in its copy of the scene, so a relative path must not be taken from there.
    env["LD_PRELOAD"] = " ".join(filter(None, [env.get("LD_PRELOAD"), os.path.abspath(path)]))


def system_tool(name):
    """The path of a system program (mkfs.vfat, losetup): on PATH, or else in /usr/sbin or /sbin, where
    Debian puts them, off the PATH of a normal user; skips the test that calls it when it is in none."""
    path = shutil.which(name) or shutil.which(name, path="/usr/sbin:/sbin")
    if path is None:
        raise unittest.SkipTest("%s is missing" % name)
    return path


def without_grace_alarm(env=None):
    """env (variables for Program's env) with the grace period after an ending signal never running
    out (tests/e2e/no_alarm.c makes alarm() do nothing): for a test that takes its time after the
    signal, or that checks an orderly quit, which a busy machine may slow down past those 3 s."""
    return preloading(env or {}, "PALLWICK_NO_ALARM")
