// Mixer and spectrum costs, printed as figures.
//
//   sound_bench [passes]
//
// Figures are CPU time of the benchmark's thread, per batch of 200 calls.
// The sound system runs on the manual device, so nothing but this program
// calls the mixer: each pass mixes one 512-frame, 16-bit stereo driver
// buffer, the way the refill does. Throughput is given as a multiple of
// real time (seconds of sound mixed per second of work, on one core).

#include "demo/spectrum.h"
#include "platform/waveout.h"
#include "sound/audiodriver.h"
#include "sound/coresound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

// ---------------------------------------------------------------- constants

static const int kRate = 44100;
static const int kFrames = 512;         // one driver buffer
static const int kBytes = kFrames * 4;  // 16-bit stereo
static const int kSourceSeconds = 30;   // long enough that no sound wraps often

// ---------------------------------------------------------------- internal functions

// CPU time of this thread: on a machine shared with other work, time spent
// waiting for a core does not count against the mixer.
static double now_seconds(void)
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A sound of `seconds` of a sine sweep, so that the mix is not all zeros.
static void makesound(s_sound* s, int channels, int bits, int frequency, int seconds)
{
    int frames = frequency * seconds;
    Soundsystem_CreateSoundStream(s, nullptr, frequency, bits, channels, frames);
    s->loop = 1;
    for (int i = 0; i < frames * channels; i++) {
        double v = sin(i * 0.013 + (i % 7) * 0.1);
        if (bits == 8)
            ((uint8_t*)s->data)[i] = (uint8_t)(128 + 100 * v);
        else
            ((int16_t*)s->data)[i] = (int16_t)(20000 * v);
    }
}

// Work is timed in batches of kBatch calls; the figures are the fastest
// batch (what the code costs when nothing disturbs it) and the median one.
static const int kBatch = 200;

struct timing {
    double best, median;  // seconds per call
};

template <typename F> static timing timebatches(int calls, F f)
{
    std::vector<double> batches;
    for (int done = 0; done < calls; done += kBatch) {
        double t0 = now_seconds();
        for (int i = 0; i < kBatch; i++)
            f();
        batches.push_back((now_seconds() - t0) / kBatch);
    }
    std::sort(batches.begin(), batches.end());
    return {batches.front(), batches[batches.size() / 2]};
}

static timing timepasses(int passes)
{
    static char buffer[kBytes];
    return timebatches(passes, [] { audiodriver_mixbuffers(buffer, kBytes, 0); });
}

static void report(const char* what, timing t)
{
    double audio = (double)kFrames / kRate;
    printf("%-54s best %6.2f us/pass %7.0f x real time; median %6.2f us/pass %7.0f x\n", what, t.best * 1e6,
           audio / t.best, t.median * 1e6, audio / t.median);
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    int passes = argc > 1 ? atoi(argv[1]) : 20000;
    if (passes < 1)
        passes = 1;

    waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
    fflush(stdout);
    Soundsystem_Init(kRate, 16, 2);
    printf("\nsound_bench: %d passes of %d frames, 16-bit stereo output\n", passes, kFrames);

    // The show: one 44.1 kHz stereo music sound.
    s_sound music;
    makesound(&music, 2, 16, kRate, kSourceSeconds);
    Soundsystem_PlayMusic(&music, 1);
    report("1 music sound (44.1 kHz stereo, 16-bit)", timepasses(passes));

    // A full table: 16 active sounds of mixed formats and rates.
    std::vector<s_sound> effects(15);
    for (int i = 0; i < 15; i++) {
        int channels = 1 + i % 2;
        int bits = i % 3 == 2 ? 8 : 16;
        int frequency = i % 4 == 1 ? 22050 : (i % 4 == 3 ? 48000 : kRate);
        makesound(&effects[(size_t)i], channels, bits, frequency, 2);
        Soundsystem_SetPanning(&effects[(size_t)i], i * 17);
        Soundsystem_PlaySound(&effects[(size_t)i], 1);
    }
    report("16 sounds (music + 15 effects, mono/stereo, 8/16-bit)", timepasses(passes / 4 + 1));

    // The spectrum update of one video frame: a copy of the last pass and
    // eight Goertzel measurements.
    float low = 0, middle = 0, middle2 = 0, high = 0;
    timing t = timebatches(passes / 4 + 1, [&] { SplitFrequency(&low, &middle, &middle2, &high); });
    printf("%-54s best %6.2f us/frame; median %6.2f us/frame (bands %.2f %.2f %.2f %.2f)\n",
           "spectrum update (SplitFrequency)", t.best * 1e6, t.median * 1e6, low, middle, middle2, high);

    Soundsystem_CloseAudio();
    for (s_sound& s : effects)
        Soundsystem_DeleteSound(&s);
    Soundsystem_DeleteSound(&music);
    return 0;
}
