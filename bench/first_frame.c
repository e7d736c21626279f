// Preloaded by startup_bench into the program it times. It notes the monotonic clock where the
// start-up passes from one library call to the next, and at the first glutSwapBuffers, once the X
// server has the frame, writes the moments (struct StartupMoments, in nanoseconds) to the
// descriptor named by FIRST_FRAME_FD and ends the process there and then.
//
// With FIRST_FRAME_PIXELS set, it first writes the frame about to be shown to that file: width and
// height (two ints), then the rows of RGBA bytes from the bottom, as glReadPixels gives them.
#define _GNU_SOURCE  // RTLD_NEXT
#include "first_frame.h"

#include <GL/glx.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static struct StartupMoments moments;

static int64_t now(void)
{
    struct timespec clock;
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return (int64_t)clock.tv_sec * 1000000000 + clock.tv_nsec;
}

// The same function of the library that the program links, found past this one.
static void* next(const char* name)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (function == NULL) {
        fprintf(stderr, "first_frame: no %s to wrap\n", name);
        _exit(3);
    }
    return function;
}

// Called by the C start-up code once every library is loaded and initialised, before the
// program's own static initialisation and main.
int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end)
{
    moments.libcStart = now();
    typedef int (*Start)(int (*)(int, char**, char**), int, char**, void (*)(void), void (*)(void), void (*)(void),
                         void*);
    return ((Start)next("__libc_start_main"))(main, argc, argv, init, fini, rtld_fini, stack_end);
}

void glutInit(int* argc, char** argv)
{
    moments.glutInitStart = now();
    ((void (*)(int*, char**))next("glutInit"))(argc, argv);
    moments.glutInitEnd = now();
}

void ilInit(void)
{
    moments.devilInitStart = now();
    ((void (*)(void))next("ilInit"))();
}

int ilutInit(void)
{
    const int result = ((int (*)(void))next("ilutInit"))();
    moments.devilInitEnd = now();
    return result;
}

int glutCreateWindow(const char* title)
{
    moments.windowStart = now();
    const int window = ((int (*)(const char*))next("glutCreateWindow"))(title);
    moments.windowEnd = now();
    return window;
}

// Writes the frame in the back buffer to path; ends the process when it cannot.
static void writeFrame(const char* path)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int size[2] = {viewport[2], viewport[3]};
    const size_t bytes = (size_t)size[0] * (size_t)size[1] * 4;
    unsigned char* pixels = malloc(bytes);
    FILE* file = fopen(path, "wb");
    if (pixels == NULL || file == NULL) {
        perror(path);
        _exit(4);
    }
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], size[0], size[1], GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (fwrite(size, sizeof size, 1, file) != 1 || fwrite(pixels, bytes, 1, file) != 1 || fclose(file) != 0) {
        perror(path);
        _exit(4);
    }
    free(pixels);
}

void glutSwapBuffers(void)
{
    const char* pixels = getenv("FIRST_FRAME_PIXELS");
    if (pixels != NULL)
        writeFrame(pixels);
    moments.swapStart = now();
    ((void (*)(void))next("glutSwapBuffers"))();
    // The swap only queues the frame: a round trip makes sure the server has drawn it.
    Display* display = glXGetCurrentDisplay();
    if (display != NULL)
        XSync(display, False);
    moments.shown = now();
    const char* descriptor = getenv("FIRST_FRAME_FD");
    if (descriptor != NULL && write(atoi(descriptor), &moments, sizeof moments) != sizeof moments)
        _exit(2);
    _exit(0);
}
