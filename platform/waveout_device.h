#pragma once
// The seam between the wave-out service (waveout.cpp) and its devices
// (waveout_alsa.cpp, waveout_silent.cpp, waveout_manual.cpp). Internal to
// platform/.

#include "platform/waveout.h"

struct waveout_devops {
    const char* name;
    // A device thread plays the queue; otherwise the program completes
    // buffers itself (manual device).
    bool threaded;
    // Opens the device for the format; returns the device's state, or null
    // when the device is not available.
    void* (*open)(HWAVEOUT handle, const WAVEFORMATEX* format);
    void (*close)(void* state);
    // Device thread: plays one buffer and returns when it counts as played.
    // gap: the queue ran dry before this buffer, so the device's time line
    // starts again from now.
    void (*play)(void* state, const void* data, unsigned bytes, bool gap);
    // Drops output that the device still holds. Called while the device
    // thread holds no buffer.
    void (*reset)(void* state);
};

extern const waveout_devops waveout_alsa_ops;
extern const waveout_devops waveout_silent_ops;
extern const waveout_devops waveout_manual_ops;

// Completes the buffer at the head of the queue on the calling thread: the
// tap gets its bytes, the header is marked done, the callback gets WOM_DONE.
// Returns 0 when the queue is empty (or a reset is in progress).
int waveout_completehead(HWAVEOUT handle, waveout_tap tap, void* user);
int waveout_queuedcount(HWAVEOUT handle);

// The ALSA device's write of one buffer, over the PCM calls it needs, so
// that its recovery can be driven by a test.
struct waveout_pcmio {
    // Frames written (possibly fewer than asked), or a negative errno.
    long (*write)(void* pcm, const void* data, unsigned long frames);
    // After a failed write: 0 when the stream can take frames again.
    int (*recover)(void* pcm, int error);
};
// Writes all frames, recovering from underruns and suspends. Returns the
// frames that were not written because the stream could not be recovered
// (0 when all were), so that the caller can keep the buffer's time.
unsigned long waveout_pcm_writeall(const waveout_pcmio* io, void* pcm, const void* data,
                                   unsigned long frames, unsigned blockalign);
