// Preloaded into the program (LD_PRELOAD) by the end-to-end test of its exit handlers: every atexit
// fails, as it does when memory runs out before main. The C library's atexit registers through
// __cxa_atexit with no argument; the destructors of static objects, which pass their object, are
// still registered.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

int __cxa_atexit(void (*function)(void*), void* argument, void* handle)
{
    static int (*registered)(void (*)(void*), void*, void*) = NULL;
    if (argument == NULL)
        return -1;
    if (registered == NULL)
        registered = (int (*)(void (*)(void*), void*, void*))dlsym(RTLD_NEXT, "__cxa_atexit");
    return registered(function, argument, handle);
}
