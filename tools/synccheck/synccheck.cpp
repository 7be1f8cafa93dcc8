// synccheck: how the show's picture follows its music, from frames rendered
// offline (oskav --render DIR ... ; scripts/sync-check.sh runs both).
//
//   synccheck motion DIR --song WAV [--fps N] [--event I]
//       Reads DIR's frame_NNNNNN.png (frame n at n / N seconds, N default 30)
//       and the song (16-bit PCM, the show's oskav.wav) and prints one line:
//           sync event=I scene=NAME frames=F lag-2=... lag-1=... lag0=...
//                lag+1=... lag+2=... best=... mean_change=...
//       the correlations of the picture's change from frame to frame (mean
//       absolute difference of 192x108 grey copies) with the music's onset
//       strength over the same frame intervals (the rise of its RMS, falls
//       counted as 0) at lags -2..+2 frames (positive: the picture follows),
//       best the larger of lag 0 and +1, mean_change in grey levels. "na"
//       where a series does not vary.
//   synccheck flash DIR --start SECONDS [--fps N] [--event I] [--curve]
//       Finds where DIR's frames are brightest (mean of the grey copy) and
//       prints
//           flash event=I scene=NAME start_s=S brightest_s=T offset_frames=D
//                 peak_frames=K brightness=B
//       A full flash clips to white over a few frames, alike but for the
//       grain: T is the middle of the K frames around the brightest that are
//       within half a grey level of it. D = (T - S) x N: where the flash
//       peaks against the event's start.
//       --curve first prints every frame's "frame N t_s=T brightness=B".
//   synccheck flashes
//       Prints the numbers of the catalogue's transitions that are flashes
//       (drawn by transition_flash), one a line: the timing script's
//       transition numbers of the events whose flash to measure.
//
// Exit 0 done, 1 a file unreadable or no frames, 2 usage.

#include <dirent.h>
#include <errno.h>
#include <lodepng.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/catalogue.h"
#include "tools/synccheck/synccheck_analysis.h"
#include "tools/toolfile/toolfile.h"

// ---------------------------------------------------------------- constants

static const int kRate = 44100;

#define SCENE_NAME(name, ...) name,
static const char* const kSceneNames[] = {CATALOGUE_SCENES(SCENE_NAME)};
#undef SCENE_NAME
static const int kNumScenes = (int)(sizeof kSceneNames / sizeof kSceneNames[0]);

#define TRANSITION_PROGRAM(program, ...) #program,
static const char* const kTransitionPrograms[] = {CATALOGUE_TRANSITIONS(TRANSITION_PROGRAM)};
#undef TRANSITION_PROGRAM

// ---------------------------------------------------------------- types

struct s_frameref {
    long long number;
    std::string path;
};

// ---------------------------------------------------------------- internal functions

static void usage()
{
    fprintf(stderr, "usage: synccheck motion DIR --song WAV [--fps N] [--event I]\n"
                    "       synccheck flash DIR --start SECONDS [--fps N] [--event I] [--curve]\n"
                    "       synccheck flashes\n");
}

static int fail(const std::string& thing, const std::string& reason)
{
    fprintf(stderr, "synccheck: %s: %s\n", thing.c_str(), reason.c_str());
    return 1;
}

static const char* scene_name(int event)
{
    if (event == kNumScenes)
        return "end";
    return event >= 0 && event < kNumScenes ? kSceneNames[event] : "-";
}

// The rendered frames of dir in frame order.
static bool list_frames(const std::string& dir, std::vector<s_frameref>* frames, std::string* why)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        *why = strerror(errno);
        return false;
    }
    frames->clear();
    while (struct dirent* e = readdir(d)) {
        long long n;
        char tail[8];
        if (sscanf(e->d_name, "frame_%lld.%7s", &n, tail) == 2 && strcmp(tail, "png") == 0)
            frames->push_back({n, dir + "/" + e->d_name});
    }
    closedir(d);
    std::sort(frames->begin(), frames->end(),
              [](const s_frameref& a, const s_frameref& b) { return a.number < b.number; });
    if (frames->empty()) {
        *why = "no frame_NNNNNN.png in it";
        return false;
    }
    return true;
}

static bool read_grey(const std::string& path, std::vector<float>* grey, std::string* why)
{
    unsigned char* px = nullptr;
    unsigned w = 0, h = 0;
    unsigned err = lodepng_decode32_file(&px, &w, &h, path.c_str());
    if (err != 0) {
        *why = lodepng_error_text(err);
        return false;
    }
    synccheck_grey(px, (int)w, (int)h, grey);
    free(px);
    return true;
}

static int motion(const std::string& dir, const std::string& songname, int fps, int event)
{
    std::vector<s_frameref> frames;
    std::string why;
    if (!list_frames(dir, &frames, &why))
        return fail(dir, why);
    std::vector<int16_t> song;
    if (!toolfile_song(songname, kRate, &song, &why))
        return fail(songname, why);

    // Both series indexed from the first frame; a frame missing from the
    // folder leaves the changes into and out of it unmeasured.
    const long long first = frames.front().number;
    const int count = (int)(frames.back().number - first + 1);
    std::vector<double> change((size_t)count, NAN);
    std::vector<float> before, now;
    long long previous = -2;
    for (const s_frameref& f : frames) {
        if (!read_grey(f.path, &now, &why))
            return fail(f.path, why);
        if (f.number == previous + 1)
            change[(size_t)(f.number - first)] = synccheck_change(before, now);
        before.swap(now);
        previous = f.number;
    }
    std::vector<double> onset = synccheck_onsets(song.data(), song.size() / 2, kRate, fps, first, count);

    s_syncfigures fig;
    synccheck_figures(change, onset, &fig);
    printf("sync event=%d scene=%s frames=%d", event, scene_name(event), fig.frames);
    for (int k = 0; k < SYNCCHECK_LAGS; k++) {
        int lag = k - SYNCCHECK_MAXLAG;
        printf(" lag%s%d=%s", lag > 0 ? "+" : "", lag, toolfile_figure(fig.lag[k], 3).c_str());
    }
    printf(" best=%s mean_change=%s\n", toolfile_figure(fig.best, 3).c_str(), toolfile_figure(fig.meanchange, 3).c_str());
    return 0;
}

static int flash(const std::string& dir, double start, int fps, int event, bool curve)
{
    std::vector<s_frameref> frames;
    std::string why;
    if (!list_frames(dir, &frames, &why))
        return fail(dir, why);
    std::vector<double> brightness;
    std::vector<float> grey;
    for (const s_frameref& f : frames) {
        if (!read_grey(f.path, &grey, &why))
            return fail(f.path, why);
        brightness.push_back(synccheck_brightness(grey));
        if (curve)
            printf("frame %lld t_s=%.3f brightness=%.3f\n", f.number, (double)f.number / fps,
                   brightness.back());
    }
    int run = 0;
    double peak = synccheck_peak(brightness, kSynccheckPeakTolerance, &run);
    // Frames are consecutive here (the renderer writes every one of its range).
    double at = ((double)frames.front().number + peak) / fps;
    double top = 0;
    for (double b : brightness)
        top = std::max(top, b);
    printf("flash event=%d scene=%s start_s=%.3f brightest_s=%.3f offset_frames=%+.2f peak_frames=%d "
           "brightness=%.1f\n",
           event, scene_name(event), start, at, (at - start) * fps, run, top);
    return 0;
}

// ---------------------------------------------------------------- main

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "flashes") == 0) {
        int k = 0;
        for (const char* program : kTransitionPrograms) {
            if (strcmp(program, "transition_flash") == 0)
                printf("%d\n", k);
            k++;
        }
        return 0;
    }
    if (argc < 3) {
        usage();
        return 2;
    }
    const std::string mode = argv[1], dir = argv[2];
    std::string song;
    int fps = 30, event = -1;
    double start = NAN;
    bool curve = false;
    for (int i = 3; i < argc; i++) {
        const char* a = argv[i];
        if (strcmp(a, "--curve") == 0) {
            curve = true;
            continue;
        }
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        char* end = nullptr;
        if (v == nullptr) {
            usage();
            return 2;
        }
        if (strcmp(a, "--song") == 0) {
            song = v;
        } else if (strcmp(a, "--fps") == 0) {
            fps = (int)strtol(v, &end, 10);
            if (*end != '\0' || fps < 1 || fps > 1000) {
                fprintf(stderr, "synccheck: --fps takes a whole number from 1 to 1000, not '%s'\n", v);
                return 2;
            }
        } else if (strcmp(a, "--event") == 0) {
            event = (int)strtol(v, &end, 10);
            if (*end != '\0' || event < 0) {
                fprintf(stderr, "synccheck: --event takes an event number, not '%s'\n", v);
                return 2;
            }
        } else if (strcmp(a, "--start") == 0) {
            start = strtod(v, &end);
            if (*end != '\0' || !(start >= 0)) {
                fprintf(stderr, "synccheck: --start takes a time in seconds, not '%s'\n", v);
                return 2;
            }
        } else {
            usage();
            return 2;
        }
        i++;
    }
    if (mode == "motion" && !song.empty())
        return motion(dir, song, fps, event);
    if (mode == "flash" && !isnan(start))
        return flash(dir, start, fps, event, curve);
    usage();
    return 2;
}
