// clockcheck: measures the clock a viewer of the player sees.
//
//   clockcheck stamp [--clock monotonic|raw] OUT
//       Reads raw PCM from standard input (parec's 16-bit stereo) in small
//       reads and writes it to OUT.raw, and to OUT.stamps one line per read:
//       CLOCK_MONOTONIC in ns right after the read, and the bytes so far.
//       --clock raw stamps with CLOCK_MONOTONIC_RAW instead, the clock
//       Wine's performance counter reads (the Windows player's clock).
//   clockcheck analyse LOG [--song WAV --recording OUT]
//       Reads the player's clock log (oskav --clock-log LOG) and prints
//           clock frames=... seconds=... steps=... frame_median_ms=... frame_max_ms=...
//                 err_median_ms=... err_sd_ms=...
//                 err_p99_ms=... err_max_ms=... stills=... backward=... freezes=...
//                 freeze_max_ms=... underruns=...
//       (one line) and, with the song and a recording made by stamp,
//           sync windows=... matched=... lead_median_ms=... lead_p5_ms=... lead_p95_ms=...
//                dropouts=... dropout_ms=... underruns=... drift_ppm=...
//       underruns= is "na" when the log does not say; the lead and the
//       drift are "na" when the recording is silent all through the log.
//
// Exit 0 done, 1 failed (a file unreadable or malformed, nothing of the
// recording found in the song), 2 usage. Linux only.

#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/clockcheck/clockcheck_analysis.h"
#include "tools/toolfile/toolfile.h"

static void usage()
{
    fprintf(stderr, "usage: clockcheck stamp [--clock monotonic|raw] OUT < pcm\n"
                    "       clockcheck analyse LOG [--song WAV --recording OUT]\n");
}

static int fail(const std::string& thing, const std::string& reason)
{
    fprintf(stderr, "clockcheck: %s: %s\n", thing.c_str(), reason.c_str());
    return 1;
}

// ---------------------------------------------------------------- stamp

static volatile sig_atomic_t stopped = 0;

static void on_stop(int)
{
    stopped = 1;
}

static uint64_t now_ns(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

static int stamp(const std::string& out, clockid_t clock)
{
    std::string rawname = out + ".raw", stampname = out + ".stamps";
    FILE* raw = fopen(rawname.c_str(), "wb");
    if (raw == nullptr)
        return fail(rawname, strerror(errno));
    FILE* stamps = fopen(stampname.c_str(), "w");
    if (stamps == nullptr) {
        fclose(raw);
        return fail(stampname, strerror(errno));
    }
    // Interrupted, the files are still closed whole (the read returns).
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_stop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Small reads: each stamp should be taken as soon as its sound is
    // there, and parec hands over a few ms at a time.
    char buffer[4096];
    long long total = 0;
    bool ok = true;
    while (!stopped) {
        ssize_t got = read(0, buffer, sizeof buffer);
        uint64_t now = now_ns(clock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            fail("standard input", strerror(errno));
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (fwrite(buffer, 1, (size_t)got, raw) != (size_t)got ||
            fprintf(stamps, "%llu %lld\n", (unsigned long long)now, total) < 0) {
            ok = false;
            fail(rawname, "cannot write");
            break;
        }
    }
    if (fclose(raw) != 0 && ok) {
        ok = false;
        fail(rawname, "cannot write");
    }
    if (fclose(stamps) != 0 && ok) {
        ok = false;
        fail(stampname, "cannot write");
    }
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------- analyse

static int analyse(const std::string& logname, const std::string& songname, const std::string& out)
{
    std::string text, why;
    if (!toolfile_read(logname, &text))
        return fail(logname, strerror(errno));
    s_clocklog log;
    if (!clockcheck_parselog(text, &log, &why))
        return fail(logname, why);
    std::string underruns = log.underruns < 0 ? "na" : std::to_string(log.underruns);

    s_clockfigures c;
    clockcheck_clockfigures(log, &c);
    printf("clock frames=%zu seconds=%.1f steps=%zu frame_median_ms=%.1f frame_max_ms=%.1f "
           "err_median_ms=%.2f err_sd_ms=%.2f err_p99_ms=%.2f "
           "err_max_ms=%.2f stills=%zu backward=%zu freezes=%zu freeze_max_ms=%.0f underruns=%s\n",
           c.frames, c.seconds, c.steps, c.frame_median_ms, c.frame_max_ms, c.err_median_ms, c.err_sd_ms,
           c.err_p99_ms, c.err_max_ms, c.stills, c.backward, c.freezes, c.freeze_max_ms, underruns.c_str());
    fflush(stdout);
    if (out.empty())
        return 0;

    std::vector<int16_t> song;
    if (!toolfile_song(songname, log.rate, &song, &why))
        return fail(songname, why);
    std::string raw, stamptext;
    if (!toolfile_read(out + ".raw", &raw))
        return fail(out + ".raw", strerror(errno));
    if (!toolfile_read(out + ".stamps", &stamptext))
        return fail(out + ".stamps", strerror(errno));
    std::vector<s_stamp> stamps;
    if (!clockcheck_parsestamps(stamptext, &stamps, &why))
        return fail(out + ".stamps", why);
    std::vector<int16_t> recording(raw.size() / 4 * 2);
    for (size_t i = 0; i < recording.size(); i++)
        recording[i] = (int16_t)(uint16_t)((uint8_t)raw[2 * i] | ((uint8_t)raw[2 * i + 1] << 8));

    s_syncfigures s;
    if (!clockcheck_syncfigures(log, song.data(), song.size() / 2, recording.data(), recording.size() / 2,
                                stamps, &s, &why))
        return fail(out + ".raw", why);
    printf("sync windows=%zu matched=%zu lead_median_ms=%s lead_p5_ms=%s lead_p95_ms=%s dropouts=%zu "
           "dropout_ms=%.0f underruns=%s drift_ppm=%s\n",
           s.windows, s.matched, toolfile_figure(s.lead_median_ms, 1).c_str(), toolfile_figure(s.lead_p5_ms, 1).c_str(),
           toolfile_figure(s.lead_p95_ms, 1).c_str(), s.dropouts, s.dropout_ms, underruns.c_str(),
           toolfile_figure(s.drift_ppm, 0).c_str());
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "stamp") == 0)
        return stamp(argv[2], CLOCK_MONOTONIC);
    if (argc == 5 && strcmp(argv[1], "stamp") == 0 && strcmp(argv[2], "--clock") == 0) {
        if (strcmp(argv[3], "monotonic") == 0)
            return stamp(argv[4], CLOCK_MONOTONIC);
        if (strcmp(argv[3], "raw") == 0)
            return stamp(argv[4], CLOCK_MONOTONIC_RAW);
    }
    if (argc >= 3 && strcmp(argv[1], "analyse") == 0) {
        std::string song, out;
        for (int i = 3; i < argc; i++) {
            if (strcmp(argv[i], "--song") == 0 && i + 1 < argc) {
                song = argv[++i];
            } else if (strcmp(argv[i], "--recording") == 0 && i + 1 < argc) {
                out = argv[++i];
            } else {
                usage();
                return 2;
            }
        }
        if (song.empty() != out.empty()) {
            fprintf(stderr, "clockcheck: --song and --recording go together\n");
            usage();
            return 2;
        }
        return analyse(argv[2], song, out);
    }
    usage();
    return 2;
}
