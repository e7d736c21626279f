// Preloaded into the program (LD_PRELOAD) by the end-to-end tests (harness.py), so that a test can
// wait for a frame drawn after its input instead of for a screen that stays the same for a while.
// GLUT runs the program's idle function, which draws a frame and swaps it in, once per pass of its
// main loop, after it has handled the events that came in: this library counts those frames. The
// count goes up once the function has returned and the X server has taken the frame (XSync), so
// that a test that reads count N after its input reached the program sees the input on the screen
// by count N + 2 at the latest (frame N + 1 may have been started before the input came).
//
// The count is a 32-bit number at the start of the file that PALLWICK_FRAME_COUNT names, which the
// test makes; without PALLWICK_FRAME_COUNT nothing is counted.
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void (*Callback)(void);

static Callback programIdle;
static uint32_t* frames;

// The count, mapped from its file on first use (the program has set up its standard descriptors
// by then); null when nothing is to be counted. A file that cannot be mapped ends the program, so
// that the test sees why at once.
static uint32_t* counter(void)
{
    const char* path = getenv("PALLWICK_FRAME_COUNT");
    if (frames != NULL || path == NULL)
        return frames;
    const int file = open(path, O_RDWR | O_CLOEXEC);
    void* mapped = file < 0 ? MAP_FAILED : mmap(NULL, sizeof *frames, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED) {
        perror("frame_counter: PALLWICK_FRAME_COUNT");
        abort();
    }
    close(file);
    frames = mapped;
    return frames;
}

static void countedIdle(void)
{
    programIdle();
    Display* display = glXGetCurrentDisplay();
    if (display != NULL)
        XSync(display, False);
    __atomic_add_fetch(frames, 1, __ATOMIC_RELEASE);
}

void glutIdleFunc(Callback idle)
{
    static void (*glutIdle)(Callback);
    if (glutIdle == NULL) {
        *(void**)&glutIdle = dlsym(RTLD_NEXT, "glutIdleFunc");
        if (glutIdle == NULL) {
            fprintf(stderr, "frame_counter: no glutIdleFunc after this library: %s\n", dlerror());
            abort();
        }
    }
    programIdle = idle;
    glutIdle(idle != NULL && counter() != NULL ? countedIdle : idle);
}
