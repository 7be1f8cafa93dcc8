// ALSA device: the default PCM device. The device thread hands each buffer
// to ALSA as soon as it is queued and completes it when ALSA reports it
// played, so that a done message means what it means on the service the
// driver was written for: the buffer has been heard. The output latency is
// then the buffers the program keeps queued, not ALSA's ring on top of them.

#include "platform/waveout_device.h"
#include "platform/platform_time.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>

// ---------------------------------------------------------------- constants

// ALSA's ring and period, in frames. The ring only has to hold what the
// program keeps queued (the sound driver: four buffers of 512 frames) with
// room to spare; a short period keeps the reported play position fine on
// hardware that only moves it period by period.
static const snd_pcm_uframes_t kRingFrames = 3072;
static const snd_pcm_uframes_t kPeriodFrames = 256;
// Writes in a row that take nothing before a buffer is given up.
static const int kMaxFailures = 8;
// Of what lies beyond ALSA's ring (a sound server's buffers), at most this
// many milliseconds hold a buffer back, and never more than the ring holds.
// The program refills only on done messages, so waiting for all of a long
// server latency would let ALSA's ring run dry; past this the picture leads
// the sound instead.
static const unsigned kMaxBeyondRingMs = 10;

// ---------------------------------------------------------------- types

struct alsa_state {
    const waveout_pcmio* io;
    void* pcm;
    bool real;  // pcm is an snd_pcm_t* that close releases
    uint32_t rate;
    uint32_t blockalign;
    uint64_t room;     // frames the ring holds
    uint64_t written;  // frames handed over since open or the last reset
    uint64_t played;   // frames known played, of those
    // The stream could not be recovered: from then on buffers play at the
    // pace of the monotonic clock, counted from lostat (lostframes played).
    bool lost;
    uint64_t lostat;
    uint64_t lostframes;
};

// ---------------------------------------------------------------- module state

static std::mutex g_pcm_lock;          // guards the four values below
static std::string g_pcm = "default";  // the PCM the next open uses
static const waveout_pcmio* g_fakeio;  // a test's PCM instead of ALSA's
static void* g_fakepcm;
static uint64_t g_fakeroom;

// ---------------------------------------------------------------- internal functions

// ALSA reports every failed open on standard error; a machine without a
// sound card is normal here and has its own one-line notice.
static void quiet_errors(const char*, int, const char*, int, const char*, ...) {}

static long pcm_write(void* pcm, const void* data, unsigned long frames)
{
    return (long)snd_pcm_writei((snd_pcm_t*)pcm, data, (snd_pcm_uframes_t)frames);
}

// An underrun (-EPIPE) or a suspend (-ESTRPIPE) stops ALSA's stream;
// recovering prepares it again (after a resume), and the device starts it
// again once it holds frames.
static int pcm_recover(void* pcm, int error)
{
    return snd_pcm_recover((snd_pcm_t*)pcm, error, 1);
}

static int pcm_availdelay(void* pcm, long* inring, long* delay)
{
    snd_pcm_t* p = (snd_pcm_t*)pcm;
    snd_pcm_sframes_t avail = 0, d = 0;
    int err = snd_pcm_avail_delay(p, &avail, &d);
    if (err < 0)
        return err;
    snd_pcm_uframes_t ring = 0, period = 0;
    snd_pcm_get_params(p, &ring, &period);
    *inring = avail < (snd_pcm_sframes_t)ring ? (long)((snd_pcm_sframes_t)ring - avail) : 0;
    *delay = (long)d;
    return 0;
}

static int pcm_start(void* pcm)
{
    snd_pcm_t* p = (snd_pcm_t*)pcm;
    if (snd_pcm_state(p) != SND_PCM_STATE_PREPARED)
        return 0;
    return snd_pcm_start(p);
}

static int pcm_drop(void* pcm)
{
    snd_pcm_t* p = (snd_pcm_t*)pcm;
    snd_pcm_drop(p);
    return snd_pcm_prepare(p);
}

static const waveout_pcmio kAlsaIo = {pcm_write, pcm_recover, pcm_availdelay, pcm_start, pcm_drop};

// The hardware and software set-up: the format, a ring of kRingFrames in
// periods of kPeriodFrames (or the nearest the device offers), and no start
// by ALSA itself before the ring is full: the device thread starts the
// stream once it has handed over what is queued.
static int setup(snd_pcm_t* pcm, const WAVEFORMATEX* format, snd_pcm_uframes_t* ring)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = format->samplespersec;
    snd_pcm_uframes_t period = kPeriodFrames;
    *ring = kRingFrames;
    snd_pcm_format_t sf = format->bitspersample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    int err;
    if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, sf)) < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, format->channels)) < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0)
        return err;
    if (rate != format->samplespersec)
        return -EINVAL;
    if ((err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, ring)) < 0)
        return err;
    if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr)) < 0)
        return err;
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return err;
    snd_pcm_hw_params_get_buffer_size(hw, ring);
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0)
        return err;
    if ((err = snd_pcm_sw_params_set_start_threshold(pcm, sw, *ring)) < 0)
        return err;
    if ((err = snd_pcm_sw_params_set_avail_min(pcm, sw, period)) < 0)
        return err;
    return snd_pcm_sw_params(pcm, sw);
}

static void* alsa_open(HWAVEOUT, const WAVEFORMATEX* format)
{
    snd_lib_error_set_handler(quiet_errors);
    std::string name;
    alsa_state* s = new alsa_state();
    {
        std::lock_guard<std::mutex> guard(g_pcm_lock);
        name = g_pcm;
        s->io = g_fakeio;
        s->pcm = g_fakepcm;
        s->room = g_fakeroom;
    }
    if (!s->io) {
        snd_pcm_t* pcm = nullptr;
        snd_pcm_uframes_t ring = 0;
        if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            delete s;
            return nullptr;
        }
        if (setup(pcm, format, &ring) < 0) {
            snd_pcm_close(pcm);
            delete s;
            return nullptr;
        }
        s->io = &kAlsaIo;
        s->pcm = pcm;
        s->real = true;
        s->room = ring;
    }
    s->rate = format->samplespersec;
    s->blockalign = format->blockalign;
    return s;
}

static void alsa_close(void* state)
{
    alsa_state* s = (alsa_state*)state;
    if (s->real)
        snd_pcm_close((snd_pcm_t*)s->pcm);
    delete s;
}

static void becomelost(alsa_state* s)
{
    if (s->lost)
        return;
    s->lost = true;
    s->lostat = platform_now_ns();
    s->lostframes = s->played;
}

static void alsa_write(void* state, const void* data, unsigned bytes)
{
    alsa_state* s = (alsa_state*)state;
    unsigned long frames = bytes / s->blockalign;
    if (!s->lost && waveout_pcm_writeall(s->io, s->pcm, data, frames, s->blockalign) != 0)
        becomelost(s);
    s->written += frames;
}

static uint64_t alsa_played(void* state)
{
    alsa_state* s = (alsa_state*)state;
    if (!s->lost) {
        long inring = 0, delay = 0;
        int err = s->io->availdelay(s->pcm, &inring, &delay);
        if (err < 0) {
            // An underrun: the stream played all it held and stopped. It
            // holds nothing once recovered.
            if (s->io->recover(s->pcm, err) < 0) {
                becomelost(s);
            } else {
                inring = delay = 0;
            }
        }
        if (!s->lost) {
            if (inring < 0)
                inring = 0;
            if (delay < 0)
                delay = 0;
            // Latency beyond the ring holds buffers back by no more than
            // the ring itself still holds, so the ring never runs dry
            // waiting for it (the driver's first buffers are short).
            long beyond = (long)(s->rate * kMaxBeyondRingMs / 1000);
            if (beyond > inring)
                beyond = inring;
            if (delay > inring + beyond)
                delay = inring + beyond;
            uint64_t played = (uint64_t)delay < s->written ? s->written - (uint64_t)delay : 0;
            if (played > s->played)
                s->played = played;
            if (s->played < s->written)
                s->io->start(s->pcm);
        }
    }
    if (s->lost) {
        // Keep the device's pace so that the play positions still move at
        // the speed of sound.
        uint64_t ns = platform_now_ns() - s->lostat;
        uint64_t played =
            s->lostframes + ns / 1000000000ull * s->rate + ns % 1000000000ull * s->rate / 1000000000ull;
        if (played > s->played)
            s->played = played;
    }
    if (s->played > s->written)
        s->played = s->written;
    return s->played;
}

static uint64_t alsa_room(void* state)
{
    return ((alsa_state*)state)->room;
}

// Drops what ALSA holds. A lost stream that prepares again is used again;
// one that does not keeps the clock's pace, from now.
static void alsa_reset(void* state)
{
    alsa_state* s = (alsa_state*)state;
    if (s->io->drop(s->pcm) >= 0)
        s->lost = false;
    s->written = s->played = 0;
    s->lostat = platform_now_ns();
    s->lostframes = 0;
}

// ---------------------------------------------------------------- public functions

unsigned long waveout_pcm_writeall(const waveout_pcmio* io, void* pcm, const void* data, unsigned long frames,
                                   unsigned blockalign)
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
        if (++failures > kMaxFailures)
            return frames;
        if (n == 0 || n == -EAGAIN)
            continue;
        if (io->recover(pcm, (int)n) < 0)
            return frames;
    }
    return 0;
}

const waveout_devops waveout_alsa_ops = {
    "alsa", true, alsa_open, alsa_close, nullptr, alsa_write, alsa_played, alsa_room, alsa_reset, nullptr,
};

void waveout_alsa_setpcm(const char* name)
{
    std::lock_guard<std::mutex> guard(g_pcm_lock);
    g_pcm = name ? name : "default";
}

void waveout_alsa_setfakepcm(const waveout_pcmio* io, void* pcm, uint64_t room)
{
    std::lock_guard<std::mutex> guard(g_pcm_lock);
    g_fakeio = io;
    g_fakepcm = io ? pcm : nullptr;
    g_fakeroom = io ? room : 0;
}
