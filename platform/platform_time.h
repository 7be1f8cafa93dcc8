#pragma once
// The monotonic clock: time that only moves forward, from an unspecified
// start, for measuring intervals and pacing. Any thread.

#include <stdint.h>

// Nanoseconds on the monotonic clock.
uint64_t platform_now_ns(void);
// The same clock in milliseconds and in seconds.
double platform_now_ms(void);
double platform_now_s(void);
// Sleeps until the monotonic clock reaches deadline (nanoseconds), through
// any signals that wake the thread earlier.
void platform_sleep_until_ns(uint64_t deadline);
