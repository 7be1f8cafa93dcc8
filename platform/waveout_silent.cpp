// Silent device: plays nothing, but completes every buffer at the moment it
// would have finished playing, so everything paced by the device (above all
// the music's play position) keeps real time on machines without sound.

#include "platform/waveout_device.h"
#include "platform/platform_time.h"

#include <cstdio>
#include <mutex>

// ---------------------------------------------------------------- constants

static const uint64_t kNsPerSecond = 1000000000ull;
// A device thread that falls further behind than this (a suspended process,
// a debugger) starts its time line again instead of rushing through the
// missed buffers, the way a real device underruns.
static const uint64_t kMaxLagNs = 200000000ull;

// ---------------------------------------------------------------- types

struct silent_state {
    HWAVEOUT handle;
    waveout_clock clock;
    std::mutex lock;      // guards base and frames: silent_unheard reads them on another thread
    uint32_t rate;        // frames per second
    uint32_t blockalign;  // bytes per frame
    uint64_t base;        // time at which frame 0 of the time line started
    uint64_t frames;      // frames completed since base
    bool restart;         // a reset dropped the time line: the next buffer starts a new one
};

// ---------------------------------------------------------------- module state

static std::mutex g_clock_lock;  // guards g_clock
static waveout_clock g_clock;    // injected clock; now == null: the monotonic clock

// ---------------------------------------------------------------- internal functions

static uint64_t monotonic_now(void*)
{
    return platform_now_ns();
}

static void monotonic_sleep_until(uint64_t deadline, void*)
{
    platform_sleep_until_ns(deadline);
}

// Time of the end of frame count n on the time line, computed from the base
// each time so that rounding never accumulates.
static uint64_t frametime(const silent_state* s, uint64_t n)
{
    return s->base + (n / s->rate) * kNsPerSecond + (n % s->rate) * kNsPerSecond / s->rate;
}

// Frames of the time line played by time now, at most all it was given.
// Lock held.
static uint64_t played_by(const silent_state* s, uint64_t now)
{
    if (now <= s->base)
        return 0;
    uint64_t ns = now - s->base;
    uint64_t n = ns / kNsPerSecond * s->rate + ns % kNsPerSecond * s->rate / kNsPerSecond;
    return n < s->frames ? n : s->frames;
}

static void* silent_open(HWAVEOUT handle, const WAVEFORMATEX* format)
{
    silent_state* s = new silent_state();
    s->handle = handle;
    {
        std::lock_guard<std::mutex> guard(g_clock_lock);
        s->clock = g_clock;
    }
    if (!s->clock.now) {
        s->clock.now = monotonic_now;
        s->clock.sleep_until = monotonic_sleep_until;
        s->clock.user = nullptr;
    }
    s->rate = format->samplespersec;
    s->blockalign = format->blockalign;
    printf("AUDIO: no sound device, playing without sound\n");
    return s;
}

static void silent_close(void* state)
{
    delete (silent_state*)state;
}

static void silent_play(void* state, const void*, unsigned bytes, bool gap)
{
    silent_state* s = (silent_state*)state;
    uint64_t now = s->clock.now(s->clock.user);
    uint64_t end;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        if (gap || s->restart || now > frametime(s, s->frames) + kMaxLagNs) {
            s->base = now;
            s->frames = 0;
            s->restart = false;
        }
        s->frames += bytes / s->blockalign;
        end = frametime(s, s->frames);
    }
    waveout_handed(s->handle, bytes / s->blockalign);
    s->clock.sleep_until(end, s->clock.user);
}

// Buffers queued after a reset play from the moment they arrive, not on the
// time line of the ones the reset dropped.
static void silent_reset(void* state)
{
    silent_state* s = (silent_state*)state;
    std::lock_guard<std::mutex> guard(s->lock);
    s->restart = true;
    // What the time line still had to play is dropped with the queue.
    uint64_t now = s->clock.now(s->clock.user);
    s->frames = now > s->base ? played_by(s, now) : 0;
}

// Frames of the time line whose time has not come yet: the silent
// listener hears each frame at its place on the time line.
static uint64_t silent_unheard(void* state)
{
    silent_state* s = (silent_state*)state;
    uint64_t now = s->clock.now(s->clock.user);
    std::lock_guard<std::mutex> guard(s->lock);
    return s->frames - played_by(s, now);
}

// ---------------------------------------------------------------- public functions

const waveout_devops waveout_silent_ops = {
    "silent", true,    silent_open, silent_close, silent_play,
    nullptr,  nullptr, nullptr,     silent_reset, silent_unheard,
};

void waveout_silent_setclock(const waveout_clock* clock)
{
    std::lock_guard<std::mutex> guard(g_clock_lock);
    if (clock && clock->now && clock->sleep_until)
        g_clock = *clock;
    else
        g_clock = waveout_clock();
}
