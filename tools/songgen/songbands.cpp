// songbands: plays the show's music through the show's own mixer on the
// manual audio device and measures the four spectrum bands the scenes react
// to, at 60 frames per second, exactly as the frame loop does.
//
//   songbands DATA [FPS] [--prelude FILE]
//
// DATA is the stage folder or a packed image holding "oskav.wav" (and,
// when there, "timing.dat"). For each band it prints the mean and the share
// of frames at the ceiling of 10 and below 0.5, for the whole song and for
// each event of the timing script. With the shaders' prelude (FILE, or
// "prelude.glsl" in DATA), it prints the same for the bands as the scenes
// take them: times the per-band gains of the prelude's level().

#include "core/corefile/corefile.h"
#include "demo/catalogue.h"
#include "demo/demotiming.h"
#include "demo/spectrum.h"
#include "platform/waveout.h"
#include "sound/coresound.h"
#include "tools/toolfile/toolfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The per-band gains of the prelude's level(): the four numbers of its
// "kBandGain = vec4(...)". Returns 1 when the text has them.
static int prelude_gains(const std::string& text, float gains[kBands])
{
    const size_t at = text.find("kBandGain = vec4(");
    if (at == std::string::npos)
        return 0;
    return sscanf(text.c_str() + at, "kBandGain = vec4(%f, %f, %f, %f)", &gains[0], &gains[1], &gains[2],
                  &gains[3]) == kBands;
}

static std::string read_mounted_file(const char* name)
{
    std::string text;
    s_corefile f;
    if (!corefile_open(name, &f, 0))
        return text;
    const int size = corefile_fsize(&f);
    if (size > 0) {
        text.resize((size_t)size);
        corefile_read(&text[0], 1, size, &f);
    }
    corefile_close(&f);
    return text;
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

static void print_table(const char* title, const char* songlabel, const bandstats* total,
                        const std::vector<bandstats>& perevent, int events)
{
    printf("%s\n", title);
    printf("%-12s %6s", "", "frames");
    for (int b = 0; b < kBands; b++)
        printf("  %-17s", kBandNames[b]);
    printf("\n");
    print_stats(songlabel, total);
    for (int e = 0; e < events; e++) {
        if (perevent[(size_t)e].frames == 0)
            continue;
        char label[32];
        snprintf(label, sizeof label, "event %d", e);
        print_stats(label, &perevent[(size_t)e]);
    }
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
    const char* prelude = nullptr;
    int fps = 60, positional = 0;
    bool bad = false;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--prelude") == 0 && i + 1 < argc)
            prelude = argv[++i];
        else if (positional++ == 0)
            fps = atoi(argv[i]);
        else
            bad = true;
    }
    if (argc < 2 || bad) {
        fprintf(stderr,
                "usage: songbands DATA [FPS] [--prelude FILE]   (DATA: a stage folder or an image with "
                "oskav.wav)\n");
        return 2;
    }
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
    // The gains the scenes' level() puts on the bands, when the prelude is
    // at hand.
    float gains[kBands] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::string prelude_text;
    if (prelude == nullptr)
        prelude_text = read_mounted_file("prelude.glsl");
    else if (!toolfile_read(prelude, &prelude_text))
        prelude_text.clear();
    const bool scaled = prelude_gains(prelude_text, gains) != 0;
    if (prelude && !scaled) {
        fprintf(stderr, "songbands: %s: no kBandGain = vec4(...) in it\n", prelude);
        return 1;
    }

    Soundsystem_PlayMusic(&music, 0);
    bandstats total = {}, stotal = {};
    std::vector<bandstats> perevent(TIMING_MAXEVENTS, bandstats{}), sperevent(TIMING_MAXEVENTS, bandstats{});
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
        float sv[kBands];
        for (int b = 0; b < kBands; b++)
            sv[b] = v[b] * gains[b];
        add_frame(&total, v);
        add_frame(&stotal, sv);
        if (timed) {
            UpdateDemoTiming((long)(Soundsystem_GetSoundOffset(music) / 2), kDivider);
            const size_t e = (size_t)(demo.currentevent & (TIMING_MAXEVENTS - 1));
            add_frame(&perevent[e], v);
            add_frame(&sperevent[e], sv);
        }
    }
    saved = quiet_begin();
    Soundsystem_CloseAudio();
    quiet_end(saved);

    char title[160];
    snprintf(title, sizeof title, "band levels at %d frames per second: mean, share at %.0f, share below %.1f", fps,
             kCeiling, kFloor);
    print_table(title, "song", &total, perevent, timed ? demo.numevents : 0);
    if (scaled) {
        snprintf(title, sizeof title,
                 "as the scenes take them, times level()'s gains %g %g %g %g: mean, share at %.0f, share below %.1f",
                 gains[0], gains[1], gains[2], gains[3], kCeiling, kFloor);
        print_table(title, "scenes", &stotal, sperevent, timed ? demo.numevents : 0);
    }
    return 0;
}
