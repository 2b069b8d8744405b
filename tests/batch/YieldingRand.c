/* Makes every rand() call give the processor away before it draws, so that
   threads drawing at the same time interleave their draws for certain rather
   than by luck. Loaded with LD_PRELOAD in front of the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>

int rand (void)
{
    static int (*realRand) (void);

    if (realRand == 0)
        realRand = (int (*) (void)) dlsym (RTLD_NEXT, "rand");

    sched_yield();
    return realRand();
}
