// What first_frame, preloaded into a program, reports of its start-up: moments on the monotonic
// clock in nanoseconds, 0 for a call the program never made.
#ifndef FIRST_FRAME_H
#define FIRST_FRAME_H

#include <stdint.h>

struct StartupMoments {
    int64_t libcStart;       // every library loaded and initialised; the program's code begins
    int64_t glutInitStart;   // glutInit called
    int64_t glutInitEnd;     // and returned
    int64_t devilInitStart;  // ilInit called
    int64_t devilInitEnd;    // ilutInit returned
    int64_t windowStart;     // glutCreateWindow called
    int64_t windowEnd;       // and returned
    int64_t swapStart;       // the first glutSwapBuffers called
    int64_t shown;           // the X server has the first frame
};

#endif
