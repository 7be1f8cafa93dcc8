// The show's music and running order as the build makes them: the render is
// the same every time, oskav.wav has the layout the show's reader accepts
// and the loudness the mixer expects, the bands move, and timing.dat puts
// every event on the song's grid, read through the show's own timing code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/corefile/corefile.h"
#include "demo/catalogue.h"
#include "demo/demotiming.h"
#include "sound/coresound.h"
#include "sound/loadwav.h"
#include "tests/testutil.h"
#include "tools/songgen/songgen_render.h"
#include "tools/songgen/songgen_score.h"
#include "tools/songgen/songgen_tones.h"

namespace {

// The show's clock: a script unit is two stored units; the frame loop hands
// the timing half the play position and divides it by 1504 (half a row at
// the tempo 131.0), so a stored unit is 3008 frames and a script unit 6016.
const int kUnitFrames = 6016;
const int kDivider = 1504;
const int kScenes = CATALOGUE_NUMSCENES;
const int kTransitions = CATALOGUE_NUMTRANSITIONS;
// The show's transitions: duration in script units and placement, by index.
#define TRANSITION_UNITS(program, duration, ...) duration,
const int kTransitionUnits[kTransitions] = {CATALOGUE_TRANSITIONS(TRANSITION_UNITS)};
#undef TRANSITION_UNITS
#define TRANSITION_PLACEMENT(program, duration, mode, smoothwidth, custom, placement) placement,
const int kTransitionPlacement[kTransitions] = {CATALOGUE_TRANSITIONS(TRANSITION_PLACEMENT)};
#undef TRANSITION_PLACEMENT

std::string ScorePath()
{
    return testutil::SourceDir() + "/data/music/oskav.score";
}

std::string StageDir()
{
    return testutil::BuildDir() + "/data/stage";
}

sg_song LoadSong()
{
    sg_song song;
    std::string error;
    EXPECT_EQ(sg_score_load(ScorePath().c_str(), &song, &error), 1) << error;
    return song;
}

// Mounts dir as the core file system's root, keeping the working folder.
void MountDirectory(const std::string& dir)
{
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(1, corefile_mountimage(dir.c_str(), COREFILE_MOUNT_DIRECTORY));
    ASSERT_EQ(0, chdir(cwd));
}

uint32_t Le32(const std::string& b, size_t at)
{
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

uint16_t Le16(const std::string& b, size_t at)
{
    return (uint16_t)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8);
}

// ---------------------------------------------------------------- rendering

// Two bars of the real instruments and patterns: every kind of voice, the
// sends and the limiter, short enough to render twice.
std::string ShortScore()
{
    const std::string dir = testutil::SourceDir() + "/data/music/";
    return "include " + dir + "instruments.score\n" + "include " + dir + "patterns.score\n" +
           "section a 2\n"
           "play kick kick_4\nplay snare snare_fill3\nplay hat hat_16o\nplay ohat ohat_off\n"
           "play crash crash_1\nplay tick tick_c\nplay bass bass_roll\nplay pad pad_bar\n"
           "play lead hook_a\nplay arp arp_a\nplay stab stab_a\nplay riser swell\n"
           "auto arp cutoff 0.2 1.5\n";
}

TEST(SonggenSong, RenderingIsTheSameEveryTime)
{
    testutil::TempDir dir;
    ASSERT_TRUE(testutil::WriteFile(dir.file("short.score"), ShortScore()));
    sg_song song;
    std::string error;
    ASSERT_EQ(sg_score_load(dir.file("short.score").c_str(), &song, &error), 1) << error;
    std::vector<int16_t> first, second;
    sg_render_song(&song, &first);
    sg_render_song(&song, &second);
    ASSERT_EQ(first.size(), 2 * (size_t)sg_song_frames(&song));
    EXPECT_TRUE(first == second);

    // It is music, not silence, and the limiter kept it off the rails.
    int loud = 0, rails = 0;
    for (int16_t v : first) {
        loud += std::abs(v) > 8000;
        rails += v == 32767 || v <= -32767;
    }
    EXPECT_GT(loud, 1000);
    EXPECT_EQ(rails, 0);

    // The tool, in its own process, writes exactly these samples after the
    // canonical header.
    std::string out;
    ASSERT_EQ(testutil::RunCommand(std::string(SONGGEN_EXE) + " render " + dir.file("short.score") + " " +
                                       dir.file("short.wav"),
                                   &out),
              0)
        << out;
    std::string wav = testutil::ReadFile(dir.file("short.wav"));
    ASSERT_EQ(wav.size(), 44 + 2 * first.size());
    EXPECT_EQ(memcmp(wav.data() + 44, first.data(), 2 * first.size()), 0);
    EXPECT_FALSE(testutil::FileExists(dir.file("short.wav.part")));

    // The tool reads it back for the steady-tone scan: two bars are one
    // window.
    ASSERT_EQ(testutil::RunCommand(std::string(SONGGEN_EXE) + " tones " + dir.file("short.wav"), &out), 0)
        << out;
    EXPECT_NE(out.find("1 windows of 4 s"), std::string::npos) << out;
}

TEST(SonggenSong, TheToolReportsWhatItCannotDo)
{
    testutil::TempDir dir;
    ASSERT_TRUE(testutil::WriteFile(dir.file("bad.score"), "section a 1\nplay nobody p\n"));
    const std::vector<int16_t> quiet(2 * 44100, 0);
    ASSERT_EQ(sg_wav_write(dir.file("quiet.wav").c_str(), quiet.data(), 44100, 2, 44100), 1);
    struct Case {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"render " + dir.file("bad.score") + " " + dir.file("x.wav"), 1,
         "bad.score:2: unknown instrument: nobody"},
        {"render " + dir.file("none.score") + " " + dir.file("x.wav"), 1, "cannot read"},
        {"render " + ScorePath() + " " + dir.file("no/such/folder/x.wav"), 1, "cannot write"},
        {"render " + ScorePath(), 2, "usage"},
        {"play " + ScorePath(), 2, "usage"},
        {"tones " + dir.file("none.wav"), 1, "none.wav: cannot read the file"},
        {"tones " + ScorePath(), 1, "oskav.score: not a 16-bit stereo 44100 Hz WAV"},
        {"report " + dir.file("none.wav"), 1, "none.wav: cannot read the file"},
        {"report " + ScorePath(), 1, "oskav.score: not a 16-bit stereo 44100 Hz WAV"},
        {"report " + dir.file("quiet.wav") + " " + dir.file("none.dat"), 1, "none.dat: cannot read the file"},
        {"report " + dir.file("quiet.wav") + " " + dir.file("bad.score"), 1, "bad.score: no event lines"},
        {"report " + dir.file("quiet.wav") + " a b", 2, "usage"},
        // Without a script beside it, the song alone; silence reads as such.
        {"report " + dir.file("quiet.wav"), 0, "integrated loudness: file    -inf LUFS"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(testutil::RunCommand(std::string(SONGGEN_EXE) + " " + c.args, &out), c.status) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    EXPECT_FALSE(testutil::FileExists(dir.file("x.wav")));
}

// ---------------------------------------------------------------- the staged music

class StagedMusic : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = StageDir() + "/oskav.wav";
        if (!testutil::FileExists(path_))
            GTEST_SKIP() << "the build has not rendered " << path_ << " (OSKAV_BUILD_DATA off)";
        bytes_ = testutil::ReadFile(path_);
    }
    std::string path_;
    std::string bytes_;
};

TEST_F(StagedMusic, CanonicalHeaderReadByTheShowsReader)
{
    const sg_song song = LoadSong();
    const uint32_t frames = (uint32_t)sg_song_frames(&song);
    ASSERT_EQ(bytes_.size(), 44u + 4u * frames);
    EXPECT_EQ(bytes_.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(bytes_, 4), 36u + 4u * frames);
    EXPECT_EQ(bytes_.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(bytes_, 16), 16u);
    EXPECT_EQ(Le16(bytes_, 20), 1);  // PCM
    EXPECT_EQ(Le16(bytes_, 22), 2);  // stereo
    EXPECT_EQ(Le32(bytes_, 24), 44100u);
    EXPECT_EQ(Le32(bytes_, 28), 44100u * 4u);
    EXPECT_EQ(Le16(bytes_, 32), 4);
    EXPECT_EQ(Le16(bytes_, 34), 16);
    EXPECT_EQ(bytes_.substr(36, 4), "data");
    EXPECT_EQ(Le32(bytes_, 40), 4u * frames);

    MountDirectory(StageDir());
    s_sound s = s_sound();
    testing::internal::CaptureStdout();
    int loaded = Soundsystem_LoadWAV("oskav.wav", &s);
    testing::internal::GetCapturedStdout();
    corefile_closeimage();
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.frequency, 44100u);
    EXPECT_EQ(s.samples, frames);
    EXPECT_EQ(s.size, 4u * frames);
    EXPECT_EQ(memcmp(s.data, bytes_.data() + 44, s.size), 0);
    free(s.data);

    // About three minutes.
    EXPECT_GE(frames, 165u * 44100u);
    EXPECT_LE(frames, 210u * 44100u);
}

TEST_F(StagedMusic, NoClippedSamplesAndTheSongEndsInSilence)
{
    const size_t n = (bytes_.size() - 44) / 2;
    const int16_t* v = (const int16_t*)(bytes_.data() + 44);
    size_t rails = 0;
    int peak = 0;
    for (size_t i = 0; i < n; i++) {
        rails += v[i] >= 32767 || v[i] <= -32767;
        peak = std::max(peak, std::abs((int)v[i]));
    }
    EXPECT_EQ(rails, 0u);
    EXPECT_GT(peak, 16384);  // mastered, not left quiet
    // The last tenth of a second is (all but) silent: the ending rang out.
    int tail = 0;
    for (size_t i = n - 8820; i < n; i++)
        tail = std::max(tail, std::abs((int)v[i]));
    EXPECT_LT(tail, 100);
}

// The figures ffmpeg's EBU R128 meter gives: integrated loudness and true
// peak. The player's mixer gives each side 127/256 of the file at centre
// pan: what it plays sits between -16 and -14 LUFS, where players and video
// sites play.
TEST_F(StagedMusic, LoudnessAndTruePeakForTheMixer)
{
    std::string out;
    if (testutil::RunCommand("command -v ffmpeg", &out) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(testutil::RunCommand(
                  "ffmpeg -hide_banner -nostats -i " + path_ + " -af ebur128=peak=true -f null - 2>&1", &out),
              0);
    size_t summary = out.find("Summary:");
    ASSERT_NE(summary, std::string::npos) << out;
    std::string s = out.substr(summary);
    size_t i = s.find("I:"), p = s.find("Peak:");
    ASSERT_NE(i, std::string::npos);
    ASSERT_NE(p, std::string::npos);
    double lufs = atof(s.c_str() + i + 2), peak = atof(s.c_str() + p + 5);
    EXPECT_GE(lufs, -14.0);
    EXPECT_LE(lufs, -9.0);
    EXPECT_LE(peak, -1.0);
    const double played = lufs + 20.0 * std::log10(127.0 / 256.0);
    EXPECT_GE(played, -16.0) << lufs;
    EXPECT_LE(played, -14.0) << lufs;
}

// The song as songgen's report measures it: a natural tilt, drops that rise
// over what comes before them, a breakdown that falls away, and the level
// as played. Events by the running order: 3 fibres, 4 the first drop,
// 5 hands, 6 the breakdown, 7 the build, 8 the peak.
TEST_F(StagedMusic, ReportShowsATiltDropsAndTheLevelAsPlayed)
{
    std::string out;
    ASSERT_EQ(testutil::RunCommand(std::string(SONGGEN_EXE) + " report " + path_ + " " + testutil::SourceDir() +
                                       "/data/timing.dat",
                                   &out),
              0)
        << out;
    std::map<std::string, std::vector<double>> rows;
    std::istringstream in(out);
    std::string line;
    double tilt8 = 0, tilt16 = 0, step = 99, played = 0, truepeak = 0;
    long clipped = -1;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string a, b;
        f >> a;
        if (a == "event") {
            f >> b;
            a += " " + b;
        }
        if (a == "song" || a.rfind("event ", 0) == 0) {
            std::vector<double> v;
            double x;
            while (f >> x)
                v.push_back(x);
            if (v.size() == 12)  // nine octaves, centroid, loudness of the file and as played
                rows[a] = v;
        }
        sscanf(line.c_str(), "tilt: 8k %lf dB, 16k %lf dB", &tilt8, &tilt16);
        const size_t at = line.find("average (63 Hz to 4 kHz) ");
        if (at != std::string::npos)
            step = atof(line.c_str() + at + 25);
        sscanf(line.c_str(), "integrated loudness: file %*f LUFS, as played %lf", &played);
        sscanf(line.c_str(), "true peak: file %lf dBTP, as played %*f dBTP; clipped samples %ld", &truepeak,
               &clipped);
    }
    ASSERT_EQ(rows.size(), 1u + kScenes) << out;
    // The top falls away as in a commercial mix; no octave up to 4 kHz
    // stands out of its neighbours.
    EXPECT_LE(tilt8, -6.0) << out;
    EXPECT_LE(tilt16, -15.0) << out;
    EXPECT_LE(std::fabs(step), 6.0) << out;
    // Median short-term loudness of each event (file).
    auto st = [&](int e) { return rows["event " + std::to_string(e)][10]; };
    EXPECT_GE(st(4) - st(3), 2.0) << "the first drop over the fibres\n" << out;
    EXPECT_GE(st(8) - st(5), 2.0) << "the peak over the hands\n" << out;
    EXPECT_GE(st(5) - st(6), 3.5) << "the breakdown under the hands\n" << out;
    EXPECT_GE(st(7) - st(6), 3.5) << "the breakdown under the build\n" << out;
    EXPECT_GE(played, -16.0) << out;
    EXPECT_LE(played, -14.0) << out;
    EXPECT_LE(truepeak, -1.0) << out;
    EXPECT_EQ(clipped, 0) << out;
}

// No whistle: above 4 kHz, no frequency stands more than 25 dB over the
// spectrum around it in more than one 4-second window in ten. Metal that
// rang at the same frequencies hit after hit failed nearly every window.
TEST_F(StagedMusic, NoSteadyToneAboveFourKilohertz)
{
    const size_t frames = (bytes_.size() - 44) / 4;
    std::vector<int16_t> samples(2 * frames);
    memcpy(samples.data(), bytes_.data() + 44, 4 * frames);
    sg_tonescan scan;
    sg_tones_scan(samples.data(), frames, &scan);
    ASSERT_GT(scan.windows.size(), 80u);
    std::ostringstream failing;
    for (const sg_tonewindow& w : scan.windows) {
        if (w.numpeaks > 0 && w.peaks[0].excess > SG_TONE_LIMIT)
            failing << "  at " << w.start << " s: " << w.peaks[0].hz << " Hz, " << w.peaks[0].excess
                    << " dB\n";
    }
    EXPECT_LE(scan.failing * 10, (int)scan.windows.size()) << failing.str();
}

#ifdef SONGBANDS_EXE
// Played through the show's mixer and measured by the show's spectrum code,
// every band moves: none is pinned at its ceiling, or near zero, for most of
// the song, as the scenes take them (times the gains of the prelude's
// level()). The bands as computed are checked as well, with what the mix
// makes of them.
TEST_F(StagedMusic, EveryBandMovesWithTheMusic)
{
    std::string out;
    ASSERT_EQ(testutil::RunCommand(std::string(SONGBANDS_EXE) + " " + StageDir() + " --prelude " +
                                       testutil::SourceDir() + "/data/shaders/prelude.glsl",
                                   &out, false),
              0)
        << out;
    struct Band {
        const char* name;
        // The bands as computed, share of frames at 10, at most (percent).
        // The low and middle bands answer to everything below about 150 Hz
        // and around 240 and 560 Hz; with the song mastered to what the
        // player should play (about -15.7 LUFS through the mixer), the kick,
        // the bass and the chords pin them through most of each drop. The
        // scenes scale them down, so the visual range is kept; what stays
        // checked is that they still come off the ceiling between the
        // drops and in the quiet sections.
        double computedtop;
        // The bands as computed, mean at least. The hats sit back in the mix
        // (the top end of a natural tilt), so the high band as computed is
        // a tenth of what it was when they hissed: level() scales it up and
        // the scenes' row below holds it to the same floor as the others.
        double computedmean;
    } bands[] = {
        {"low", 75.0, 1.0},
        {"middle", 65.0, 1.0},
        {"middle2", 50.0, 1.0},
        {"high", 50.0, 0.05},
    };
    std::istringstream in(out);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        const bool computed = line.rfind("song ", 0) == 0, scenes = line.rfind("scenes ", 0) == 0;
        if (!computed && !scenes)
            continue;
        rows++;
        std::istringstream f(line.substr(line.find(' ')));
        long frames;
        f >> frames;
        EXPECT_GT(frames, 60 * 165);
        for (const Band& b : bands) {
            double mean, top, bottom;
            char pct;
            f >> mean >> top >> pct >> bottom >> pct;
            ASSERT_FALSE(f.fail()) << line;
            EXPECT_LT(mean, 9.0) << b.name << "\n" << line;
            if (computed) {
                EXPECT_GT(mean, b.computedmean) << b.name << "\n" << line;
                EXPECT_LT(top, b.computedtop) << b.name << " sits at 10\n" << line;
            } else {
                EXPECT_GT(mean, 1.0) << b.name << "\n" << line;
                EXPECT_LT(top, 50.0) << b.name << " sits at 10\n" << line;
                EXPECT_LT(bottom, 50.0) << b.name << " sits near 0\n" << line;
            }
        }
    }
    EXPECT_EQ(rows, 2) << out;
}
#endif

// ---------------------------------------------------------------- the running order

class RunningOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&demo, 0, sizeof demo);
        for (int t = 0; t < kTransitions; t++)
            AddTransition(100 + t, kTransitionUnits[t], 0, 0.9f, 0.0f, kTransitionPlacement[t]);
        MountDirectory(testutil::SourceDir() + "/data");
        InitTiming();
        testing::internal::CaptureStdout();
        LoadTiming("timing.dat");
        log_ = testing::internal::GetCapturedStdout();
        corefile_closeimage();
        song_ = LoadSong();
    }
    std::string log_;
    sg_song song_;
};

TEST_F(RunningOrder, AnEventEachSceneThenTheEndInOrderWithRegisteredTransitions)
{
    ASSERT_EQ(demo.numevents, kScenes + 1) << log_;
    // The reader complains about nothing.
    EXPECT_EQ(log_.find("not registered"), std::string::npos) << log_;
    EXPECT_EQ(log_.find("ignored"), std::string::npos) << log_;
    std::vector<int> used(kTransitions, 0);
    for (int e = 0; e < demo.numevents; e++) {
        const s_event& ev = demo.events[e];
        SCOPED_TRACE("event " + std::to_string(e));
        if (e > 0) {
            EXPECT_GT(ev.start, demo.events[e - 1].start);
            // The part of the transition before the start lies inside the
            // previous event, so that the blend mixes this scene with the
            // one before it; an impact's part after the start lies inside
            // this event, clear of the transition out of it.
            const int length = 2 * kTransitionUnits[ev.transition];
            const bool impact = kTransitionPlacement[ev.transition] == TIMING_IMPACT;
            const int before = impact ? length / 2 : length;
            EXPECT_GE(ev.start - before, demo.events[e - 1].start);
            if (impact && e < kScenes) {
                const s_event& next = demo.events[e + 1];
                int out = 2 * kTransitionUnits[next.transition];
                if (kTransitionPlacement[next.transition] == TIMING_IMPACT)
                    out /= 2;
                EXPECT_LE(ev.start + (length - before), next.start - out);
            }
        }
        ASSERT_GE(ev.transition, 0);
        ASSERT_LT(ev.transition, kTransitions);
        used[(size_t)ev.transition]++;
        if (e < kScenes) {
            // Every scene has at least two states, the first where it starts.
            ASSERT_GE(ev.numstates, 2);
            EXPECT_EQ(ev.states[0], 0);
            for (int s = 1; s < ev.numstates; s++)
                EXPECT_GT(ev.states[s], ev.states[s - 1]);
            int length = demo.events[e + 1].start - ev.start;
            EXPECT_LT(ev.states[ev.numstates - 1], length);
        }
    }
    // The end comes with a cut: a transition into it would show no scene.
    EXPECT_EQ(demo.events[kScenes].transition, 0);
    int kinds = 0;
    for (int u : used)
        kinds += u > 0;
    EXPECT_GE(kinds, 7);
}

TEST_F(RunningOrder, EventsAndStatesSitOnTheSongsGrid)
{
    // A step of the score is one script unit, a beat four.
    ASSERT_EQ(song_.stepframes, kUnitFrames);
    ASSERT_EQ(song_.stepsperbeat, 4);
    const int bar_units = song_.stepsperbar;
    ASSERT_EQ((int)song_.sections.size(), kScenes);
    for (int e = 0; e < kScenes; e++) {
        const sg_section& sec = song_.sections[(size_t)e];
        SCOPED_TRACE("section " + sec.name);
        EXPECT_EQ(sec.scene, e);
        // The scene starts where its section does.
        EXPECT_EQ(demo.events[e].start, 2 * sec.startbar * bar_units);
        // States fall on beats.
        for (int s = 0; s < demo.events[e].numstates; s++)
            EXPECT_EQ(demo.events[e].states[s] % (2 * song_.stepsperbeat), 0) << "state " << s;
    }
    // The end marker is where the last bar ends, before the tail runs out.
    EXPECT_EQ(demo.events[kScenes].start, 2 * song_.totalbars * bar_units);
    EXPECT_LE((long long)demo.events[kScenes].start / 2 * kUnitFrames, sg_song_frames(&song_));
}

TEST_F(RunningOrder, TheShowsClockMeetsEveryBeat)
{
    // Evaluated the way the frame loop does, at the music's frame position:
    // every beat of the song is an exact tick of the clock, and each scene
    // becomes current on the first frame of its section, not one earlier.
    const long long beat = (long long)song_.stepsperbeat * kUnitFrames;
    const long long beats = song_.totalbars * (long long)song_.stepsperbar / song_.stepsperbeat;
    for (long long b = 0; b <= beats; b++) {
        long long frame = b * beat;
        UpdateDemoTiming((long)(frame / 2), kDivider);
        ASSERT_EQ(demo.time, (int)(b * 2 * song_.stepsperbeat)) << "beat " << b;
    }
    for (int e = 1; e <= kScenes; e++) {
        long long frame = (long long)demo.events[e].start / 2 * kUnitFrames;
        UpdateDemoTiming((long)(frame / 2), kDivider);
        EXPECT_EQ(demo.currentevent, e);
        EXPECT_EQ(demo.events[e].state, e < kScenes ? 0 : -1);
        UpdateDemoTiming((long)((frame - 2) / 2), kDivider);
        EXPECT_EQ(demo.currentevent, e - 1);
    }
}

}  // namespace
