// The monotonic clock, from the C runtime's CLOCK_MONOTONIC.

#include "platform/platform_time.h"

#include <errno.h>
#include <time.h>

// Reads the clock as integer nanoseconds, derives milliseconds and seconds from that, and sleeps
// to deadlines on the same scale.
uint64_t platform_now_ns(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

double platform_now_ms(void)
{
    return (double)platform_now_ns() / 1e6;
}

void platform_sleep_until_ns(uint64_t deadline)
{
    timespec ts;
    ts.tv_sec = (time_t)(deadline / 1000000000ull);
    ts.tv_nsec = (long)(deadline % 1000000000ull);
    // The deadline is absolute, so retrying after a signal adds no delay; one already past returns
    // at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

double platform_now_s(void)
{
    return (double)platform_now_ns() / 1e9;
}
