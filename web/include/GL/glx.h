// GLX as the program uses it, for the browser, which has no X server: the page's window has no
// X display or drawable, and a class hint given for them does nothing (Platform.cpp).
#ifndef GL_GLX_H
#define GL_GLX_H

#include <GL/gl.h>
#include <X11/Xlib.h>

typedef XID GLXDrawable;

#ifdef __cplusplus
extern "C" {
#endif

Display* glXGetCurrentDisplay(void);
GLXDrawable glXGetCurrentDrawable(void);

#ifdef __cplusplus
}
#endif

#endif
