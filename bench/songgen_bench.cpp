// songgen_bench: the cost of rendering the show's music, in processor time
// of this process (one core; the figures do not depend on how busy the
// machine is). Prints one line per stage.
//
//   songgen_bench [SCORE] [RUNS]

#include "tools/songgen/songgen_dsp.h"
#include "tools/songgen/songgen_render.h"
#include "tools/songgen/songgen_score.h"
#include "platform/platform_time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

static double cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv)
{
    const char* score = argc > 1 ? argv[1] : SONGGEN_SCORE;
    const int runs = argc > 2 ? atoi(argv[2]) : 1;
    sg_song song;
    std::string error;

    double c0 = cpu_seconds();
    if (!sg_score_load(score, &song, &error)) {
        fprintf(stderr, "songgen_bench: %s\n", error.c_str());
        return 1;
    }
    double parse = cpu_seconds() - c0;
    c0 = cpu_seconds();
    std::vector<sg_event> events = sg_song_events(&song);
    double arrange = cpu_seconds() - c0;
    const double seconds = (double)sg_song_frames(&song) / SG_RATE;

    printf("score: %zu instruments, %zu patterns, %d bars, %zu notes and hits, %.1f s of music\n",
           song.instruments.size(), song.patterns.size(), song.totalbars, events.size(), seconds);
    printf("parse          %8.3f ms cpu\n", parse * 1e3);
    printf("arrangement    %8.3f ms cpu\n", arrange * 1e3);

    for (int r = 0; r < runs; r++) {
        std::vector<int16_t> samples;
        double w0 = platform_now_s();
        c0 = cpu_seconds();
        sg_render_song(&song, &samples);
        double cpu = cpu_seconds() - c0, wall = platform_now_s() - w0;
        printf("render         %8.3f s cpu  %8.3f s wall  %6.1f x real time (cpu)\n", cpu, wall,
               seconds / cpu);
    }

    // The master limiter alone, on three minutes of loud noise.
    const size_t n = (size_t)(seconds * SG_RATE);
    std::vector<float> l(n), r(n);
    sg_noise noise;
    sg_noise_seed(&noise, 1);
    for (size_t i = 0; i < n; i++) {
        l[i] = 1.5f * sg_noise_next(&noise);
        r[i] = 1.5f * sg_noise_next(&noise);
    }
    c0 = cpu_seconds();
    sg_limit(l.data(), r.data(), n, 0.84f, 66, 0.08f);
    printf("limiter        %8.3f s cpu  (%.1f s of stereo)\n", cpu_seconds() - c0, seconds);

    // The reverb alone over the same length.
    sg_reverb rv;
    sg_reverb_init(&rv, 0.86f, 0.35f);
    std::vector<float> wl(n, 0.0f), wr(n, 0.0f);
    c0 = cpu_seconds();
    sg_reverb_process(&rv, l.data(), wl.data(), wr.data(), n);
    printf("reverb         %8.3f s cpu\n", cpu_seconds() - c0);
    sg_reverb_free(&rv);
    return 0;
}
