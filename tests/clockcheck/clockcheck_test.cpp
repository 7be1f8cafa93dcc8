// clockcheck's figures on synthetic clock logs and recordings whose answers
// are known: a steady clock, a juddering one, a backward step, a freeze; a
// noise song heard late by a known time through a mixer at 127/256, with
// stamps delayed as a busy reader's are, with a gap, an underrun, drift and
// a silence of the song's own. Then the program itself on files.

#include <gtest/gtest.h>

#include <math.h>
#include <time.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sound/wavfile.h"
#include "tests/testutil.h"
#include "tools/clockcheck/clockcheck_analysis.h"

namespace {

const double kRate = 44100.0;
const int64_t kStart = 5000000000;  // the first frame's monotonic time

// A log whose frames follow (wall ms, music ms) steps from kStart and music
// position 0.
s_clocklog MakeLog(const std::vector<std::pair<double, double>>& steps)
{
    s_clocklog log;
    log.rate = 44100;
    log.underruns = -1;
    double ns = (double)kStart, music = 0.0;
    log.frames.push_back({kStart, 0.0, 0.0, 2048.0, 3});
    for (const auto& step : steps) {
        ns += step.first * 1e6;
        music += step.second * kRate / 1000.0;
        log.frames.push_back({(int64_t)llround(ns), music, music, 2048.0, 3});
    }
    return log;
}

std::vector<std::pair<double, double>> Repeat(int count, std::vector<std::pair<double, double>> pattern)
{
    std::vector<std::pair<double, double>> steps;
    for (int i = 0; i < count; i++)
        steps.insert(steps.end(), pattern.begin(), pattern.end());
    return steps;
}

// ---------------------------------------------------------------- the clock

struct ClockCase {
    const char* name;
    std::vector<std::pair<double, double>> steps;
    double median, sd, p99, max;  // NAN: not checked
    size_t stills, backward, freezes;
    double freeze_max;
    double frame_median, frame_max;
};

std::vector<ClockCase> ClockCases()
{
    std::vector<ClockCase> cases;
    cases.push_back({"steady", Repeat(600, {{20.0, 20.0}}), 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 20.0, 20.0});
    // The device's position in 512-frame blocks under 17.4 ms frames: one
    // block, then two (after the first move, which starts the clock).
    {
        auto steps = Repeat(1, {{17.4, 17.4}});
        auto judder = Repeat(300, {{17.4, 11.6}, {17.4, 23.2}});
        steps.insert(steps.end(), judder.begin(), judder.end());
        cases.push_back({"judder", steps, 0.0, 5.8, 5.8, 5.8, 0, 0, 0, 0.0, 17.4, 17.4});
    }
    {
        auto steps = Repeat(100, {{20.0, 20.0}});
        steps[50].second = -5.0;  // 25 ms behind the wall clock at once
        steps[70].first = 90.0;   // one long frame, its music step with it
        steps[70].second = 90.0;
        cases.push_back({"backward", steps, 0.0, NAN, NAN, 25.0, 0, 1, 0, 0.0, 20.0, 90.0});
    }
    {
        // Six frames stuck (140 ms until the picture moves again), later two
        // (60 ms: a still, not a freeze).
        auto steps = Repeat(100, {{20.0, 20.0}});
        for (int i = 30; i < 36; i++)
            steps[i].second = 0.0;
        steps[36].second = 140.0;
        steps[60].second = steps[61].second = 0.0;
        steps[62].second = 60.0;
        cases.push_back({"freeze", steps, 0.0, NAN, NAN, 120.0, 8, 0, 1, 140.0, 20.0, 20.0});
    }
    {
        // Standing before the music starts and after it ends is not playing.
        auto steps = Repeat(10, {{20.0, 0.0}});
        auto playing = Repeat(50, {{20.0, 20.0}});
        steps.insert(steps.end(), playing.begin(), playing.end());
        auto after = Repeat(20, {{20.0, 0.0}});
        steps.insert(steps.end(), after.begin(), after.end());
        cases.push_back({"start and end", steps, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 20.0, 20.0});
    }
    return cases;
}

TEST(ClockcheckClock, FiguresOfKnownClocks)
{
    for (const ClockCase& c : ClockCases()) {
        SCOPED_TRACE(c.name);
        s_clocklog log = MakeLog(c.steps);
        s_clockfigures fig;
        clockcheck_clockfigures(log, &fig);
        EXPECT_EQ(fig.frames, c.steps.size() + 1);
        if (!isnan(c.median)) {
            EXPECT_NEAR(fig.err_median_ms, c.median, 1e-3);
        }
        if (!isnan(c.sd)) {
            EXPECT_NEAR(fig.err_sd_ms, c.sd, 1e-3);
        }
        if (!isnan(c.p99)) {
            EXPECT_NEAR(fig.err_p99_ms, c.p99, 1e-3);
        }
        if (!isnan(c.max)) {
            EXPECT_NEAR(fig.err_max_ms, c.max, 1e-3);
        }
        EXPECT_EQ(fig.stills, c.stills);
        EXPECT_EQ(fig.backward, c.backward);
        EXPECT_EQ(fig.freezes, c.freezes);
        EXPECT_NEAR(fig.freeze_max_ms, c.freeze_max, 1e-3);
        EXPECT_NEAR(fig.frame_median_ms, c.frame_median, 1e-3);
        EXPECT_NEAR(fig.frame_max_ms, c.frame_max, 1e-3);
    }
}

TEST(ClockcheckClock, StepsCountOnlyWhileTheMusicMoves)
{
    auto steps = Repeat(10, {{20.0, 0.0}});
    auto playing = Repeat(50, {{20.0, 20.0}});
    steps.insert(steps.end(), playing.begin(), playing.end());
    s_clockfigures fig;
    clockcheck_clockfigures(MakeLog(steps), &fig);
    // The first move starts the clock; the 49 after it are its steps.
    EXPECT_EQ(fig.steps, 49u);
    EXPECT_NEAR(fig.seconds, 1.2, 1e-9);
}

TEST(ClockcheckClock, ReadsTheLogText)
{
    std::string text = "# oskav clock log: device=winmm rate=48000\n"
                       "# mono_ns music_frames heard_frames unheard_frames event\n"
                       "1000000000 441000.000 440998 2048 3\n"
                       "\n"
                       "1016666667 441735.500 441500 1536 4\r\n"
                       "# underruns 2\n";
    s_clocklog log;
    std::string why;
    ASSERT_TRUE(clockcheck_parselog(text, &log, &why)) << why;
    EXPECT_EQ(log.device, "winmm");
    EXPECT_EQ(log.rate, 48000);
    EXPECT_EQ(log.underruns, 2);
    ASSERT_EQ(log.frames.size(), 2u);
    EXPECT_EQ(log.frames[1].ns, 1016666667);
    EXPECT_DOUBLE_EQ(log.frames[1].music, 441735.5);
    EXPECT_DOUBLE_EQ(log.frames[1].heard, 441500.0);
    EXPECT_DOUBLE_EQ(log.frames[1].unheard, 1536.0);
    EXPECT_EQ(log.frames[1].event, 4);

    ASSERT_TRUE(clockcheck_parselog("1 2 3 4 5\n", &log, &why));
    EXPECT_EQ(log.rate, 44100);
    EXPECT_EQ(log.underruns, -1);
}

TEST(ClockcheckClock, RefusesBrokenLines)
{
    const char* broken[] = {
        "1000 2 3 4\n",                  // four numbers
        "1000 2 3 4 5 6\n",              // six
        "1000 2 x 4 5\n",                // a word
        "2000 1 1 1 1\n1000 2 2 2 2\n",  // time back
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        s_clocklog log;
        std::string why;
        EXPECT_FALSE(clockcheck_parselog(std::string("# c\n") + text, &log, &why));
        EXPECT_NE(why.find("line "), std::string::npos) << why;
    }
}

TEST(ClockcheckClock, Quantiles)
{
    std::vector<double> v = {5, 1, 4, 2, 3};
    EXPECT_DOUBLE_EQ(clockcheck_quantile(v, 0.5), 3.0);
    EXPECT_DOUBLE_EQ(clockcheck_quantile(v, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(clockcheck_quantile(v, 1.0), 5.0);
    EXPECT_DOUBLE_EQ(clockcheck_quantile(v, 0.125), 1.5);
    std::vector<double> even = {1, 2, 3, 10};
    EXPECT_DOUBLE_EQ(clockcheck_quantile(even, 0.5), 2.5);
}

// ---------------------------------------------------------------- the sound

// A recording of what the monitor played, made the way parec and clockcheck
// stamp would: 88-frame reads, each stamped a little after its last frame,
// some of them late.
struct Recording {
    std::vector<int16_t> samples;
    std::vector<s_stamp> stamps;
};

struct SyncCase {
    const char* name;
    int lead;       // frames the picture is ahead of the sound
    double gap_at;  // seconds into the picture's run where the sound stops (0: never)
    double gap;     // for this long
    bool resumes;   // after the gap the song goes on where it stopped (an underrun), else where it would be
    double drift;   // the sound's clock against the monotonic one, in ppm
    double song_silence_at;  // seconds of the song where it is silent itself for 0.5 s (0: never)
    // Expected; NAN not checked.
    double lead_median, lead_p5, lead_p95;
    size_t dropouts;
    double dropout_ms;
    double drift_ppm;
};

const double kSeconds = 10.0;     // the picture's run
const double kSongStart = 1.0;    // song position of the first frame
const double kRecordEarly = 0.3;  // the recording starts this much before the picture
const double kRecordLate = 0.5;   // and ends this much after its last frame

std::vector<int16_t> NoiseSong(double seconds, unsigned seed, double silence_at)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-12000, 12000);
    size_t frames = (size_t)(seconds * kRate);
    std::vector<int16_t> song(frames * 2);
    for (size_t i = 0; i < song.size(); i++)
        song[i] = (int16_t)value(random);
    if (silence_at > 0.0)
        for (size_t i = (size_t)(silence_at * kRate); i < (size_t)((silence_at + 0.5) * kRate); i++)
            song[2 * i] = song[2 * i + 1] = 0;
    return song;
}

// The picture runs at song time from kSongStart, 60 frames a second.
s_clocklog PictureLog()
{
    s_clocklog log;
    log.rate = 44100;
    log.underruns = -1;
    for (int i = 0; i <= (int)(kSeconds * 60); i++) {
        int64_t ns = kStart + (int64_t)i * 1000000000 / 60;
        double music = kSongStart * kRate + (double)(ns - kStart) * kRate / 1e9;
        log.frames.push_back({ns, music, music, 2048.0, 3});
    }
    return log;
}

Recording Record(const std::vector<int16_t>& song, const SyncCase& c, unsigned seed)
{
    Recording r;
    size_t frames = (size_t)((kSeconds + kRecordEarly + kRecordLate) * kRate);
    double origin = (double)kStart - kRecordEarly * 1e9;  // when frame 0 reached the monitor
    double speed = 1.0 + c.drift * 1e-6;                  // monitor frames per monotonic sample period
    int64_t gapstart = (int64_t)((kRecordEarly + c.gap_at) * kRate);
    int64_t gapend = gapstart + (int64_t)(c.gap * kRate);
    for (size_t f = 0; f < frames; f++) {
        int64_t at = (int64_t)f - (int64_t)(kRecordEarly * kRate) + (int64_t)(kSongStart * kRate) - c.lead;
        bool silent = c.gap > 0.0 && (int64_t)f >= gapstart && (int64_t)f < gapend;
        if (c.resumes && c.gap > 0.0 && (int64_t)f >= gapend)
            at -= gapend - gapstart;
        for (int ch = 0; ch < 2; ch++) {
            int v = 0;
            if (!silent && at >= 0 && at < (int64_t)song.size() / 2)
                v = (int)lround(song[2 * (size_t)at + (size_t)ch] * 127.0 / 256.0);
            r.samples.push_back((int16_t)v);
        }
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> late(0.0, 8e6);
    for (size_t end = 88; end <= frames; end += 88) {
        double ns = origin + (double)(end - 1) * 1e9 / (kRate * speed) + 2e5;
        if (random() % 4 == 0)
            ns += late(random);  // the reader was not running
        if (!r.stamps.empty())
            ns = std::max(ns, (double)r.stamps.back().ns);
        r.stamps.push_back({(int64_t)ns, (int64_t)end * 4});
    }
    return r;
}

std::vector<SyncCase> SyncCases()
{
    const double lead = 1985 * 1000.0 / kRate;   // 45.01 ms, as ALSA's pulse plugin holds
    const double wine = 15435 * 1000.0 / kRate;  // 350 ms, as Wine does
    return {
        {"in step", 1985, 0, 0, false, 0, 0, lead, lead, lead, 0, 0.0, 0.0},
        {"far ahead", 15435, 0, 0, false, 0, 0, wine, wine, wine, 0, 0.0, 0.0},
        {"lost sound", 1985, 7.0, 0.3, false, 0, 0, lead, lead, lead, 1, 300.0, 0.0},
        // After an underrun the song goes on from where it stopped, 300 ms
        // later than the picture: the last quarter of the run is behind.
        {"underrun", 1985, 7.0, 0.3, true, 0, 0, lead, lead, lead + 300.0, 1, 300.0, NAN},
        // The sound stops for good while the picture goes on: silent until
        // the picture's last frame.
        {"sound stops", 1985, 6.0, 4.5, false, 0, 0, lead, lead, lead, 1, 4000.0, 0.0},
        {"drift", 1985, 0, 0, false, 200.0, 0, NAN, NAN, NAN, 0, 0.0, 200.0},
        {"song's own silence", 1985, 0, 0, false, 0, 5.0, lead, lead, lead, 0, 0.0, 0.0},
    };
}

TEST(ClockcheckSync, FiguresOfKnownRecordings)
{
    s_clocklog log = PictureLog();
    unsigned seed = 1;
    for (const SyncCase& c : SyncCases()) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> song = NoiseSong(kSeconds + 3.0, 7, c.song_silence_at);
        Recording r = Record(song, c, seed++);
        s_syncfigures fig;
        std::string why;
        ASSERT_TRUE(clockcheck_syncfigures(log, song.data(), song.size() / 2, r.samples.data(),
                                           r.samples.size() / 2, r.stamps, &fig, &why))
            << why;
        // Every window in the picture's run found, but those the gap touches.
        size_t missed = c.gap > 0.0 ? (size_t)ceil(c.gap * kRate / kClockcheckWindow) + 1 : 0;
        if (c.song_silence_at > 0.0)
            missed = (size_t)ceil(0.5 * kRate / kClockcheckWindow) + 1;
        EXPECT_NEAR((double)fig.windows, kSeconds * kRate / kClockcheckWindow, 2.0);
        EXPECT_GE(fig.matched + missed, fig.windows);
        if (!isnan(c.lead_median)) {
            EXPECT_NEAR(fig.lead_median_ms, c.lead_median, 1.0);
        }
        if (!isnan(c.lead_p5)) {
            EXPECT_NEAR(fig.lead_p5_ms, c.lead_p5, 1.0);
        }
        if (!isnan(c.lead_p95)) {
            EXPECT_NEAR(fig.lead_p95_ms, c.lead_p95, 1.0);
        }
        EXPECT_EQ(fig.dropouts, c.dropouts);
        EXPECT_NEAR(fig.dropout_ms, c.dropout_ms, 1.0);
        if (!isnan(c.drift_ppm)) {
            EXPECT_NEAR(fig.drift_ppm, c.drift_ppm, 5.0);
        }
    }
}

TEST(ClockcheckSync, AnotherSongIsNotFound)
{
    std::vector<int16_t> song = NoiseSong(kSeconds + 3.0, 7, 0.0);
    std::vector<int16_t> other = NoiseSong(kSeconds + 3.0, 8, 0.0);
    SyncCase c = {"", 1985, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0};
    Recording r = Record(other, c, 1);
    s_syncfigures fig;
    std::string why;
    EXPECT_FALSE(clockcheck_syncfigures(PictureLog(), song.data(), song.size() / 2, r.samples.data(),
                                        r.samples.size() / 2, r.stamps, &fig, &why));
    EXPECT_EQ(fig.matched, 0u);
    EXPECT_FALSE(why.empty());
}

// The sound never reached the device's output: one dropout as long as the
// log, and no lead.
TEST(ClockcheckSync, SilenceAllThroughIsOneDropout)
{
    std::vector<int16_t> song = NoiseSong(kSeconds + 3.0, 7, 0.0);
    SyncCase c = {"", 1985, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0};
    Recording r = Record(song, c, 1);
    std::fill(r.samples.begin(), r.samples.end(), (int16_t)0);
    s_syncfigures fig;
    std::string why;
    ASSERT_TRUE(clockcheck_syncfigures(PictureLog(), song.data(), song.size() / 2, r.samples.data(),
                                       r.samples.size() / 2, r.stamps, &fig, &why))
        << why;
    EXPECT_EQ(fig.matched, 0u);
    EXPECT_EQ(fig.dropouts, 1u);
    EXPECT_NEAR(fig.dropout_ms, kSeconds * 1000.0, 1.0);
    EXPECT_TRUE(isnan(fig.lead_median_ms));
    EXPECT_TRUE(isnan(fig.drift_ppm));
}

// Reads taken late do not move the time of a frame: the least delayed read
// nearby says when it was played.
TEST(ClockcheckSync, RecordTimeFromTheLeastDelayedRead)
{
    SyncCase c = {"", 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<int16_t> song = NoiseSong(1.0, 7, 0.0);
    Recording r = Record(song, c, 3);
    double origin = (double)kStart - kRecordEarly * 1e9;
    for (double f : {0.0, 1000.0, 44100.0, 200000.0, 450000.0}) {
        double ns = 0.0;
        ASSERT_TRUE(clockcheck_recordtime(r.stamps, 44100, f, &ns)) << f;
        EXPECT_NEAR(ns, origin + f * 1e9 / kRate + 2e5, 1e3) << f;
    }
    double ns = 0.0;
    EXPECT_FALSE(clockcheck_recordtime(r.stamps, 44100, -1.0, &ns));
    EXPECT_FALSE(clockcheck_recordtime(r.stamps, 44100, (double)(r.stamps.back().bytes / 4), &ns));
}

TEST(ClockcheckSync, PictureBetweenFrames)
{
    s_clocklog log = MakeLog({{20.0, 20.0}, {20.0, 0.0}, {20.0, 40.0}});
    double p = 0.0;
    ASSERT_TRUE(clockcheck_pictureat(log, kStart + 10000000, &p));
    EXPECT_NEAR(p, 441.0, 1e-6);
    ASSERT_TRUE(clockcheck_pictureat(log, kStart + 30000000, &p));
    EXPECT_NEAR(p, 882.0, 1e-6);
    ASSERT_TRUE(clockcheck_pictureat(log, kStart + 50000000, &p));
    EXPECT_NEAR(p, 882.0 + 882.0, 1e-6);
    ASSERT_TRUE(clockcheck_pictureat(log, kStart + 60000000, &p));
    EXPECT_NEAR(p, 2646.0, 1e-6);
    EXPECT_FALSE(clockcheck_pictureat(log, kStart - 1, &p));
    EXPECT_FALSE(clockcheck_pictureat(log, kStart + 60000001, &p));
}

// ---------------------------------------------------------------- the program

class ClockcheckProgram : public testing::Test {
protected:
    int Run(const std::string& arguments, std::string* out, std::string* err)
    {
        std::string errfile = dir_.file("stderr.txt");
        out->clear();
        int status = testutil::RunCommand(std::string(CLOCKCHECK_PATH) + " " + arguments + " 2>" + errfile,
                                          out, false);
        *err = testutil::ReadFile(errfile);
        return status;
    }

    // key=value words of the output line that starts with group.
    static std::map<std::string, std::string> Keys(const std::string& out, const std::string& group)
    {
        std::map<std::string, std::string> keys;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word != group)
                continue;
            while (words >> word) {
                size_t eq = word.find('=');
                if (eq != std::string::npos)
                    keys[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
        return keys;
    }

    testutil::TempDir dir_;
};

TEST_F(ClockcheckProgram, StampKeepsEveryByteAndCountsThem)
{
    std::string bytes;
    for (int i = 0; i < 300000; i++)
        bytes += (char)(i * 7 + i / 251);
    ASSERT_TRUE(testutil::WriteFile(dir_.file("in.pcm"), bytes));
    std::string out, err;
    ASSERT_EQ(Run("stamp " + dir_.file("rec") + " < " + dir_.file("in.pcm"), &out, &err), 0) << err;
    EXPECT_EQ(testutil::ReadFile(dir_.file("rec.raw")), bytes);
    std::vector<s_stamp> stamps;
    std::string why;
    ASSERT_TRUE(clockcheck_parsestamps(testutil::ReadFile(dir_.file("rec.stamps")), &stamps, &why)) << why;
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.back().bytes, (int64_t)bytes.size());
    // Small reads: a file this size is not taken in one.
    EXPECT_GT(stamps.size(), 10u);
    EXPECT_GT(stamps.front().bytes, 0);
}

int64_t ClockNs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// The stamps come from the clock asked for: taken between two readings of
// it around the run. (CLOCK_MONOTONIC and CLOCK_MONOTONIC_RAW part as soon
// as the system's time has been slewed.)
TEST_F(ClockcheckProgram, StampsWithTheClockAskedFor)
{
    struct {
        const char* option;
        clockid_t clock;
    } cases[] = {{"", CLOCK_MONOTONIC},
                 {"--clock monotonic ", CLOCK_MONOTONIC},
                 {"--clock raw ", CLOCK_MONOTONIC_RAW}};
    ASSERT_TRUE(testutil::WriteFile(dir_.file("in.pcm"), std::string(20000, 'x')));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::string out, err;
        int64_t before = ClockNs(c.clock);
        ASSERT_EQ(Run(std::string("stamp ") + c.option + dir_.file("rec") + " < " + dir_.file("in.pcm"), &out,
                      &err),
                  0)
            << err;
        int64_t after = ClockNs(c.clock);
        std::vector<s_stamp> stamps;
        std::string why;
        ASSERT_TRUE(clockcheck_parsestamps(testutil::ReadFile(dir_.file("rec.stamps")), &stamps, &why))
            << why;
        ASSERT_FALSE(stamps.empty());
        EXPECT_GE(stamps.front().ns, before);
        EXPECT_LE(stamps.back().ns, after);
    }
}

TEST_F(ClockcheckProgram, AnalysesFiles)
{
    SyncCase c = SyncCases()[0];
    std::vector<int16_t> song = NoiseSong(kSeconds + 3.0, 7, 0.0);
    Recording r = Record(song, c, 5);
    s_clocklog log = PictureLog();
    std::string text = "# oskav clock log: device=alsa rate=44100\n"
                       "# mono_ns music_frames heard_frames unheard_frames event\n";
    char line[128];
    for (const s_clockframe& f : log.frames) {
        snprintf(line, sizeof line, "%lld %.3f %.0f %.0f %d\n", (long long)f.ns, f.music, f.heard, f.unheard,
                 f.event);
        text += line;
    }
    text += "# underruns 2\n";
    ASSERT_TRUE(testutil::WriteFile(dir_.file("clock.log"), text));
    ASSERT_EQ(wavfile_write(dir_.file("song.wav").c_str(), song.data(), song.size() / 2, 2, 44100), 1);
    std::string stamps;
    for (const s_stamp& s : r.stamps)
        stamps += std::to_string(s.ns) + " " + std::to_string(s.bytes) + "\n";
    ASSERT_TRUE(testutil::WriteFile(dir_.file("rec.stamps"), stamps));
    std::string raw((const char*)r.samples.data(), r.samples.size() * 2);
    ASSERT_TRUE(testutil::WriteFile(dir_.file("rec.raw"), raw));

    std::string out, err;
    ASSERT_EQ(Run("analyse " + dir_.file("clock.log") + " --song " + dir_.file("song.wav") + " --recording " +
                      dir_.file("rec"),
                  &out, &err),
              0)
        << err;
    auto clock = Keys(out, "clock");
    EXPECT_EQ(clock["frames"], std::to_string(log.frames.size()));
    EXPECT_NEAR(atof(clock["err_max_ms"].c_str()), 0.0, 0.01);
    EXPECT_EQ(clock["stills"], "0");
    EXPECT_EQ(clock["underruns"], "2");
    auto sync = Keys(out, "sync");
    EXPECT_NEAR(atof(sync["lead_median_ms"].c_str()), 1985 * 1000.0 / kRate, 1.0);
    EXPECT_EQ(sync["dropouts"], "0");
    EXPECT_EQ(sync["underruns"], "2");
    EXPECT_TRUE(sync.count("drift_ppm") && sync.count("lead_p5_ms") && sync.count("lead_p95_ms")) << out;

    // The clock figures alone, from the log.
    ASSERT_EQ(Run("analyse " + dir_.file("clock.log"), &out, &err), 0) << err;
    EXPECT_EQ(Keys(out, "clock")["frames"], std::to_string(log.frames.size()));
    EXPECT_TRUE(Keys(out, "sync").empty()) << out;
}

TEST_F(ClockcheckProgram, UsageAndFailures)
{
    struct {
        std::string arguments;
        int status;
        std::string message;  // in standard error
    } cases[] = {
        {"", 2, "usage:"},
        {"stamp", 2, "usage:"},
        {"analyse", 2, "usage:"},
        {"analyse LOG --song", 2, "usage:"},
        {"analyse LOG --song x.wav", 2, "--song and --recording go together"},
        {"measure LOG", 2, "usage:"},
        {"stamp --clock realtime OUT", 2, "usage:"},
        {"analyse " + dir_.file("none.log"), 1, "clockcheck: " + dir_.file("none.log") + ": No such file"},
        {"analyse " + dir_.file("bad.log"), 1,
         "clockcheck: " + dir_.file("bad.log") + ": line 2: not five numbers"},
        {"analyse " + dir_.file("good.log") + " --song " + dir_.file("bad.log") + " --recording " +
             dir_.file("r"),
         1, "clockcheck: " + dir_.file("bad.log") + ": not a 16-bit PCM WAV"},
        {"stamp " + dir_.file("no/such/folder/rec") + " < /dev/null", 1,
         "clockcheck: " + dir_.file("no/such/folder/rec.raw")},
    };
    ASSERT_TRUE(testutil::WriteFile(dir_.file("bad.log"), "# oskav clock log\n1 2 3\n"));
    ASSERT_TRUE(testutil::WriteFile(dir_.file("good.log"), "1000 0 0 0 0\n2000 10 10 0 0\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string out, err;
        EXPECT_EQ(Run(c.arguments, &out, &err), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

}  // namespace
