#pragma once
// The seam between the wave-out service (waveout.cpp) and its devices
// (waveout_alsa.cpp or waveout_winmm.cpp, waveout_silent.cpp,
// waveout_manual.cpp, waveout_web.cpp). Internal to platform/.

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

    // A threaded device is either paced or streaming.
    //
    // Paced (silent, winmm): the device thread plays one buffer at a time and
    // returns when it counts as played. gap: the queue ran dry before this
    // buffer, so the device's time line starts again from now.
    void (*play)(void* state, const void* data, unsigned bytes, bool gap);

    // Streaming (alsa; play is null): the device thread hands each buffer to
    // the device as soon as it is queued and there is room, and completes it
    // once the device reports its last frame played.
    // Hands one buffer over (whole frames); returns when the device holds it.
    void (*write)(void* state, const void* data, unsigned bytes);
    // Frames played since open or the last reset, never more than were
    // handed over and never less than a previous answer. Called when the
    // device thread has nothing more to hand over; a stream that holds
    // frames and has not started yet starts here.
    uint64_t (*played)(void* state);
    // Frames the device holds without a write having to wait.
    uint64_t (*room)(void* state);

    // Drops output that the device still holds; frame counts start again
    // from 0. Called while the device thread is in none of the functions
    // above.
    void (*reset)(void* state);

    // Frames the device has taken that are not heard yet, as of now: a
    // streaming device's written frames, a paced device's frames handed on
    // (waveout_handed), including those of buffers already done. Null for a
    // device without a listener (manual): the mixer's position is its clock.
    // Frames the device was handed that are not heard yet: a paced
    // device's from completed buffers, a streaming one's from every buffer
    // written to it (waveout_unheardframes adds the rest of the queue); null
    // for devices that complete a buffer only once it is heard. Called on
    // the main thread while the device thread plays.
    uint64_t (*unheard)(void* state);
};

extern const waveout_devops waveout_alsa_ops;   // Linux builds only
extern const waveout_devops waveout_winmm_ops;  // Windows builds only
extern const waveout_devops waveout_silent_ops;
extern const waveout_devops waveout_manual_ops;
extern const waveout_devops waveout_web_ops;

// Completes the buffer at the head of the queue on the calling thread: the
// tap gets its bytes, the header is marked done, the callback gets WOM_DONE.
// Returns 0 when the queue is empty (or a reset is in progress).
int waveout_completehead(HWAVEOUT handle, waveout_tap tap, void* user);
int waveout_queuedcount(HWAVEOUT handle);
// A paced device has handed on frames of the buffer it plays (to the system,
// or to its time line). It counts them as its own unheard frames first, then
// says so here: from then on the queue no longer counts them.
void waveout_handed(HWAVEOUT handle, uint64_t frames);
// Counts one underrun or other recovery of the device's stream (waveout_underruns).
// Any thread.
void waveout_countrecovery(HWAVEOUT handle);

// The PCM calls the ALSA device makes, so that its recovery and its
// accounting of played frames can be driven by a test.
struct waveout_pcmio {
    // Frames written (possibly fewer than asked), or a negative errno.
    long (*write)(void* pcm, const void* data, unsigned long frames);
    // After a failed call: 0 when the stream can take frames again.
    int (*recover)(void* pcm, int error);
    // Frames the stream's ring holds (written, not yet taken by the device)
    // and frames written but not yet heard (the ring plus what lies beyond
    // it); 0, or a negative errno (-EPIPE after an underrun).
    int (*availdelay)(void* pcm, long* inring, long* delay);
    // Starts a prepared stream that holds frames; a running one is left be.
    int (*start)(void* pcm);
    // Drops what the stream holds and prepares it again.
    int (*drop)(void* pcm);
};
// Writes all frames, recovering from underruns and suspends. Returns the
// frames that were not written because the stream could not be recovered
// (0 when all were), so that the caller can keep the buffer's time.
unsigned long waveout_pcm_writeall(const waveout_pcmio* io, void* pcm, const void* data, unsigned long frames,
                                   unsigned blockalign);

// Makes the ALSA device's next opens use this PCM, holding `room` frames,
// instead of one of ALSA's; null io restores ALSA. For tests.
void waveout_alsa_setfakepcm(const waveout_pcmio* io, void* pcm, uint64_t room);
