// songbands: plays the show's music through the show's own mixer on the
// manual audio device and measures the four spectrum bands the scenes react
// to, at 60 frames per second, exactly as the frame loop does.
//
//   songbands DATA [FPS]
//
// DATA is the stage folder or a packed image holding "oskav.wav" (and,
// when there, "timing.dat"). For each band it prints the mean and the share
// of frames at the ceiling of 10 and below 0.5, for the whole song and for
// each event of the timing script.

#include "core/corefile/corefile.h"
#include "demo/catalogue.h"
#include "demo/demotiming.h"
#include "demo/spectrum.h"
#include "platform/waveout.h"
#include "sound/coresound.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------- constants

static const int kRate = 44100;
static const int kBands = 4;
static const char* const kBandNames[kBands] = {"low", "middle", "middle2", "high"};
// The show's clock at its start tempo: half a row of 3008.90625 frames.
static const int kDivider = 1504;
static const float kCeiling = 10.0f;
static const float kFloor = 0.5f;

// ---------------------------------------------------------------- types

struct bandstats {
    double sum[kBands];
    long top[kBands];
    long bottom[kBands];
    long frames;
};

// ---------------------------------------------------------------- internal functions

static void add_frame(bandstats* s, const float v[kBands])
{
    for (int b = 0; b < kBands; b++) {
        s->sum[b] += v[b];
        if (v[b] >= kCeiling)
            s->top[b]++;
        if (v[b] < kFloor)
            s->bottom[b]++;
    }
    s->frames++;
}

static void print_stats(const char* label, const bandstats* s)
{
    printf("%-12s %6ld", label, s->frames);
    for (int b = 0; b < kBands; b++) {
        double n = s->frames > 0 ? (double)s->frames : 1.0;
        printf("  %5.2f %4.0f%% %4.0f%%", s->sum[b] / n, 100.0 * s->top[b] / n, 100.0 * s->bottom[b] / n);
    }
    printf("\n");
}

// The sound system and the timing reader report every step on standard
// output; the figures are what this tool is for.
static int quiet_begin(void)
{
    fflush(stdout);
    int saved = dup(1);
    FILE* null = fopen("/dev/null", "w");
    if (null) {
        dup2(fileno(null), 1);
        fclose(null);
    }
    return saved;
}

static void quiet_end(int saved)
{
    fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
}

static bool is_directory(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: songbands DATA [FPS]   (DATA: a stage folder or an image with oskav.wav)\n");
        return 2;
    }
    const int fps = argc == 3 ? atoi(argv[2]) : 60;
    if (fps <= 0) {
        fprintf(stderr, "songbands: FPS must be a positive number\n");
        return 2;
    }
    int kind = is_directory(argv[1]) ? COREFILE_MOUNT_DIRECTORY : COREFILE_MOUNT_IMAGE;
    if (!corefile_mountimage(argv[1], kind)) {
        fprintf(stderr, "songbands: cannot mount %s: %s\n", argv[1], corefile_mounterror());
        return 1;
    }

    int saved = quiet_begin();
    waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
    Soundsystem_Init(kRate, 16, 2);
    s_sound music;
    Soundsystem_LoadSound("oskav.wav", &music);
    // The show's transitions, as the show registers them but without
    // programs: the script's transition numbers must name one of them.
#define BANDS_TRANSITION(program, duration, mode, smoothwidth, custom, placement) \
    AddTransition(-1, duration, mode, smoothwidth, custom, placement);
    CATALOGUE_TRANSITIONS(BANDS_TRANSITION)
#undef BANDS_TRANSITION
    InitTiming();
    LoadTiming("timing.dat");
    quiet_end(saved);
    if (music.samples == 0) {
        fprintf(stderr, "songbands: %s holds no playable oskav.wav\n", argv[1]);
        return 1;
    }
    const bool timed = demo.numevents > 0;

    Soundsystem_PlayMusic(&music, 0);
    bandstats total = {};
    std::vector<bandstats> perevent(TIMING_MAXEVENTS, bandstats{});
    const long long frames = music.samples;
    for (long long n = 0;; n++) {
        long long want = n * kRate / fps;
        if (want >= frames)
            break;
        while ((long long)Soundsystem_GetSoundOffset(music) < want) {
            if (waveout_manual_complete(1) != 1) {
                fprintf(stderr, "songbands: the manual audio device stopped\n");
                return 1;
            }
        }
        float v[kBands];
        SplitFrequency(&v[0], &v[1], &v[2], &v[3]);
        add_frame(&total, v);
        if (timed) {
            UpdateDemoTiming((long)(Soundsystem_GetSoundOffset(music) / 2), kDivider);
            add_frame(&perevent[(size_t)(demo.currentevent & (TIMING_MAXEVENTS - 1))], v);
        }
    }
    saved = quiet_begin();
    Soundsystem_CloseAudio();
    quiet_end(saved);

    printf("band levels at %d frames per second: mean, share at %.0f, share below %.1f\n", fps, kCeiling,
           kFloor);
    printf("%-12s %6s", "", "frames");
    for (int b = 0; b < kBands; b++)
        printf("  %-17s", kBandNames[b]);
    printf("\n");
    print_stats("song", &total);
    if (timed) {
        for (int e = 0; e < demo.numevents; e++) {
            if (perevent[(size_t)e].frames == 0)
                continue;
            char label[32];
            snprintf(label, sizeof label, "event %d", e);
            print_stats(label, &perevent[(size_t)e]);
        }
    }
    return 0;
}
