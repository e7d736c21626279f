#include <GL/glut.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "uObject.h"

// Last: Xlib defines macros (None, Bool, Status) that must not reach the headers above.
#include <GL/glx.h>  // the current display and window, for the window's class
#include <X11/Xutil.h>

int window = 0;
int toggledrawInterface = 1;

namespace {
constexpr unsigned char kEscape = 27;

// Standard output goes out line by line even into a file or a pipe, so that every line printed
// is kept however the process ends. Runs before any module's static objects print.
[[gnu::constructor(101)]] void lineBufferStandardOutput()
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
}

void requestQuit(int)
{
    quitRequested = 1;
}

// A logout, Ctrl+C or kill ends the program as Escape does, from the next frame, so that the exit
// handlers run and the status is 0.
void catchEndingSignals()
{
    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Names the window's class (WM_CLASS), which freeglut leaves unset, so that a desktop can tie the
// window to its menu entry (StartupWMClass) and show that entry's icon for it.
void nameWindowClass()
{
    char name[] = "pallwick";
    char windowClass[] = "Pallwick";
    XClassHint hint = {name, windowClass};
    XSetClassHint(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &hint);
}

// Keyboard callback: Escape quits, s takes a snapshot of the window as it is shown.
void keyPressed(unsigned char key, int x, int y)
{
    (void)x;
    (void)y;
    usleep(100);
    if (key == kEscape)
        quitProgram();
    if (key == 's')
        writeShot(0);
}

}  // namespace

int main(int argc, char** argv)
{
    catchEndingSignals();
    atexit(wipeSlate);
    atexit(objectCleanUp);
    atexit(explosionCleanUp);

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(windowWidth, windowHeight);  // the start size, until a reshape
    glutInitWindowPosition(0, 0);

    initInterface();

    window = glutCreateWindow("Wisp");
    nameWindowClass();

    void (*frame)() = toggledrawInterface != 0 ? DrawGLScene : drawSaveScene;
    glutDisplayFunc(frame);
    glutIdleFunc(frame);
    glutReshapeFunc(ReSizeGLScene);
    glutKeyboardFunc(keyPressed);
    glutPassiveMotionFunc(PassiveMotion);
    glutMotionFunc(ClickedMotion);
    glutMouseFunc(ButtonClick);

    InitGL(windowWidth, windowHeight);

    glutMainLoop();
    return 1;
}
