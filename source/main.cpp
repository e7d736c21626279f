#include <GL/glut.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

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

// Standard output for a reader that may go away or stall: hands everything on to the stream
// buffer it wraps (C's stdio, with which std::cout is in step) and reports every write as done.
// stdio drops a line that the system refuses and tries the next; std::cout would instead set its
// badbit on the first refusal and silently lose every later line, also once they could be written
// again.
class DroppingBuffer : public std::streambuf {
public:
    explicit DroppingBuffer(std::streambuf* out) : out_(out) {}
    ~DroppingBuffer() override { std::cout.rdbuf(out_); }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            out_->sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        out_->sputn(s, n);
        return n;
    }
    int sync() override
    {
        out_->pubsync();
        return 0;
    }

private:
    std::streambuf* out_;
};

// Standard output goes out line by line even into a file or a pipe, so that every line printed
// is kept however the process ends. A reader that has gone costs the lines written after it
// (EPIPE) rather than the process (SIGPIPE), and a line that cannot be written costs only that
// line. Runs before any module's static objects print, and catches the ending signals from then
// on, so that one that comes while they wait to print also ends the program with status 0.
[[gnu::constructor(101)]] void prepareStandardOutput()
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN);
    static std::ios_base::Init streams;  // std::cout is made here, before the modules' own Init objects
    static DroppingBuffer dropping(std::cout.rdbuf());
    std::cout.rdbuf(&dropping);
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
