// winmm device (Windows): the system's own wave-out service behind ours.
//
// The sound driver keeps four 512-frame buffers (46 ms) queued and refills
// one per done message. The system's service reports a buffer done only
// after it has played it, and between its queue and the speaker sit a mixer
// and, under Wine, a sound server, each with periods of its own: with just
// the driver's 46 ms queued there, it runs dry now and then and plays gaps,
// and every gap slows the show's clock (the music's position). So the
// device thread copies each buffer into a deeper queue of its own at the
// system and reports it done at once while that queue holds less than the
// cushion; past the cushion it waits until the system has played enough.
// What the system holds unplayed is reported (waveout_unheardframes), so
// the show's clock follows what is played, not the cushion ahead of it.
// The system's play position is taken as it comes, but never as more than
// the time since it was last given sound after running dry: under Wine a
// sound server's sink can take a period's worth at once and the position
// follows it ahead of real time.

#include "platform/waveout_device.h"

// The system's header declares the service under the names ours follows
// (same calls, flags and messages, other types): its types are read under
// names of their own here so both can meet in this one file.
#undef WAVE_MAPPER
#undef CALLBACK_FUNCTION
#undef WAVE_FORMAT_PCM
#define WAVEFORMATEX sys_WAVEFORMATEX
#define WAVEHDR      sys_WAVEHDR
#define HWAVEOUT     sys_HWAVEOUT
#define MMRESULT     sys_MMRESULT
#include <windows.h>
#include <mmsystem.h>
#undef WAVEFORMATEX
#undef WAVEHDR
#undef HWAVEOUT
#undef MMRESULT

#include "platform/platform_time.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------- constants

// Sound kept queued at the system beyond what it has played, in
// milliseconds. Under Wine with a PulseAudio null sink, a show drawn on the
// software renderer with one other core busy ran 4.2% slow with 100 ms
// (Wine's threads that move the queue to the server wait behind the
// renderer's), 0.6% with 200 ms and 0.5% with 300 ms; the README has the
// figures.
static const unsigned kCushionMs = 200;
// The system's buffers: each holds up to kChunkFrames; a larger buffer of
// the program's is split. Enough of them for the cushion and the driver's
// largest buffer on top, so that a copy never waits for a free one while
// the queue is below the cushion.
static const unsigned kChunkFrames = 512;
static const int kNumChunks = 32;
// Longest wait for the system's done event before looking at the queue
// again (the event is the fast path; this only bounds a missed one).
static const DWORD kMaxWaitMs = 20;

// ---------------------------------------------------------------- types

struct winmm_state {
    HWAVEOUT handle;              // ours
    sys_HWAVEOUT wo;              // the system's
    HANDLE done;                  // set by the system when a buffer is done
    sys_WAVEHDR hdr[kNumChunks];  // a ring, queued in order
    char* memory;                 // kNumChunks buffers of chunkbytes
    unsigned chunkbytes;
    unsigned blockalign;
    uint64_t cushion;  // frames
    // Guards the ring's bookkeeping and the anchor below: the device thread
    // queues and takes back buffers, winmm_unheard reads them on another.
    std::mutex lock;
    int head;               // oldest buffer at the system
    int count;              // buffers at the system
    uint64_t queuedframes;  // frames in them
    // When a buffer was last taken back done: the one after it has played
    // since then at most.
    uint64_t donens;
    // Frames the system took since open or the last reset; read by
    // winmm_unheard on another thread.
    std::atomic<uint64_t> written;
    // When the system was last given sound with nothing left to play, and
    // the frames written before that: it cannot have played more than
    // these frames and the time since.
    uint64_t anchorns;
    uint64_t anchorframes;
    unsigned rate;
    bool raised;  // the device thread runs at the audio priority
};

// ---------------------------------------------------------------- internal functions

// Takes back the buffers the system has played, in queue order. Lock held.
static void reclaim_locked(winmm_state* s)
{
    bool any = false;
    while (s->count > 0 && (s->hdr[s->head].dwFlags & WHDR_DONE)) {
        s->queuedframes -= s->hdr[s->head].dwBufferLength / s->blockalign;
        s->count--;
        s->head = (s->head + 1) % kNumChunks;
        any = true;
    }
    if (any)
        s->donens = platform_now_ns();
}

static void reclaim(winmm_state* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    reclaim_locked(s);
}

// The next buffer of the ring to queue, or -1 while all are at the system.
static int freebuffer(winmm_state* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    return s->count < kNumChunks ? (s->head + s->count) % kNumChunks : -1;
}

static uint64_t queued(winmm_state* s)
{
    std::lock_guard<std::mutex> guard(s->lock);
    return s->queuedframes;
}

static void waitdone(winmm_state* s)
{
    WaitForSingleObject(s->done, kMaxWaitMs);
    reclaim(s);
}

static void* winmm_open(HWAVEOUT handle, const WAVEFORMATEX* format)
{
    winmm_state* s = new winmm_state();
    s->handle = handle;
    s->blockalign = format->blockalign;
    s->rate = format->samplespersec;
    s->chunkbytes = kChunkFrames * format->blockalign;
    s->cushion = (uint64_t)format->samplespersec * kCushionMs / 1000;
    s->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    s->memory = (char*)calloc(kNumChunks, s->chunkbytes);
    sys_WAVEFORMATEX wf;
    memset(&wf, 0, sizeof wf);
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = format->channels;
    wf.nSamplesPerSec = format->samplespersec;
    wf.nAvgBytesPerSec = format->samplespersec * format->blockalign;
    wf.nBlockAlign = format->blockalign;
    wf.wBitsPerSample = format->bitspersample;
    if (!s->done || !s->memory ||
        waveOutOpen(&s->wo, WAVE_MAPPER, &wf, (DWORD_PTR)s->done, 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        if (s->done)
            CloseHandle(s->done);
        free(s->memory);
        delete s;
        return nullptr;
    }
    for (int i = 0; i < kNumChunks; i++) {
        s->hdr[i].lpData = s->memory + (size_t)i * s->chunkbytes;
        s->hdr[i].dwBufferLength = s->chunkbytes;
        waveOutPrepareHeader(s->wo, &s->hdr[i], sizeof(sys_WAVEHDR));
        // Free buffers carry WHDR_DONE, as the system leaves played ones.
        s->hdr[i].dwFlags |= WHDR_DONE;
    }
    return s;
}

static void winmm_close(void* state)
{
    winmm_state* s = (winmm_state*)state;
    waveOutReset(s->wo);
    for (int i = 0; i < kNumChunks; i++)
        waveOutUnprepareHeader(s->wo, &s->hdr[i], sizeof(sys_WAVEHDR));
    waveOutClose(s->wo);
    CloseHandle(s->done);
    free(s->memory);
    delete s;
}

static void winmm_play(void* state, const void* data, unsigned bytes, bool)
{
    winmm_state* s = (winmm_state*)state;
    if (!s->raised) {
        // The device thread also runs the driver's mixing: on a machine
        // busy drawing the picture it must still come first, as the
        // system's own audio threads do.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        s->raised = true;
    }
    const char* from = (const char*)data;
    while (bytes > 0) {
        reclaim(s);
        int free;
        while ((free = freebuffer(s)) < 0)
            waitdone(s);
        unsigned n = bytes < s->chunkbytes ? bytes : s->chunkbytes;
        sys_WAVEHDR* h = &s->hdr[free];
        memcpy(h->lpData, from, n);
        h->dwBufferLength = n;
        {
            std::lock_guard<std::mutex> guard(s->lock);
            if (s->count == 0) {
                s->anchorns = platform_now_ns();
                s->anchorframes = s->written;
            }
            h->dwFlags &= ~(DWORD)WHDR_DONE;
            s->count++;
            s->queuedframes += n / s->blockalign;
        }
        if (waveOutWrite(s->wo, h, sizeof(sys_WAVEHDR)) != MMSYSERR_NOERROR) {
            // The system refused it: it counts as played, as if it had been.
            h->dwFlags |= WHDR_DONE;
        } else {
            s->written += n / s->blockalign;
        }
        // Counted as the system's first, then taken off the queue's count:
        // the frames are never counted by neither (the clock ahead).
        waveout_handed(s->handle, n / s->blockalign);
        from += n;
        bytes -= n;
    }
    // Done while the system still holds the cushion; the program's next
    // buffer arrives long before that runs out.
    reclaim(s);
    while (queued(s) > s->cushion)
        waitdone(s);
}

static void winmm_reset(void* state)
{
    winmm_state* s = (winmm_state*)state;
    // A reset sets the system's play position back to 0.
    waveOutReset(s->wo);
    s->written = 0;
    reclaim(s);
}

// Frames the system took and has not played yet. Two readings, and the
// larger counts, so that the clock never runs ahead of either:
// - What it wrote less its play position. The position is a 32-bit count of
//   frames, so the difference is taken in 32 bits (it wraps after 27 hours
//   at 44100 Hz); it is never more than the system's buffers hold, which
//   also bounds a reading taken across a reset; nor less than what real
//   time since the anchor leaves unplayed.
// - The frames of the buffers it has not yet marked done, less what the
//   oldest of them has had time to play since the one before it was done.
//   Under Wine this is the one that tells the truth: its play position
//   counts what it has handed on to the sound server (measured 280 to 380
//   ms ahead of what the server's sink played), while it marks a buffer
//   done by the audio clock of its output.
static uint64_t winmm_unheard(void* state)
{
    winmm_state* s = (winmm_state*)state;
    uint64_t now = platform_now_ns();
    uint64_t anchorns, anchorframes, pending;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        reclaim_locked(s);
        anchorns = s->anchorns;
        anchorframes = s->anchorframes;
        pending = s->queuedframes;
        if (s->count > 0) {
            uint64_t since = s->donens > anchorns ? s->donens : anchorns;
            uint64_t played = now > since ? (now - since) / 1000 * s->rate / 1000000 : 0;
            uint64_t first = s->hdr[s->head].dwBufferLength / s->blockalign;
            pending -= played < first ? played : first;
        }
    }
    uint64_t written = s->written;
    uint64_t elapsed = now - anchorns;
    uint64_t ceiling = anchorframes + elapsed / 1000 * s->rate / 1000000;
    uint64_t behind = written > ceiling ? written - ceiling : 0;
    MMTIME position;
    memset(&position, 0, sizeof position);
    position.wType = TIME_SAMPLES;
    if (waveOutGetPosition(s->wo, &position, sizeof position) != MMSYSERR_NOERROR ||
        position.wType != TIME_SAMPLES)
        position.u.sample = (DWORD)written;
    uint64_t unheard = (uint32_t)((uint32_t)written - (uint32_t)position.u.sample);
    if (unheard < behind)
        unheard = behind;
    if (unheard < pending)
        unheard = pending;
    uint64_t most = (uint64_t)kNumChunks * kChunkFrames;
    return unheard < most ? unheard : most;
}

// ---------------------------------------------------------------- public functions

const waveout_devops waveout_winmm_ops = {
    "winmm", true, winmm_open, winmm_close, winmm_play, nullptr, nullptr, nullptr, winmm_reset, winmm_unheard,
};
