// ALSA device: the default PCM device. The device thread writes each buffer
// into ALSA's ring and reports it played once ALSA holds it; ALSA's ring of
// a few buffers is the output latency on top of the queue.

#include "platform/waveout_device.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>

// ---------------------------------------------------------------- constants

// ALSA's ring, in microseconds: about four buffers of 512 frames at 44.1 kHz.
static const unsigned LATENCY_US = 50000;
// Writes in a row that take nothing before a buffer is given up.
static const int MAX_FAILURES = 8;

// ---------------------------------------------------------------- types

struct alsa_state {
    snd_pcm_t* pcm;
    uint32_t rate;
    uint32_t blockalign;
};

// ---------------------------------------------------------------- module state

static std::mutex g_pcm_lock;             // guards g_pcm
static std::string g_pcm = "default";     // the PCM the next open uses

// ---------------------------------------------------------------- internal functions

// ALSA reports every failed open on standard error; a machine without a
// sound card is normal here and has its own one-line notice.
static void quiet_errors(const char*, int, const char*, int, const char*, ...)
{
}

static void* alsa_open(HWAVEOUT, const WAVEFORMATEX* format)
{
    snd_lib_error_set_handler(quiet_errors);
    std::string name;
    {
        std::lock_guard<std::mutex> guard(g_pcm_lock);
        name = g_pcm;
    }
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    snd_pcm_format_t sf = format->bitspersample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_set_params(pcm, sf, SND_PCM_ACCESS_RW_INTERLEAVED, format->channels,
                           format->samplespersec, 1, LATENCY_US) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    alsa_state* s = new alsa_state();
    s->pcm = pcm;
    s->rate = format->samplespersec;
    s->blockalign = format->blockalign;
    return s;
}

static void alsa_close(void* state)
{
    alsa_state* s = (alsa_state*)state;
    snd_pcm_close(s->pcm);
    delete s;
}

// Keeps the device's pace when ALSA gives up on a buffer, so that the play
// positions still move at the speed of sound.
static void sleep_frames(const alsa_state* s, snd_pcm_uframes_t frames)
{
    uint64_t ns = (uint64_t)frames * 1000000000ull / s->rate;
    timespec ts;
    ts.tv_sec = (time_t)(ns / 1000000000ull);
    ts.tv_nsec = (long)(ns % 1000000000ull);
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

static long pcm_write(void* pcm, const void* data, unsigned long frames)
{
    return (long)snd_pcm_writei((snd_pcm_t*)pcm, data, (snd_pcm_uframes_t)frames);
}

// An underrun (-EPIPE) or a suspend (-ESTRPIPE) stops ALSA's stream;
// recovering prepares it again (after a resume), and the next write
// restarts it once ALSA's start threshold is reached.
static int pcm_recover(void* pcm, int error)
{
    return snd_pcm_recover((snd_pcm_t*)pcm, error, 1);
}

static const waveout_pcmio g_alsa_io = {pcm_write, pcm_recover};

static void alsa_play(void* state, const void* data, unsigned bytes, bool)
{
    alsa_state* s = (alsa_state*)state;
    unsigned long dropped = waveout_pcm_writeall(&g_alsa_io, s->pcm, data, bytes / s->blockalign,
                                                 s->blockalign);
    if (dropped) sleep_frames(s, dropped);
}

static void alsa_reset(void* state)
{
    alsa_state* s = (alsa_state*)state;
    snd_pcm_drop(s->pcm);
    snd_pcm_prepare(s->pcm);
}

// ---------------------------------------------------------------- public functions

unsigned long waveout_pcm_writeall(const waveout_pcmio* io, void* pcm, const void* data,
                                   unsigned long frames, unsigned blockalign)
{
    const char* p = (const char*)data;
    int failures = 0;
    while (frames > 0) {
        long n = io->write(pcm, p, frames);
        if (n > 0) {
            p += (size_t)n * blockalign;
            frames -= (unsigned long)n;
            failures = 0;
            continue;
        }
        // A stream that takes nothing however often it is recovered is
        // given up for this buffer rather than spun on.
        if (++failures > MAX_FAILURES) return frames;
        if (n == 0 || n == -EAGAIN) continue;
        if (io->recover(pcm, (int)n) < 0) return frames;
    }
    return 0;
}

const waveout_devops waveout_alsa_ops = {
    "alsa", true, alsa_open, alsa_close, alsa_play, alsa_reset,
};

void waveout_alsa_setpcm(const char* name)
{
    std::lock_guard<std::mutex> guard(g_pcm_lock);
    g_pcm = name ? name : "default";
}
