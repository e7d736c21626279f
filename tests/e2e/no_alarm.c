// Preloaded into the program (LD_PRELOAD) by end-to-end tests that take their time between an
// ending signal and what they check: alarm() does nothing, so the program's grace period after the
// first ending signal never runs out, and only the quit itself or a second signal ends it.
#include <unistd.h>

unsigned alarm(unsigned seconds)
{
    (void)seconds;
    return 0;
}
