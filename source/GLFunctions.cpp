#include "GLFunctions.h"

#include <GL/glut.h>
#include <unistd.h>  // alarm, write, _exit

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "Explosions.h"
#include "FrameState.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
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

void setProjection(int Width, int Height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<GLdouble>(Width) / static_cast<GLdouble>(Height), 0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

// While a frame may not quit (see holdQuit): the line to write should the process end meanwhile.
const char* volatile heldQuitNotice = nullptr;

// Ends the process at once with status 0, skipping the exit handlers, which would wait on whatever
// holds the quit up; first writes the held quit's notice, if any. Async-signal-safe.
void endNow()
{
    const char* notice = heldQuitNotice;
    if (notice != nullptr) {
        ssize_t written = write(STDOUT_FILENO, notice, std::strlen(notice));
        (void)written;  // nothing more can be done about a notice that cannot be written
    }
    _exit(0);
}

// The first ending signal asks the next frame to quit and gives the quit kQuitGraceSeconds; a
// second one ends the process at once. Only async-signal-safe calls: the signal may have come in
// the middle of anything, printing included.
void onEndingSignal(int)
{
    if (quitRequested != 0)
        endNow();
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
    if (quitRequested != 0 && heldQuitNotice == nullptr)
        quitProgram();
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

    setNormalFrameState(camX, camY, camZ);

    drawInterface();

    glPushMatrix();
    drawObjects();
    glDisable(GL_LIGHTING);  // the stroke shows its flat pen colour
    drawMovementPath();
    glEnable(GL_LIGHTING);
    glPopMatrix();

    updateExplosions();

    glPushMatrix();
    drawExplosions();
    glPopMatrix();

    glutSwapBuffers();
    glDisable(GL_LIGHTING);
}

void drawSaveScene()
{
    quitIfAsked();

    setSnapshotFrameState(camX, camY, camZ);

    glPushMatrix();
    drawObjects();
    glPopMatrix();

    glPushMatrix();
    drawExplosions();
    glPopMatrix();

    glutSwapBuffers();
    glDisable(GL_LIGHTING);
}

void quitProgram()
{
    glutDestroyWindow(window);
    exit(0);
}

void holdQuit(const char* notice)
{
    heldQuitNotice = notice;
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
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}
