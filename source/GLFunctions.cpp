#include "GLFunctions.h"

#include <GL/glut.h>
#include <fcntl.h>   // fcntl, O_NONBLOCK
#include <unistd.h>  // alarm, write, _exit

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Explosions.h"
#include "FrameState.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "SnapshotFile.h"  // namingFile
#include "uObject.h"

// --- Ending: set by the signal handlers below ---
volatile std::sig_atomic_t quitRequested = 0;

// --- Window size: the size the window is made with, then what each reshape gives ---
int windowWidth = kStartWidth;
int windowHeight = kStartHeight;

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How long the orderly quit may take after an ending signal before the process ends without it.
constexpr unsigned kQuitGraceSeconds = 3;
// How long an ending waits at most for a file's naming to come out (see endNow).
constexpr unsigned kNamingGraceSeconds = 1;

void setProjection(int Width, int Height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<GLdouble>(Width) / static_cast<GLdouble>(Height), 0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

// --- The quit hold, as the signal handlers read it: only lock-free atomics and sig_atomic_t, whose
// reads are whole whatever a handler interrupted ---

static_assert(std::atomic<const char*>::is_always_lock_free, "the handlers read the notice without a lock");
// The line to write should the process end now, null for none. Its text is complete before it is
// published here and stays unchanged while it is (holdQuit, QuitHold).
std::atomic<const char*> quitNotice{nullptr};
volatile std::sig_atomic_t quitHeld = 0;     // 1 while frames may not quit (holdQuit)
volatile std::sig_atomic_t endDeferred = 0;  // 1 once an end waits for a file's naming to come out

// Writes text to standard output as far as the output takes it at once; where it would have to
// wait (a full pipe, a terminal paused with Ctrl+S), the rest is dropped. Async-signal-safe.
// A non-blocking write is the one that cannot wait: a poll for room before a blocking write would
// not do, since another writer on the same pipe or terminal may take the room in between.
// O_NONBLOCK belongs to the open file, which others may share (the terminal of the shell that
// started the program), so it is set for this one write only and put back before the process ends.
void writeWithoutWaiting(const char* text)
{
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags == -1)
        return;
    const bool blocking = (flags & O_NONBLOCK) == 0;
    if (blocking && fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == -1)
        return;
    const ssize_t written = write(STDOUT_FILENO, text, std::strlen(text));
    (void)written;  // nothing more can be done about a notice that cannot be written
    if (blocking)
        fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// Ends the process at once with status 0, skipping the exit handlers, which would wait on whatever
// holds the quit up; first writes the held quit's notice, if any. Async-signal-safe.
// While a file is being named (namingFile), whether it has its name is not known here, so neither
// is the notice that tells the truth: the end then waits until releaseQuit has put that notice in
// place and ends the process, which it does a moment later. Should the naming wait on something
// outside, the alarm set here interrupts it, so that it gives up.
void endNow()
{
    if (namingFile != 0) {
        endDeferred = 1;
        alarm(kNamingGraceSeconds);
        return;
    }
    if (const char* notice = quitNotice.load())
        writeWithoutWaiting(notice);
    _exit(0);
}

// The first ending signal asks the next frame to quit and gives the quit kQuitGraceSeconds; a
// second one ends the process at once. Only async-signal-safe calls: the signal may have come in
// the middle of anything, printing included.
void onEndingSignal(int)
{
    if (quitRequested != 0) {
        endNow();  // returns only to let a file's naming come out, within its own grace
        return;
    }
    quitRequested = 1;
    alarm(kQuitGraceSeconds);
}

// The quit did not finish in time: it waits on something outside (a pipe nobody reads, the X
// server, the disk).
void onQuitOverdue(int)
{
    endNow();
}

// Quits as Escape does when an ending signal has asked for it and no quit is held.
void quitIfAsked()
{
    if (quitRequested != 0 && quitHeld == 0)
        quitProgram();
}

// The normal frame's picture: camera, fog and light, workbench, shapes, the stroke, explosions,
// moved one step first when advance is true.
void drawScene(bool advance)
{
    setNormalFrameState(camX, camY, camZ);

    drawInterface();

    glPushMatrix();
    drawObjects();
    glDisable(GL_LIGHTING);  // the stroke shows its flat pen colour
    drawMovementPath();
    glEnable(GL_LIGHTING);
    glPopMatrix();

    if (advance)
        updateExplosions();

    glPushMatrix();
    drawExplosions();
    glPopMatrix();
}

}  // namespace

void InitGL(int Width, int Height)
{
    glClearColor(kSceneClearColour[0], kSceneClearColour[1], kSceneClearColour[2], kSceneClearColour[3]);
    glClearDepth(1.0);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    setProjection(Width, Height);
    glutSetCursor(GLUT_CURSOR_NONE);  // the hand model is the only cursor
}

void ReSizeGLScene(int Width, int Height)
{
    if (Height == 0)
        Height = 1;
    glViewport(0, 0, Width, Height);
    setProjection(Width, Height);
    windowWidth = Width;
    windowHeight = Height;
}

void DrawGLScene()
{
    quitIfAsked();
    drawScene(true);
    showFrame();
}

void drawSaveScene()
{
    quitIfAsked();
    drawSnapshotPicture();
    showFrame();
}

void drawSceneAgain()
{
    drawScene(false);
}

void drawSnapshotPicture()
{
    setSnapshotFrameState(camX, camY, camZ);

    glPushMatrix();
    drawObjects();
    glPopMatrix();

    glPushMatrix();
    drawExplosions();
    glPopMatrix();
}

void showFrame()
{
    glutSwapBuffers();
    glDisable(GL_LIGHTING);
}

void quitProgram()
{
    glutDestroyWindow(window);
    // exit runs the exit handlers, as Escape must; only the thread that runs the callbacks calls it.
    exit(0);  // NOLINT(concurrency-mt-unsafe)
}

void holdQuit(const char* notice)
{
    if (notice == nullptr) {
        releaseQuit(nullptr);
        return;
    }
    quitNotice = notice;
    quitHeld = 1;
}

void releaseQuit(const char* notice)
{
    quitNotice = notice;
    quitHeld = 0;
    namingFile = 0;
    if (endDeferred != 0)
        endNow();
}

QuitHold::QuitHold(std::string notice) : notice_(std::make_unique<const std::string>(std::move(notice)))
{
    holdQuit(notice_->c_str());
}

QuitHold::~QuitHold()
{
    releaseQuit(nullptr);
}

void QuitHold::release(std::string notice)
{
    auto next = std::make_unique<const std::string>(std::move(notice));
    releaseQuit(next->empty() ? nullptr : next->c_str());
    notice_ = std::move(next);
}

void catchEndingSignals()
{
    struct sigaction action = {};
    // No SA_RESTART: a write blocked on a full pipe then returns (EINTR) and the quit can go on.
    action.sa_flags = 0;
    // An ending signal waits while the handler of another runs, so that it counts as the second.
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_handler = onEndingSignal;
    for (int signal : kEndingSignals) {
        // One that whoever started the program ignores (nohup, a shell's background job) stays ignored.
        struct sigaction inherited = {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    action.sa_handler = onQuitOverdue;
    sigaction(SIGALRM, &action, nullptr);

    // Blocked signals stay blocked across exec: whoever started the program cannot keep these out.
    sigset_t handled = action.sa_mask;
    sigaddset(&handled, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}
