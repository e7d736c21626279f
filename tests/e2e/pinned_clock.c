// Preloaded into the program (LD_PRELOAD) by end-to-end tests whose outcome hangs on its clock:
// the program seeds each new bomb's particles from time(). While PALLWICK_CLOCK holds a number of
// seconds since the epoch, time() returns that second; without it, the real time.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

time_t time(time_t* out)
{
    const char* pinned = getenv("PALLWICK_CLOCK");
    time_t now;
    if (pinned != NULL) {
        char* end;
        now = (time_t)strtoll(pinned, &end, 10);
        if (end == pinned || *end != '\0') {
            fprintf(stderr, "pinned_clock: PALLWICK_CLOCK is not a number of seconds: %s\n", pinned);
            abort();
        }
    } else {
        struct timespec real;
        clock_gettime(CLOCK_REALTIME, &real);
        now = real.tv_sec;
    }
    if (out != NULL)
        *out = now;
    return now;
}
