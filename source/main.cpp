#include <GL/glut.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "Explosions.h"
#include "GLFunctions.h"
#include "Globals.h"
#include "Input.h"
#include "Interface.h"
#include "StandardOutput.h"
#include "uObject.h"

// Last: Xlib defines macros (None, Bool, Status) that must not reach the headers above.
#include <GL/glx.h>  // the current display and window, for the window's class
#include <X11/Xutil.h>

int window = 0;
int toggledrawInterface = 1;

namespace {
constexpr unsigned char kEscape = 27;

// Runs before any library's initialiser, so before anything can open a file: a descriptor 0, 1 or
// 2 that was closed at start gets /dev/null before a library's file could take it.
void prepareStandardDescriptors(int, char**, char**)
{
    openClosedStandardDescriptors();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*standardDescriptorsFirst)(int, char**,
                                                                               char**) = prepareStandardDescriptors;

// Runs before any module's static objects print, and catches the ending signals from then on, so
// that one that comes while they wait to print also ends the program with status 0.
[[gnu::constructor(101)]] void prepareOutputAndSignals()
{
    prepareStandardOutput();
    catchEndingSignals();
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

// Registers one of the exit handlers, which run in the reverse order of their registration. atexit
// fails only when memory runs out before the program has started: it then goes on without that
// handler (no farewell line, or a stroke left to the system to free), and says so, as it goes on
// after its other failures.
void registerExitHandler(void (*handler)(), const char* name)
{
    if (atexit(handler) != 0)
        std::cout << "Could not register the exit handler " << name << std::endl;
}

// Keyboard callback: Escape quits, s takes a snapshot of the window as it is shown.
void keyPressed(unsigned char key, int x, int y)
{
    (void)x;
    (void)y;
    // The one pause the program makes, 100 microseconds before each key, as it always has: too
    // short to notice (a held key repeats some 30 times a second), and nothing waits on it.
    usleep(100);
    if (key == kEscape)
        quitProgram();
    if (key == 's')
        writeShot(0);
}

}  // namespace

int main(int argc, char** argv)
{
    registerExitHandler(wipeSlate, "wipeSlate");
    registerExitHandler(objectCleanUp, "objectCleanUp");
    registerExitHandler(explosionCleanUp, "explosionCleanUp");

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

    // freeglut's loop never returns: the program ends inside it, by exit (Escape, the window
    // closed, an ending signal). A GLUT whose loop could end would come back here, to a program
    // that did not end as it should: hence 1.
    glutMainLoop();
    return 1;
}
