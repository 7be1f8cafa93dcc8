// Manual device: nothing plays by itself. The program completes queued
// buffers when it wants to (tests, offline rendering), so every run gets the
// same mixing passes and play positions.

#include "platform/waveout_device.h"

#include <mutex>

// ---------------------------------------------------------------- module state

static std::mutex g_manual_lock;  // guards the three values below
static HWAVEOUT g_manual;         // the open manual handle, or null
static waveout_tap g_tap;         // receives each completed buffer
static void* g_tap_user;

// ---------------------------------------------------------------- internal functions

// Only one manual handle at a time: the completion calls name no handle.
static void* manual_open(HWAVEOUT handle, const WAVEFORMATEX*)
{
    std::lock_guard<std::mutex> guard(g_manual_lock);
    if (g_manual)
        return nullptr;
    g_manual = handle;
    return handle;
}

static void manual_close(void* state)
{
    std::lock_guard<std::mutex> guard(g_manual_lock);
    if (g_manual == (HWAVEOUT)state)
        g_manual = nullptr;
}

static void manual_play(void*, const void*, unsigned, bool) {}

static void manual_reset(void*) {}

// ---------------------------------------------------------------- public functions

const waveout_devops waveout_manual_ops = {
    "manual", false, manual_open, manual_close, manual_play, nullptr, nullptr, nullptr, manual_reset, nullptr,
};

int waveout_manual_complete(int nbuffers)
{
    HWAVEOUT h;
    waveout_tap tap;
    void* user;
    {
        std::lock_guard<std::mutex> guard(g_manual_lock);
        h = g_manual;
        tap = g_tap;
        user = g_tap_user;
    }
    if (!h)
        return 0;
    int done = 0;
    while (done < nbuffers && waveout_completehead(h, tap, user))
        done++;
    return done;
}

int waveout_manual_queued(void)
{
    std::lock_guard<std::mutex> guard(g_manual_lock);
    return g_manual ? waveout_queuedcount(g_manual) : 0;
}

void waveout_manual_settap(waveout_tap tap, void* user)
{
    std::lock_guard<std::mutex> guard(g_manual_lock);
    g_tap = tap;
    g_tap_user = user;
}
