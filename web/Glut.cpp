// GLUT for the page: the canvas is the window, the page's events are its input, and the
// browser's display frames (requestAnimationFrame) are its main loop. The page side of each is in
// library.js, which calls the functions at the end of this file.
//
// A display frame shows one frame: the oldest of those swapped in during input callbacks (a hot
// area's outline, a bomb's flash, the snapshot frames) while any waits, else the one that the
// display or idle callback draws. So every frame the program swaps in is on the screen for one
// display frame, as on a desktop that waits for the display at each swap.
#include <GL/glut.h>
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <string>

#include "FixedFunction.h"

// The page side (library.js).
extern "C" {
// Gives the page the window's title, and fills size with the window's size in CSS pixels, then the
// canvas's in device pixels (as web::WindowSize orders them); false when the page has no canvas.
int webOpenWindow(const char* title, int* size);
// Starts the display frames and the input events, and keeps the program running after main.
void webStartLoop();
// Stops them: the program has closed its window.
void webCloseWindow();
// Tells the page that the browser cannot draw with WebGL.
void webNoWebGL();
// Tells the page that the program cannot go on, what happened and its details.
void webFailure(const char* what, const char* details);
void webSetCursor(int hidden);
// Counts a frame shown, one that waited since a swap in an input callback or not, and one drawn on
// the canvas anew or one that the canvas showed already.
void webFrameShown(int waited, int drawn);
}

namespace {

constexpr int kWindow = 1;  // the one window's identifier

// GLUT's state: the program's callbacks, and the window.
struct Glut {
    void (*display)() = nullptr;
    void (*idle)() = nullptr;
    void (*reshape)(int, int) = nullptr;
    void (*keyboard)(unsigned char, int, int) = nullptr;
    void (*motion)(int, int) = nullptr;
    void (*passiveMotion)(int, int) = nullptr;
    void (*mouse)(int, int, int, int) = nullptr;

    web::WindowSize size;         // the window's and the canvas's size now
    bool resizePending = false;   // the back buffer does not have the canvas's size
    bool reshapePending = false;  // the program has not been told the window's size
    int programsChecked = 0;      // 1: the shaders that every frame needs are known to be linked; 2: all
    bool redisplayPending = false;
    // Set while the display frame's own callback runs, until its first swap, which may be shown at once.
    bool mayShowNow = false;
};

Glut& glut()
{
    static Glut state;
    return state;
}

// Counts a frame shown, if it was, for the page.
void countShown(web::Shown shown, bool waited)
{
    if (shown != web::Shown::kNothing)
        webFrameShown(waited ? 1 : 0, shown == web::Shown::kNew ? 1 : 0);
}

// Tells the page that the browser has no WebGL, or that it rejected the shaders (their logs in
// failure); the program can go no further.
void contextFailed(const std::string& failure)
{
    if (failure.empty())
        webNoWebGL();
    else
        webFailure("The browser's WebGL rejected pallwick's shaders.", failure.c_str());
    emscripten_unwind_to_js_event_loop();
}

}  // namespace

extern "C" {

// --- Set-up ---

// Takes over the page's WebGL context: the browser links the shaders while the program goes on to
// read its models.
void glutInit(int*, char**)
{
    if (!web::openContext())
        contextFailed("");
}

void glutInitDisplayMode(unsigned int) {}  // the back buffer is always RGBA with depth

void glutInitWindowSize(int, int) {}  // the page sizes the canvas to fit the browser's window

void glutInitWindowPosition(int, int) {}  // the page places the canvas

int glutCreateWindow(const char* title)
{
    Glut& g = glut();
    int given[4];  // width, height, pixelWidth, pixelHeight
    if (webOpenWindow(title, given) == 0)
        contextFailed("");
    g.size = {given[0], given[1], given[2], given[3]};
    web::openWindow(g.size);
    g.reshapePending = true;
    g.redisplayPending = true;
    return kWindow;
}

void glutDestroyWindow(int)
{
    glut().display = glut().idle = nullptr;
    webCloseWindow();
}

void glutSetCursor(int cursor)
{
    webSetCursor(cursor == GLUT_CURSOR_NONE ? 1 : 0);
}

// --- Callbacks ---

void glutDisplayFunc(void (*callback)())
{
    glut().display = callback;
}

void glutIdleFunc(void (*callback)())
{
    glut().idle = callback;
}

void glutReshapeFunc(void (*callback)(int, int))
{
    glut().reshape = callback;
}

void glutKeyboardFunc(void (*callback)(unsigned char, int, int))
{
    glut().keyboard = callback;
}

void glutMotionFunc(void (*callback)(int, int))
{
    glut().motion = callback;
}

void glutPassiveMotionFunc(void (*callback)(int, int))
{
    glut().passiveMotion = callback;
}

void glutMouseFunc(void (*callback)(int, int, int, int))
{
    glut().mouse = callback;
}

void glutMainLoop()
{
    webStartLoop();
    emscripten_unwind_to_js_event_loop();
}

// --- Drawing ---

void glutSwapBuffers()
{
    Glut& g = glut();
    countShown(web::swapBuffers(g.mayShowNow), false);
    g.mayShowNow = false;
}

void glutSolidSphere(GLdouble radius, GLint slices, GLint stacks)
{
    web::solidSphere(static_cast<float>(radius), slices, stacks);
}

// --- Called by the page ---

// One display frame.
EMSCRIPTEN_KEEPALIVE void webDisplayFrame()
{
    const web::Shown waiting = web::showWaitingFrame();
    if (waiting != web::Shown::kNothing) {
        countShown(waiting, true);
        return;
    }
    Glut& g = glut();
    // The lines' shaders are asked for at the display frame after the first, which so need not
    // wait for them (the browser is still linking them).
    if (g.programsChecked < 2) {
        const std::string failure = web::programFailures(g.programsChecked == 1);
        ++g.programsChecked;
        if (!failure.empty())
            contextFailed(failure);
    }
    if (g.resizePending) {
        g.resizePending = false;
        web::resizeBackBuffer(g.size);
    }
    if (g.reshapePending) {
        g.reshapePending = false;
        if (g.reshape != nullptr)
            g.reshape(g.size.width, g.size.height);
        else
            glViewport(0, 0, g.size.width, g.size.height);
        g.redisplayPending = true;
    }
    g.mayShowNow = true;
    if (g.redisplayPending && g.display != nullptr) {
        g.redisplayPending = false;
        g.display();
    } else if (g.idle != nullptr) {
        g.idle();
    }
    g.mayShowNow = false;
}

// The window is now width by height CSS pixels, and the canvas pixelWidth by pixelHeight device
// pixels; the next display frame reshapes.
EMSCRIPTEN_KEEPALIVE void webReshape(int width, int height, int pixelWidth, int pixelHeight)
{
    Glut& g = glut();
    if (width == g.size.width && height == g.size.height && pixelWidth == g.size.pixelWidth &&
        pixelHeight == g.size.pixelHeight)
        return;
    g.size = {width, height, pixelWidth, pixelHeight};
    g.resizePending = true;
    g.reshapePending = true;
}

// The browser has given back the WebGL context that it had lost: everything in it is made again
// and the next display frame draws the whole picture.
EMSCRIPTEN_KEEPALIVE void webContextRestored()
{
    Glut& g = glut();
    web::restoreContext(g.size);
    g.resizePending = false;
    g.reshapePending = true;
    g.programsChecked = 0;
}

// A button (0 left, 1 middle, 2 right, 3 and 4 the wheel up and down) went down or up.
EMSCRIPTEN_KEEPALIVE void webMouse(int button, int down, int x, int y)
{
    if (glut().mouse != nullptr)
        glut().mouse(button, down != 0 ? GLUT_DOWN : GLUT_UP, x, y);
}

// The pointer moved, with a button held (which the page follows outside the canvas, as a window
// system does) or without.
EMSCRIPTEN_KEEPALIVE void webMotion(int x, int y, int held)
{
    void (*callback)(int, int) = held != 0 ? glut().motion : glut().passiveMotion;
    if (callback != nullptr)
        callback(x, y);
}

EMSCRIPTEN_KEEPALIVE void webKey(int key, int x, int y)
{
    if (glut().keyboard != nullptr)
        glut().keyboard(static_cast<unsigned char>(key), x, y);
}

}  // extern "C"
