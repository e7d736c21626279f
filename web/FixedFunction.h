// The browser's OpenGL: the fixed-function GL 1.x subset that the program draws with, in immediate
// mode over WebGL 1, and the window's frame buffers. The GL entry points themselves (glBegin,
// glLightfv, ...) are defined with their usual names in FixedFunction.cpp; this header holds what
// the rest of the web layer asks of it.
#ifndef FIXEDFUNCTION_H
#define FIXEDFUNCTION_H

#include <vector>

namespace web {

// Makes the GL context on the page's canvas, whose size the page has set to width by height
// pixels, with a back buffer of that size. False when the browser has no WebGL.
bool openContext(int width, int height);

// The canvas has changed size: a new back buffer of the new size, whose content is undefined
// (until the next frame) as a resized window's is. Frames waiting to be shown are dropped.
void resizeBackBuffer(int width, int height);

// The buffer swap. Every frame is drawn into the back buffer, which keeps its content after a
// swap, as the desktop's software renderer does. The browser shows a canvas only between two
// tasks, so a swap shows the back buffer at once only when showNow is set and no earlier frame
// waits; otherwise a copy waits to be shown by showWaitingFrame, one per display frame.
// Returns whether it showed the frame. NOTE: a frame that cannot wait (too many wait already)
// takes the place of the newest one.
bool swapBuffers(bool showNow);

// Shows the oldest frame waiting to be shown; false when none waits.
bool showWaitingFrame();

// The viewport's part of the back buffer as 8-bit RGB, top row first, which is what a capture of
// the screen gives on the desktop.
void readBackBuffer(std::vector<unsigned char>& rgb, int& width, int& height);

// Draws vertex arrays as triangle strips of perStrip indices each, with their own normals and
// the current colour, as a vertex-array draw does: the current normal does not change.
void drawTriangleStrips(const float* positions, const float* normals, const unsigned short* indices, int strips,
                        int perStrip);

}  // namespace web

#endif
