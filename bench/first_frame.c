// Preloaded by startup_bench into the program it times: wraps glutSwapBuffers so that the first
// swap, once the X server has the frame, writes the monotonic clock in nanoseconds (an int64_t)
// to the descriptor named by FIRST_FRAME_FD and ends the process there and then.
#define _GNU_SOURCE  // RTLD_NEXT
#include <GL/glx.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

void glutSwapBuffers(void)
{
    void (*swap)(void) = (void (*)(void))dlsym(RTLD_NEXT, "glutSwapBuffers");
    if (swap != NULL)
        swap();
    // The swap only queues the frame: a round trip makes sure the server has drawn it.
    Display* display = glXGetCurrentDisplay();
    if (display != NULL)
        XSync(display, False);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nanoseconds = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
    const char* descriptor = getenv("FIRST_FRAME_FD");
    if (descriptor != NULL && write(atoi(descriptor), &nanoseconds, sizeof nanoseconds) != sizeof nanoseconds)
        _exit(2);
    _exit(0);
}
