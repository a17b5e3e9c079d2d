/* sqrtf and floorf with the base (soft-float) calling convention, argument and result in r0,
 * forwarding to the C library's own. Preloaded on armhf, they give code that calls libm that
 * way the right results, and break hard-float callers. Each says once where it was called from.
 *   cc -shared -fPIC -o softfp_libm.so softfp_libm.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

#define SOFT(name)                                                                                 \
    __attribute__((pcs("aapcs"))) float name(float x)                                              \
    {                                                                                              \
        static float (*real)(float);                                                               \
        static int told;                                                                           \
        Dl_info in;                                                                                \
        void *from = __builtin_return_address(0);                                                  \
        if (!real)                                                                                 \
            real = (float (*)(float))dlsym(RTLD_NEXT, #name);                                      \
        if (!told++)                                                                               \
            fprintf(stderr, "soft-float " #name " first called from %s\n",                         \
                    dladdr(from, &in) && in.dli_fname ? in.dli_fname : "code of no library");      \
        return real(x);                                                                            \
    }
SOFT(sqrtf)
SOFT(floorf)
