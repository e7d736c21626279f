// The browser's OpenGL: the fixed-function GL 1.x subset that the program draws with, in immediate
// mode over WebGL 1, and the window's frame buffers, as GLUT and the snapshot's capture ask for
// them. The GL entry points themselves (glBegin, glLightfv, ...) are defined with their usual names
// in Gl.cpp; Backend.h shows how the layer is made.
#ifndef FIXEDFUNCTION_H
#define FIXEDFUNCTION_H

#include <string>
#include <vector>

namespace web {

// The window's size in its own pixels, which are the page's CSS pixels: the program's viewport,
// its pointer positions and its line widths are in these. The canvas has pixelWidth by pixelHeight
// device pixels, as many more as the device pixel ratio says (2 on most phones), and the back
// buffer is that size: the picture is drawn as at the window's size, only sharper.
struct WindowSize {
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// What a swap or a display frame did with the canvas.
enum class Shown {
    kNothing,  // the frame waits to be shown (or no frame waited)
    kSame,     // shown; the canvas showed that picture already
    kNew,      // shown, and drawn on the canvas
};

// Takes over the WebGL context that the page made on its canvas, and starts linking the shaders
// that every frame needs, which the browser does while the program reads its models; false when
// the page has none (the browser has no WebGL).
bool openContext();

// The window is open, at size: the back buffer is made at that size, and the viewport set to it.
void openWindow(const WindowSize& size);

// The browser has restored a lost WebGL context: its programs, buffers and textures are made again
// and the frame buffers are empty, so that the next record is carried out whatever it is.
void restoreContext(const WindowSize& size);

// Waits for the shaders that every frame needs to be linked, and with all for every one, if they
// are not yet; the driver's logs of those that it rejected, or "" when it took them. Until they are
// linked nothing is drawn with them.
std::string programFailures(bool all);

// The canvas has changed size, or its device pixel ratio has: a new back buffer of the new size,
// whose content is undefined (until the next frame) as a resized window's is. Frames waiting to be
// shown are dropped.
void resizeBackBuffer(const WindowSize& size);

// The buffer swap. Every frame is drawn into the back buffer, which keeps its content after a
// swap, as the desktop's software renderer does. The browser shows a canvas only between two
// tasks, so a swap shows the back buffer at once only when showNow is set and no earlier frame
// waits; otherwise a copy waits to be shown by showWaitingFrame, one per display frame.
// NOTE: a frame that cannot wait (too many wait already) takes the place of the newest one.
Shown swapBuffers(bool showNow);

// Shows the oldest frame waiting to be shown; kNothing when none waits.
Shown showWaitingFrame();

// The viewport's part of the back buffer as 8-bit RGB, top row first, which is what a capture of
// the screen gives on the desktop; in device pixels, so width and height are those of the viewport
// times the device pixel ratio.
void readBackBuffer(std::vector<unsigned char>& rgb, int& width, int& height);

// glutSolidSphere: a sphere of radius about the origin, with slices around the Z axis and stacks
// along it, as freeglut builds it, drawn as a vertex-array draw is: the current normal does not
// change.
void solidSphere(float radius, int slices, int stacks);

}  // namespace web

#endif
