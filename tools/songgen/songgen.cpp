// songgen: renders the show's music from its text score.
//
//   songgen render SCORE OUT.wav   render the song to a 16-bit stereo WAV
//   songgen sections SCORE         list the sections: bars, seconds, script units
//   songgen check SCORE            parse the score and report its size
//   songgen tones SONG.wav         the steady tones above 4 kHz, window by window
//   songgen report SONG.wav [TIMING]
//                                  octave levels, centroid and loudness for the song
//                                  and each event of TIMING (by default timing.dat
//                                  beside the song), integrated loudness and true peak

#include "tools/songgen/songgen_render.h"
#include "tools/songgen/songgen_report.h"
#include "tools/songgen/songgen_score.h"
#include "tools/songgen/songgen_tones.h"
#include "platform/platform_time.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// ---------------------------------------------------------------- types

struct command {
    const char* name;
    int args;
    int optional;  // further arguments it may take
    const char* help;
    int (*run)(char** argv);
};

// ---------------------------------------------------------------- internal functions

static bool load(const char* path, sg_song* song)
{
    std::string error;
    if (!sg_score_load(path, song, &error)) {
        fprintf(stderr, "songgen: %s\n", error.c_str());
        return false;
    }
    return true;
}

static int cmd_render(char** argv)
{
    sg_song song;
    if (!load(argv[0], &song))
        return 1;
    // A folder that cannot take the file is found before the rendering,
    // not after it.
    const std::string probe = std::string(argv[1]) + ".part";
    FILE* f = fopen(probe.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "songgen: %s: cannot write the file\n", argv[1]);
        return 1;
    }
    fclose(f);
    remove(probe.c_str());
    double t0 = platform_now_s();
    std::vector<int16_t> samples;
    sg_render_song(&song, &samples);
    uint32_t frames = (uint32_t)(samples.size() / 2);
    if (!sg_wav_write(argv[1], samples.data(), frames, 2, SG_RATE)) {
        fprintf(stderr, "songgen: %s: cannot write the file\n", argv[1]);
        return 1;
    }
    printf("songgen: %s: %u frames (%.2f s) rendered in %.2f s\n", argv[1], frames, (double)frames / SG_RATE,
           platform_now_s() - t0);
    return 0;
}

static int cmd_sections(char** argv)
{
    sg_song song;
    if (!load(argv[0], &song))
        return 1;
    // A step is one script unit when the score keeps the show's grid.
    const double bar = (double)sg_bar_frames(&song);
    printf("%-12s %5s %5s %5s %9s %9s %6s\n", "section", "scene", "bars", "bar", "start s", "end s", "units");
    for (const sg_section& s : song.sections) {
        printf("%-12s %5d %5d %5d %9.3f %9.3f %6d\n", s.name.c_str(), s.scene, s.bars, s.startbar,
               s.startbar * bar / SG_RATE, (s.startbar + s.bars) * bar / SG_RATE,
               s.startbar * song.stepsperbar);
    }
    printf("end at bar %d: %.3f s, unit %d; rendering %.3f s\n", song.totalbars,
           song.totalbars * bar / SG_RATE, song.totalbars * song.stepsperbar,
           (double)sg_song_frames(&song) / SG_RATE);
    return 0;
}

static int cmd_check(char** argv)
{
    sg_song song;
    if (!load(argv[0], &song))
        return 1;
    printf("songgen: %zu instruments, %zu patterns, %zu sections, %d bars, %zu notes and hits\n",
           song.instruments.size(), song.patterns.size(), song.sections.size(), song.totalbars,
           sg_song_events(&song).size());
    return 0;
}

static int cmd_tones(char** argv)
{
    std::vector<int16_t> samples;
    std::string error;
    if (!sg_wav_read(argv[0], &samples, &error)) {
        fprintf(stderr, "songgen: %s\n", error.c_str());
        return 1;
    }
    double t0 = platform_now_s();
    sg_tonescan scan;
    sg_tones_scan(samples.data(), samples.size() / 2, &scan);
    printf("%-8s  %s\n", "window",
           "strongest peaks from 4 to 20 kHz: Hz, dB over the median within 500 Hz, dBFS");
    for (const sg_tonewindow& w : scan.windows) {
        printf("%6.0f s %c", w.start, w.numpeaks > 0 && w.peaks[0].excess > SG_TONE_LIMIT ? '!' : ' ');
        for (int p = 0; p < w.numpeaks; p++)
            printf("  %7.1f %5.1f %6.1f", w.peaks[p].hz, w.peaks[p].excess, w.peaks[p].level);
        printf("\n");
    }
    const size_t n = scan.windows.size();
    printf(
        "songgen: %s: %zu windows of %.0f s, %d over %.0f dB (%.1f %%); worst %.1f dB at %.1f Hz; scanned in "
        "%.2f s\n",
        argv[0], n, SG_TONE_WINDOW, scan.failing, SG_TONE_LIMIT, n ? 100.0 * scan.failing / (double)n : 0.0,
        scan.worst, scan.worsthz, platform_now_s() - t0);
    return 0;
}

static int cmd_report(char** argv)
{
    std::vector<int16_t> samples;
    std::string error;
    if (!sg_wav_read(argv[0], &samples, &error)) {
        fprintf(stderr, "songgen: %s\n", error.c_str());
        return 1;
    }
    const size_t frames = samples.size() / 2;
    std::string timing;
    if (argv[1]) {
        timing = argv[1];
    } else {
        const std::string wav = argv[0];
        const size_t slash = wav.rfind('/');
        timing = (slash == std::string::npos ? std::string() : wav.substr(0, slash + 1)) + "timing.dat";
    }
    // The events as the script lays them out; the song alone when the
    // script is not there and none was named.
    std::vector<long long> starts;
    if (!sg_report_events(timing.c_str(), SG_UNIT_FRAMES, &starts, &error)) {
        if (argv[1]) {
            fprintf(stderr, "songgen: %s\n", error.c_str());
            return 1;
        }
        starts.clear();
    } else {
        printf("events from %s\n", timing.c_str());
    }
    double t0 = platform_now_s();
    const std::string text = sg_report(samples.data(), frames, starts);
    fputs(text.c_str(), stdout);
    printf("songgen: %s measured in %.2f s\n", argv[0], platform_now_s() - t0);
    return 0;
}

static const command kCommands[] = {
    {"render", 2, 0, "SCORE OUT.wav   render the song to a 16-bit stereo WAV", cmd_render},
    {"sections", 1, 0, "SCORE         list the sections: bars, seconds, script units", cmd_sections},
    {"check", 1, 0, "SCORE            parse the score and report its size", cmd_check},
    {"tones", 1, 0, "SONG.wav         the steady tones above 4 kHz, window by window", cmd_tones},
    {"report", 1, 1, "SONG.wav [TIMING]  octave levels, centroid and loudness per event, integrated loudness, true peak",
     cmd_report},
};

static int usage(void)
{
    fprintf(stderr, "usage:\n");
    for (const command& c : kCommands)
        fprintf(stderr, "  songgen %s %s\n", c.name, c.help);
    return 2;
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    for (const command& c : kCommands) {
        if (strcmp(argv[1], c.name) == 0) {
            if (argc < c.args + 2 || argc > c.args + c.optional + 2)
                return usage();
            // Arguments left out are null.
            char* args[8] = {};
            for (int i = 2; i < argc; i++)
                args[i - 2] = argv[i];
            return c.run(args);
        }
    }
    return usage();
}
