// The monotonic clock on Windows: the performance counter, and sleeps in
// the system's timer ticks made fine enough for a device's buffers.

#include "platform/platform_time.h"

#include <windows.h>
#include <mmsystem.h>

uint64_t platform_now_ns(void)
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = (uint64_t)now.QuadPart, rate = (uint64_t)frequency.QuadPart;
    return ticks / rate * 1000000000ull + ticks % rate * 1000000000ull / rate;
}

void platform_sleep_until_ns(uint64_t deadline)
{
    // Sleep counts in the system's timer ticks (15.6 ms unless a program
    // asks for finer ones); 1 ms keeps a 512-frame buffer (11.6 ms) on time.
    // winpthreads' clock_nanosleep cannot serve: it returns at once for the
    // monotonic clock.
    static const bool fine = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fine;
    for (;;) {
        uint64_t now = platform_now_ns();
        if (now >= deadline)
            return;
        uint64_t ms = (deadline - now + 999999) / 1000000;
        Sleep(ms > 1000 ? 1000 : (DWORD)ms);
    }
}

double platform_now_ms(void)
{
    return (double)platform_now_ns() / 1e6;
}

double platform_now_s(void)
{
    return (double)platform_now_ns() / 1e9;
}
