// ALSA device: the default PCM device. The device thread hands each buffer
// to ALSA as soon as it is queued and completes it when ALSA reports it
// played, so that a done message means what it means on the service the
// driver was written for: the buffer has been heard. The output latency is
// then the buffers the program keeps queued, not ALSA's ring on top of them.
//
// A stream that stops (an underrun while the program was late, a suspend, a
// sound server's failed query) is prepared again at once and plays on with
// what comes next; what it dropped unheard plays as silence, so the play
// position never runs ahead of the sound. Only a device that is gone falls
// back to the monotonic clock.

#include "platform/waveout_device.h"
#include "platform/platform_time.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
// the sound instead. What is not heard is still reported whole (unheard).
static const unsigned kMaxBeyondRingMs = 10;
// A stream whose queries fail this long (a sound server's -EIO) is
// prepared again; one that cannot be recovered for kGiveUpNs counts as gone.
static const uint64_t kRestartNs = 50000000ull;
static const uint64_t kGiveUpNs = 1000000000ull;

// ---------------------------------------------------------------- types

struct alsa_state {
    HWAVEOUT handle;
    const waveout_pcmio* io;
    void* pcm;
    bool real;  // pcm is an snd_pcm_t* that close releases
    uint32_t rate;
    uint32_t blockalign;
    uint8_t silence;  // the byte of a silent sample
    uint64_t room;    // frames the ring holds

    // Every call on the PCM is made holding lock: the device thread plays,
    // the main thread asks what is not heard (alsa_unheard). It guards the
    // values below.
    std::mutex lock;
    uint64_t written;  // frames handed over since open or the last reset
    // Of those, frames the PCM has not been given: a recovery dropped them
    // before they were heard, or the stream took nothing. They go to the PCM
    // as silence before anything else, so that the PCM's time line stays
    // the program's and the play position neither jumps nor stalls for good.
    uint64_t owed;
    // Of those, the frames of the buffer being written that are still to
    // come from it (not from the silence).
    uint64_t pending;
    uint64_t played;  // frames known played, of those written
    // Frames the PCM had been given at the last query that succeeded: an
    // underrun detected later may have dropped those given since.
    uint64_t givenatquery;
    // Since querysince the stream's queries have failed with an error that
    // does not stop it (a sound server's -EIO before it has timing).
    bool queryfailing;
    uint64_t querysince;
    // The last query found the stream empty (or it has just been prepared):
    // finding it empty again is not another underrun.
    bool dry;
    // Since failingsince no query has succeeded, or the stream has not
    // taken what it was given.
    bool failing;
    uint64_t failingsince;
    int lasterror;  // the error of the last failed call
    // The stream is gone (or could not be recovered for kGiveUpNs): from
    // then on buffers play at the pace of the monotonic clock, counted from
    // lostat (lostframes played).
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
// recovering prepares it again (after a resume). Any other failure (a sound
// server's -EIO) drops what the stream holds and prepares it again. The
// device starts it again once it holds frames.
static int pcm_recover(void* pcm, int error)
{
    snd_pcm_t* p = (snd_pcm_t*)pcm;
    if (snd_pcm_recover(p, error, 1) >= 0)
        return 0;
    snd_pcm_drop(p);
    return snd_pcm_prepare(p);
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
// periods of kPeriodFrames (or the nearest the device offers), and a start
// threshold of one period, which the program always reaches: the stream
// starts (and starts again after an underrun) with what it has been given.
// A higher one could exceed what the program keeps written (a sound
// server takes it as its own threshold after each of its underruns).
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
    if ((err = snd_pcm_sw_params_set_start_threshold(pcm, sw, period)) < 0)
        return err;
    if ((err = snd_pcm_sw_params_set_avail_min(pcm, sw, period)) < 0)
        return err;
    return snd_pcm_sw_params(pcm, sw);
}

static void* alsa_open(HWAVEOUT handle, const WAVEFORMATEX* format)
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
    s->handle = handle;
    s->rate = format->samplespersec;
    s->blockalign = format->blockalign;
    s->silence = format->bitspersample == 8 ? 0x80 : 0;
    s->dry = true;
    return s;
}

static void alsa_close(void* state)
{
    alsa_state* s = (alsa_state*)state;
    if (s->real)
        snd_pcm_close((snd_pcm_t*)s->pcm);
    delete s;
}

// Errors after which the stream is not worth recovering: the device is gone.
static bool isgone(int error)
{
    return error == -ENODEV || error == -EBADFD || error == -ENXIO || error == -ESHUTDOWN;
}

// The monotonic clock's pace from lostat on. Lock held.
static void pace(alsa_state* s)
{
    uint64_t ns = platform_now_ns() - s->lostat;
    uint64_t played =
        s->lostframes + ns / 1000000000ull * s->rate + ns % 1000000000ull * s->rate / 1000000000ull;
    if (played > s->played)
        s->played = played;
    if (s->played > s->written)
        s->played = s->written;
}

// Lock held.
static void becomelost(alsa_state* s, int error)
{
    if (s->lost)
        return;
    s->lost = true;
    s->lostat = platform_now_ns();
    s->lostframes = s->played;
    printf("AUDIO: the ALSA device stopped playing (%s), the show plays on without sound\n",
           snd_strerror(error));
    fflush(stdout);
}

// A call failed with error and could not be recovered from: a device that
// is gone, or one that keeps failing for kGiveUpNs, is lost. Lock held.
static void notefailure(alsa_state* s, int error)
{
    s->lasterror = error;
    uint64_t now = platform_now_ns();
    if (!s->failing) {
        s->failing = true;
        s->failingsince = now;
    }
    if (isgone(error) || now - s->failingsince >= kGiveUpNs)
        becomelost(s, error);
}

// Gives the PCM the frames it is owed, as silence: 0, or the error of the
// write that took not all of them (-EAGAIN when it took nothing). Lock held.
static int payowed(alsa_state* s);

// Recovers the stream after error: prepared again, empty. After an
// underrun it had played what it held when last asked, but what it was
// given since may have gone unheard (a sound server's plugin drops what it
// took after its stream ran dry); after any other failure, what it held and
// had not played is lost. As much silence takes the place of what is lost,
// so the play position holds its place. Counts the recovery
// (waveout_underruns). Lock held.
static int recoverstream(alsa_state* s, int error)
{
    s->lasterror = error;
    if (isgone(error))
        return error;
    int err = s->io->recover(s->pcm, error);
    if (err < 0) {
        s->lasterror = err;
        return err;
    }
    waveout_countrecovery(s->handle);
    s->queryfailing = false;
    s->dry = true;
    uint64_t given = s->written - s->owed;
    uint64_t heard =
        error == -EPIPE ? (s->givenatquery > s->played ? s->givenatquery : s->played) : s->played;
    if (heard > given)
        heard = given;
    s->owed += given - heard;
    s->givenatquery = heard;
    payowed(s);
    return 0;
}

// The PCM calls of waveout_pcm_writeall, on the device's state: recoveries
// are the device's (counted, and the time line kept).
static long guarded_write(void* state, const void* data, unsigned long frames)
{
    alsa_state* s = (alsa_state*)state;
    long n = s->io->write(s->pcm, data, frames);
    if (n < 0)
        s->lasterror = (int)n;
    if (n > 0) {
        s->owed -= (uint64_t)n;
        s->pending -= (uint64_t)n;
    }
    return n;
}

static int guarded_recover(void* state, int error)
{
    return recoverstream((alsa_state*)state, error);
}

static const waveout_pcmio kGuardedIo = {guarded_write, guarded_recover, nullptr, nullptr, nullptr};

static int payowed(alsa_state* s)
{
    static const unsigned kChunkBytes = 4096;
    char silence[kChunkBytes];
    memset(silence, s->silence, sizeof silence);
    while (s->owed > s->pending) {
        uint64_t frames = kChunkBytes / s->blockalign;
        if (frames > s->owed - s->pending)
            frames = s->owed - s->pending;
        long n = s->io->write(s->pcm, silence, (unsigned long)frames);
        if (n <= 0) {
            s->lasterror = n < 0 ? (int)n : -EAGAIN;
            return s->lasterror;
        }
        s->owed -= (uint64_t)n;
    }
    return 0;
}

// The stream's delay, after giving it what it is owed and recovering it
// if it needs it: 0, or an error while the play position has no news. An
// underrun or a suspend is recovered at once, a failed query that leaves
// the stream be only once it has failed for kRestartNs. Lock held.
static int querystream(alsa_state* s, long* inring, long* delay)
{
    int err = s->owed > 0 ? payowed(s) : 0;
    bool paid = err == 0;
    if (paid)
        err = s->io->availdelay(s->pcm, inring, delay);
    if (err < 0 && paid && err != -EPIPE && err != -ESTRPIPE && !isgone(err)) {
        uint64_t now = platform_now_ns();
        if (!s->queryfailing) {
            s->queryfailing = true;
            s->querysince = now;
        }
        if (now - s->querysince < kRestartNs)
            return err;
    }
    if (err < 0) {
        int recovered = recoverstream(s, err);
        if (recovered < 0)
            return recovered;
        err = s->io->availdelay(s->pcm, inring, delay);
        if (err < 0)
            return err;
    }
    s->queryfailing = false;
    s->givenatquery = s->written - s->owed;
    if (*inring < 0)
        *inring = 0;
    if (*delay < 0)
        *delay = 0;
    // A stream that held frames and holds none has run dry: an underrun,
    // though a sound server's plugin may not report it as one (the server
    // plays on once it is given frames again).
    bool dry = *delay == 0 && s->givenatquery > 0;
    if (dry && !s->dry)
        waveout_countrecovery(s->handle);
    s->dry = dry;
    return 0;
}

static void alsa_write(void* state, const void* data, unsigned bytes)
{
    alsa_state* s = (alsa_state*)state;
    unsigned long frames = bytes / s->blockalign;
    std::lock_guard<std::mutex> guard(s->lock);
    s->written += frames;
    if (s->lost)
        return;
    // What the PCM is owed comes first. The buffer is owed until the PCM
    // takes it; what it does not take it is owed as silence.
    int err = s->owed > 0 ? payowed(s) : 0;
    s->owed += frames;
    if (err == 0) {
        s->pending = frames;
        s->lasterror = -EIO;
        unsigned long left = waveout_pcm_writeall(&kGuardedIo, s, data, frames, s->blockalign);
        s->pending = 0;
        if (left == 0)
            return;
        err = s->lasterror;
    }
    notefailure(s, err);
}

static uint64_t alsa_played(void* state)
{
    alsa_state* s = (alsa_state*)state;
    std::lock_guard<std::mutex> guard(s->lock);
    if (!s->lost) {
        long inring = 0, delay = 0;
        int err = querystream(s, &inring, &delay);
        if (err < 0) {
            // The play position holds its place while the stream recovers.
            notefailure(s, err);
        } else {
            s->failing = false;
            // Latency beyond the ring holds buffers back by no more than
            // the ring itself still holds, so the ring never runs dry
            // waiting for it (the driver's first buffers are short).
            long beyond = (long)(s->rate * kMaxBeyondRingMs / 1000);
            if (beyond > inring)
                beyond = inring;
            if (delay > inring + beyond)
                delay = inring + beyond;
            uint64_t given = s->written - s->owed;
            uint64_t played = (uint64_t)delay < given ? given - (uint64_t)delay : 0;
            if (played > s->played)
                s->played = played;
            // A stream that holds frames plays them, whatever its own
            // start threshold.
            if (s->played < given)
                s->io->start(s->pcm);
        }
    }
    // Keep the device's pace so that the play positions still move at the
    // speed of sound.
    if (s->lost)
        pace(s);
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
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->io->drop(s->pcm) >= 0)
        s->lost = false;
    s->written = s->owed = s->played = s->givenatquery = 0;
    s->failing = s->queryfailing = false;
    s->dry = true;
    s->lostat = platform_now_ns();
    s->lostframes = 0;
}

// Frames handed to ALSA that the listener has not heard: ALSA's delay as
// it stands (the ring and whatever lies beyond it, uncapped), with what
// the stream is owed. A stream that is not started yet holds them all; a
// lost one has what the clock's pace has not reached. Any thread.
static uint64_t alsa_unheard(void* state)
{
    alsa_state* s = (alsa_state*)state;
    std::lock_guard<std::mutex> guard(s->lock);
    uint64_t unheard;
    long inring = 0, delay = 0;
    if (s->lost) {
        pace(s);
        unheard = s->written - s->played;
    } else if (s->io->availdelay(s->pcm, &inring, &delay) >= 0) {
        unheard = (delay > 0 ? (uint64_t)delay : 0) + s->owed;
    } else {
        // The device thread recovers the stream; until then nothing more
        // has been heard than it last knew.
        unheard = s->written - s->played;
    }
    return unheard < s->written ? unheard : s->written;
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
    "alsa",     true,        alsa_open, alsa_close, nullptr,
    alsa_write, alsa_played, alsa_room, alsa_reset, alsa_unheard,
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
