// Mixer and spectrum costs, printed as figures.
//
//   sound_bench [passes]
//
// The sound system runs on the manual device, so nothing but this program
// calls the mixer: each pass mixes one 512-frame, 16-bit stereo driver
// buffer, the way the refill does. Throughput is given as a multiple of
// real time (seconds of sound mixed per second of work, on one core).

#include "demo/spectrum.h"
#include "platform/waveout.h"
#include "sound/audiodriver.h"
#include "sound/coresound.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------- constants

static const int RATE = 44100;
static const int FRAMES = 512;          // one driver buffer
static const int BYTES = FRAMES * 4;    // 16-bit stereo
static const int SOURCE_SECONDS = 30;   // long enough that no sound wraps often

// ---------------------------------------------------------------- internal functions

static double now_seconds(void)
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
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

// Runs `passes` mixing passes and returns seconds of work per pass (best of
// three runs, so that a neighbour's burst does not count).
static double timepasses(int passes)
{
    static char buffer[BYTES];
    double best = 1e30;
    for (int run = 0; run < 3; run++) {
        double t0 = now_seconds();
        for (int p = 0; p < passes; p++) audiodriver_mixbuffers(buffer, BYTES, 0);
        double t = (now_seconds() - t0) / passes;
        if (t < best) best = t;
    }
    return best;
}

static void report(const char* what, double perpass)
{
    double audio = (double)FRAMES / RATE;
    printf("%-52s %8.2f us/pass  %9.0f x real time\n", what, perpass * 1e6, audio / perpass);
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    int passes = argc > 1 ? atoi(argv[1]) : 20000;
    if (passes < 1) passes = 1;

    waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
    fflush(stdout);
    Soundsystem_Init(RATE, 16, 2);
    printf("\nsound_bench: %d passes of %d frames, 16-bit stereo output\n", passes, FRAMES);

    // The show: one 44.1 kHz stereo music sound.
    s_sound music;
    makesound(&music, 2, 16, RATE, SOURCE_SECONDS);
    Soundsystem_PlayMusic(&music, 1);
    report("1 music sound (44.1 kHz stereo, 16-bit)", timepasses(passes));

    // A full table: 16 active sounds of mixed formats and rates.
    std::vector<s_sound> effects(15);
    for (int i = 0; i < 15; i++) {
        int channels = 1 + i % 2;
        int bits = i % 3 == 2 ? 8 : 16;
        int frequency = i % 4 == 1 ? 22050 : (i % 4 == 3 ? 48000 : RATE);
        makesound(&effects[(size_t)i], channels, bits, frequency, 2);
        Soundsystem_SetPanning(&effects[(size_t)i], i * 17);
        Soundsystem_PlaySound(&effects[(size_t)i], 1);
    }
    report("16 sounds (music + 15 effects, mono/stereo, 8/16-bit)", timepasses(passes / 4 + 1));

    // The spectrum update of one video frame: a copy of the last pass and
    // eight Goertzel measurements.
    float low, middle, middle2, high;
    int frames = passes / 4 + 1;
    double best = 1e30;
    for (int run = 0; run < 3; run++) {
        double t0 = now_seconds();
        for (int f = 0; f < frames; f++) SplitFrequency(&low, &middle, &middle2, &high);
        double t = (now_seconds() - t0) / frames;
        if (t < best) best = t;
    }
    printf("%-52s %8.2f us/frame (bands %.2f %.2f %.2f %.2f)\n", "spectrum update (SplitFrequency)",
           best * 1e6, low, middle, middle2, high);

    Soundsystem_CloseAudio();
    for (s_sound& s : effects) Soundsystem_DeleteSound(&s);
    Soundsystem_DeleteSound(&music);
    return 0;
}
