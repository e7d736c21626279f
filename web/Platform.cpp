// What the program takes from the desktop's C library and window system that the browser build
// must give it otherwise: rand as glibc makes it, and the X display and window, which the page
// does not have.
#include <GL/glx.h>
#include <X11/Xutil.h>

#include "Random.h"

namespace {

GlibcRandom& generator()
{
    static GlibcRandom random;
    return random;
}

}  // namespace

extern "C" {

void srand(unsigned seed)
{
    generator().reseed(seed);
}

int rand()
{
    return generator().next();
}

Display* glXGetCurrentDisplay()
{
    return nullptr;
}

GLXDrawable glXGetCurrentDrawable()
{
    return 0;
}

// The page's window belongs to the browser, which names it.
int XSetClassHint(Display*, Window, XClassHint*)
{
    return 1;
}

}  // extern "C"
