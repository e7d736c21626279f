// Preloaded into the program (LD_PRELOAD) by the end-to-end test of snapshots on a GL driver that
// does not keep the back buffer after a swap. GLX leaves its content undefined then, and drivers
// that flip or cycle buffers give whatever an older frame left there; this library makes that
// visible: after every glXSwapBuffers it fills the back buffer with magenta. The first time, it
// says so on standard error, so that a test can see that it was in effect.
#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    static void (*swap)(Display*, GLXDrawable) = NULL;
    static int said = 0;
    if (swap == NULL) {
        swap = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
        if (swap == NULL) {
            fprintf(stderr, "swap_wipe: no glXSwapBuffers to call: %s\n", dlerror());
            abort();
        }
    }
    swap(display, drawable);

    // Whatever the program set for the colour buffer and the scissor is put back afterwards.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawBuffer(GL_BACK);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    if (!said) {
        said = 1;
        fputs("swap_wipe: the back buffer is filled with magenta after every swap\n", stderr);
    }
}
