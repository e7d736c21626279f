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

#include <cmath>
#include <string>
#include <vector>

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

// --- Callbacks ---
void (*display)() = nullptr;
void (*idle)() = nullptr;
void (*reshape)(int, int) = nullptr;
void (*keyboard)(unsigned char, int, int) = nullptr;
void (*motion)(int, int) = nullptr;
void (*passiveMotion)(int, int) = nullptr;
void (*mouse)(int, int, int, int) = nullptr;

// --- Window ---
web::WindowSize windowSize;    // the window's and the canvas's size now
bool resizePending = false;    // the back buffer does not have the canvas's size
bool reshapePending = false;   // the program has not been told the window's size
bool programsChecked = false;  // the shaders are known to be linked
bool redisplayPending = false;
// Set while the display frame's own callback runs, until its first swap, which may be shown at once.
bool mayShowNow = false;

// Counts a frame shown, if it was, for the page.
void countShown(web::Shown shown, bool waited)
{
    if (shown != web::Shown::kNothing)
        webFrameShown(waited ? 1 : 0, shown == web::Shown::kNew ? 1 : 0);
}

// Tells the page that the context could not be made, or that the shaders were rejected (their
// logs in failure); the program can go no further.
void contextFailed(const std::string& failure)
{
    if (failure.empty())
        webNoWebGL();
    else
        webFailure("The browser's WebGL rejected pallwick's shaders.", failure.c_str());
    emscripten_unwind_to_js_event_loop();
}

// The sphere as freeglut builds it: a vertex at each pole (on Z), stacks - 1 rings of slices
// vertices between them, the normals pointing out; the rings run the other way round the pole.
struct Sphere {
    std::vector<float> positions, normals;
    std::vector<unsigned short> strips;  // stacks triangle strips of (slices + 1) * 2 indices
};

// Sines and cosines of n steps round a full circle (or, for half, half of it), with the first
// repeated at the end (or sin pi, cos pi); a negative n goes the other way.
void circle(int n, bool half, std::vector<float>& sines, std::vector<float>& cosines)
{
    const int size = std::abs(n);
    const float angle = (half ? 1 : 2) * static_cast<float>(M_PI) / static_cast<float>(n);
    sines.assign(static_cast<size_t>(size) + 1, 0);
    cosines.assign(static_cast<size_t>(size) + 1, 1);
    for (int i = 1; i < size; ++i) {
        sines[static_cast<size_t>(i)] =
            static_cast<float>(std::sin(static_cast<double>(angle * static_cast<float>(i))));
        cosines[static_cast<size_t>(i)] =
            static_cast<float>(std::cos(static_cast<double>(angle * static_cast<float>(i))));
    }
    sines[static_cast<size_t>(size)] = half ? 0.0f : sines[0];
    cosines[static_cast<size_t>(size)] = half ? -1.0f : cosines[0];
}

Sphere makeSphere(float radius, int slices, int stacks)
{
    Sphere s;
    std::vector<float> sin1, cos1, sin2, cos2;
    circle(-slices, false, sin1, cos1);
    circle(stacks, true, sin2, cos2);
    auto add = [&s, radius](float x, float y, float z) {
        s.positions.insert(s.positions.end(), {x * radius, y * radius, z * radius});
        s.normals.insert(s.normals.end(), {x, y, z});
    };
    add(0, 0, 1);
    for (size_t i = 1; i < static_cast<size_t>(stacks); ++i)
        for (size_t j = 0; j < static_cast<size_t>(slices); ++j)
            add(cos1[j] * sin2[i], sin1[j] * sin2[i], cos2[i]);
    add(0, 0, -1);

    // The index of vertex j of a ring, where ring 0 is the top pole and ring stacks the bottom one.
    auto at = [slices, stacks](int ring, int j) {
        if (ring == 0)
            return 0;
        if (ring == stacks)
            return 1 + (stacks - 1) * slices;
        return 1 + (ring - 1) * slices + j;
    };
    // Strip i runs between ring i and the ring below it: a vertex of each for every slice, then the
    // first two again.
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j <= slices; ++j)
            s.strips.insert(s.strips.end(), {static_cast<unsigned short>(at(i + 1, j % slices)),
                                             static_cast<unsigned short>(at(i, j % slices))});
    return s;
}

}  // namespace

extern "C" {

// --- Set-up ---

void glutInit(int*, char**) {}

void glutInitDisplayMode(unsigned int) {}  // the back buffer is always RGBA with depth

void glutInitWindowSize(int, int) {}  // the page sizes the canvas to fit the browser's window

void glutInitWindowPosition(int, int) {}  // the page places the canvas

int glutCreateWindow(const char* title)
{
    int given[4];  // width, height, pixelWidth, pixelHeight
    if (webOpenWindow(title, given) == 0)
        contextFailed("");
    windowSize = {given[0], given[1], given[2], given[3]};
    if (!web::openContext(windowSize))
        contextFailed("");
    reshapePending = true;
    redisplayPending = true;
    return kWindow;
}

void glutDestroyWindow(int)
{
    display = idle = nullptr;
    webCloseWindow();
}

void glutSetCursor(int cursor)
{
    webSetCursor(cursor == GLUT_CURSOR_NONE ? 1 : 0);
}

// --- Callbacks ---

void glutDisplayFunc(void (*callback)())
{
    display = callback;
}

void glutIdleFunc(void (*callback)())
{
    idle = callback;
}

void glutReshapeFunc(void (*callback)(int, int))
{
    reshape = callback;
}

void glutKeyboardFunc(void (*callback)(unsigned char, int, int))
{
    keyboard = callback;
}

void glutMotionFunc(void (*callback)(int, int))
{
    motion = callback;
}

void glutPassiveMotionFunc(void (*callback)(int, int))
{
    passiveMotion = callback;
}

void glutMouseFunc(void (*callback)(int, int, int, int))
{
    mouse = callback;
}

void glutPostRedisplay()
{
    redisplayPending = true;
}

void glutMainLoop()
{
    webStartLoop();
    emscripten_unwind_to_js_event_loop();
}

// --- Drawing ---

void glutSwapBuffers()
{
    countShown(web::swapBuffers(mayShowNow), false);
    mayShowNow = false;
}

void glutSolidSphere(GLdouble radius, GLint slices, GLint stacks)
{
    if (slices == 0 || stacks < 2)
        return;
    const Sphere sphere = makeSphere(static_cast<float>(radius), slices, stacks);
    web::drawTriangleStrips(sphere.positions.data(), sphere.normals.data(), sphere.strips.data(), stacks,
                            (slices + 1) * 2);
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
    if (!programsChecked) {
        programsChecked = true;
        const std::string failure = web::programFailures();
        if (!failure.empty())
            contextFailed(failure);
    }
    if (resizePending) {
        resizePending = false;
        web::resizeBackBuffer(windowSize);
    }
    if (reshapePending) {
        reshapePending = false;
        if (reshape != nullptr)
            reshape(windowSize.width, windowSize.height);
        else
            glViewport(0, 0, windowSize.width, windowSize.height);
        redisplayPending = true;
    }
    mayShowNow = true;
    if (redisplayPending && display != nullptr) {
        redisplayPending = false;
        display();
    } else if (idle != nullptr) {
        idle();
    }
    mayShowNow = false;
}

// The window is now width by height CSS pixels, and the canvas pixelWidth by pixelHeight device
// pixels; the next display frame reshapes.
EMSCRIPTEN_KEEPALIVE void webReshape(int width, int height, int pixelWidth, int pixelHeight)
{
    if (width == windowSize.width && height == windowSize.height && pixelWidth == windowSize.pixelWidth &&
        pixelHeight == windowSize.pixelHeight)
        return;
    windowSize = {width, height, pixelWidth, pixelHeight};
    resizePending = true;
    reshapePending = true;
}

// The browser has given back the WebGL context that it had lost: everything in it is made again
// and the next display frame draws the whole picture.
EMSCRIPTEN_KEEPALIVE void webContextRestored()
{
    web::restoreContext(windowSize);
    resizePending = false;
    reshapePending = true;
    programsChecked = false;
}

// A button (0 left, 1 middle, 2 right, 3 and 4 the wheel up and down) went down or up.
EMSCRIPTEN_KEEPALIVE void webMouse(int button, int down, int x, int y)
{
    if (mouse != nullptr)
        mouse(button, down != 0 ? GLUT_DOWN : GLUT_UP, x, y);
}

// The pointer moved, with a button held (which the page follows outside the canvas, as a window
// system does) or without.
EMSCRIPTEN_KEEPALIVE void webMotion(int x, int y, int held)
{
    void (*callback)(int, int) = held != 0 ? motion : passiveMotion;
    if (callback != nullptr)
        callback(x, y);
}

EMSCRIPTEN_KEEPALIVE void webKey(int key, int x, int y)
{
    if (keyboard != nullptr)
        keyboard(static_cast<unsigned char>(key), x, y);
}

}  // extern "C"
