// Web device: the browser's audio output behind a sink the program provides.
// A browser page has no thread to spare for sound, so nothing plays by
// itself: the frame loop pumps the device, which hands queued buffers to the
// sink while it holds less than the cushion asked for. A buffer is done once
// handed over, so the driver mixes well ahead of what is heard; the device
// counts how far (waveout_unheardframes), so the show's clock can follow
// the sound and not the mixer. A drop throws that sound away (the sink's
// and the queue's) when the program jumps, so the jump is heard at once.

#include "platform/waveout_device.h"

#include <mutex>

// ---------------------------------------------------------------- types

struct webstate {
    HWAVEOUT handle;
    waveout_websink sink;
    unsigned blockalign;
    uint64_t given;    // frames handed to the sink since open
    uint64_t dropped;  // frames handed over before the last drop: all count as heard
};

// ---------------------------------------------------------------- module state

static std::mutex g_web_lock;   // guards the two values below
static webstate* g_web;         // the open web device, or null
static waveout_websink g_sink;  // the sink of the next open; write null: none

// ---------------------------------------------------------------- internal functions

static uint64_t unheard_of(const webstate* w)
{
    double heard = w->sink.heard(w->sink.user);
    if (heard < (double)w->dropped)
        heard = (double)w->dropped;
    if (heard <= 0)
        return w->given;
    return heard >= (double)w->given ? 0 : w->given - (uint64_t)heard;
}

// Only one web handle at a time: the pump names no handle.
static void* web_open(HWAVEOUT handle, const WAVEFORMATEX* format)
{
    std::lock_guard<std::mutex> guard(g_web_lock);
    if (g_web || !g_sink.write || !g_sink.heard)
        return nullptr;
    g_web = new webstate{handle, g_sink, format->blockalign, 0, 0};
    return g_web;
}

static void web_close(void* state)
{
    std::lock_guard<std::mutex> guard(g_web_lock);
    if (g_web == state)
        g_web = nullptr;
    delete (webstate*)state;
}

static void web_play(void*, const void*, unsigned, bool) {}

// Sound already handed to the browser plays out; only the queue is dropped.
static void web_reset(void*) {}

static uint64_t web_unheard(void* state)
{
    return unheard_of((const webstate*)state);
}

// Hands each completed buffer to the sink, before its done message.
static void give(const void* data, unsigned bytes, void* user)
{
    webstate* w = (webstate*)user;
    unsigned frames = bytes / w->blockalign;
    w->sink.write((const int16_t*)data, frames, w->sink.user);
    w->given += frames;
}

// ---------------------------------------------------------------- public functions

const waveout_devops waveout_web_ops = {
    "web", false, web_open, web_close, web_play, nullptr, nullptr, nullptr, web_reset, web_unheard,
};

void waveout_web_setsink(const waveout_websink* sink)
{
    std::lock_guard<std::mutex> guard(g_web_lock);
    g_sink = sink ? *sink : waveout_websink{};
}

int waveout_web_pump(unsigned ahead)
{
    webstate* w;
    {
        std::lock_guard<std::mutex> guard(g_web_lock);
        w = g_web;
    }
    if (!w)
        return 0;
    int done = 0;
    while (unheard_of(w) < ahead && waveout_completehead(w->handle, give, w))
        done++;
    return done;
}

uint64_t waveout_web_droppable(void)
{
    webstate* w;
    {
        std::lock_guard<std::mutex> guard(g_web_lock);
        w = g_web;
    }
    if (!w || !w->sink.drop)
        return 0;
    return waveout_unheardframes(w->handle);
}

uint64_t waveout_web_drop(void)
{
    uint64_t frames = waveout_web_droppable();
    if (frames == 0)
        return 0;
    webstate* w;
    {
        std::lock_guard<std::mutex> guard(g_web_lock);
        w = g_web;
    }
    w->sink.drop(w->sink.user);
    w->dropped = w->given;
    // Each done message may queue its buffer again: complete only the
    // buffers queued now.
    for (int n = waveout_queuedcount(w->handle); n > 0; n--)
        if (!waveout_completehead(w->handle, nullptr, nullptr))
            break;
    return frames;
}
