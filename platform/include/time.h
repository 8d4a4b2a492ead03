// The C runtime's time functions, plus the 64-bit conversion and clock of the Windows C runtime,
// which the simulation provides (over the simulated clock and the host's time-zone rules).
#pragma once
#include_next <time.h>

#ifdef __cplusplus
extern "C"
{
#endif
    __time64_t _mktime64(struct tm* tm);
    __time64_t _time64(__time64_t* now);
#ifdef __cplusplus
}
#endif
