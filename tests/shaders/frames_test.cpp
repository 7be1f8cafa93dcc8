// The show as it comes out of the offline renderer: one frame inside each of
// the catalogue's scenes, away from the transitions. Each must be a picture (not
// black, not one flat colour), and no two scenes may look alike. Every flash
// is brightest on the start of the event it leads into, the downbeat, and
// every scene's picture answers a downbeat as it sounds, not before.

#include <gtest/gtest.h>
#include <lodepng.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/catalogue.h"
#include "demo/scenes.h"
#include "tests/testutil.h"
#include "tools/synccheck/synccheck_analysis.h"

namespace {

const int kScenes = SCENES_NUMSCENES;
// One script unit of the running order in seconds (6016 sample frames).
const double kUnitSeconds = 6016.0 / 44100.0;
// Frames are compared as small thumbnails: block averages of 20x20 pixels.
const int kBlock = 20;

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// Event starts in script units, from the running order in the sources, and
// the transition leading into each.
std::vector<double> EventStarts(std::vector<int>* transitions = nullptr)
{
    std::vector<double> starts;
    std::ifstream in(testutil::SourceDir() + "/data/timing.dat");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        int index = 0, unused = 0, transition = 0;
        double start = 0;
        if (words >> kind >> index >> start && kind == "event") {
            starts.push_back(start);
            if (transitions != nullptr)
                transitions->push_back(words >> unused >> transition ? transition : 0);
        }
    }
    return starts;
}

struct Thumb {
    int w = 0, h = 0;
    std::vector<double> rgb;  // block means, 0..255
    double luma_mean = 0, luma_spread = 0;
};

bool Load(const std::string& path, Thumb* t)
{
    unsigned char* px = nullptr;
    unsigned width = 0, height = 0;
    if (lodepng_decode24_file(&px, &width, &height, path.c_str()) != 0)
        return false;
    t->w = (int)width / kBlock;
    t->h = (int)height / kBlock;
    t->rgb.assign((size_t)t->w * t->h * 3, 0.0);
    double sum = 0, sum2 = 0;
    for (unsigned y = 0; y < (unsigned)t->h * kBlock; y++) {
        for (unsigned x = 0; x < (unsigned)t->w * kBlock; x++) {
            const unsigned char* p = px + ((size_t)y * width + x) * 3;
            double* b = &t->rgb[((size_t)(y / kBlock) * t->w + x / kBlock) * 3];
            for (int c = 0; c < 3; c++)
                b[c] += p[c] / (double)(kBlock * kBlock);
            double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            sum += l;
            sum2 += l * l;
        }
    }
    free(px);
    double n = (double)t->w * t->h * kBlock * kBlock;
    t->luma_mean = sum / n;
    t->luma_spread = std::sqrt(std::max(0.0, sum2 / n - t->luma_mean * t->luma_mean));
    return true;
}

// Renders the range ("--fps F --from A --to B") of the built show into dir
// with the offline renderer; the player's exit status, its output in out.
std::string Player()
{
    return testutil::BuildDir() + "/oskav";
}

std::string Image()
{
    return testutil::BuildDir() + "/oskav.dat";
}

int Render(const std::string& dir, const std::string& range, int timeout_s, std::string* out)
{
    return testutil::RunCommand("timeout " + std::to_string(timeout_s) + " " + Quote(Player()) + " --image " +
                                    Quote(Image()) + " --render " + Quote(dir) + " " + range,
                                out);
}

// The grey copy of a rendered frame that synccheck measures.
bool LoadGrey(const std::string& path, std::vector<float>* grey)
{
    unsigned char* px = nullptr;
    unsigned w = 0, h = 0;
    if (lodepng_decode32_file(&px, &w, &h, path.c_str()) != 0)
        return false;
    synccheck_grey(px, (int)w, (int)h, grey);
    free(px);
    return true;
}

// Mean absolute difference of two thumbnails, per channel, 0..255.
double Difference(const Thumb& a, const Thumb& b)
{
    double d = 0;
    for (size_t i = 0; i < a.rgb.size(); i++)
        d += std::fabs(a.rgb[i] - b.rgb[i]);
    return d / a.rgb.size();
}

TEST(ShowFrames, EachSceneDrawsItsOwnPicture)
{
    std::vector<double> starts = EventStarts();
    ASSERT_EQ(starts.size(), (size_t)kScenes + 1)
        << "data/timing.dat: one event a scene, then the end marker";
    ASSERT_TRUE(testutil::FileExists(Player()));
    ASSERT_TRUE(testutil::FileExists(Image()));
    testutil::TempDir tmp;

    std::vector<Thumb> frames(kScenes);
    for (int scene = 0; scene < kScenes; scene++) {
        // 40% into the scene: its states have begun and the transition into
        // the next one (at most a quarter of the scene) has not.
        double units = starts[scene] + 0.4 * (starts[scene + 1] - starts[scene]);
        double at = units * kUnitSeconds;
        char range[96];
        // A range a little longer than one frame holds exactly one frame start.
        snprintf(range, sizeof range, "--fps 60 --from %.3f --to %.3f", at, at + 0.02);
        const std::string dir = tmp.file("scene" + std::to_string(scene));
        std::string out;
        int status = Render(dir, range, 120, &out);
        ASSERT_EQ(status, 0) << out;
        std::string listing;
        testutil::RunCommand("ls " + Quote(dir) + " | grep '^frame_' | head -1", &listing, false);
        while (!listing.empty() && (listing.back() == '\n' || listing.back() == '\r'))
            listing.pop_back();
        ASSERT_FALSE(listing.empty()) << "scene " << scene << ": no frame rendered\n" << out;
        ASSERT_TRUE(Load(dir + "/" + listing, &frames[scene])) << dir << "/" << listing;

        SCOPED_TRACE(testing::Message() << "scene " << scene << " at " << at << " s");
        EXPECT_GT(frames[scene].luma_mean, 6.0) << "black";
        EXPECT_GT(frames[scene].luma_spread, 6.0) << "one flat colour";
    }
    for (int a = 0; a < kScenes; a++)
        for (int b = a + 1; b < kScenes; b++)
            EXPECT_GT(Difference(frames[a], frames[b]), 4.0)
                << "scenes " << a << " and " << b << " look alike";
}

// The flashes of the running order (the catalogue's transitions drawn by
// transition_flash), each rendered over 0.6 s around the start of the event
// it leads into at 30 frames a second: the middle of its white frames is
// within one frame of the start.
TEST(ShowFrames, EveryFlashPeaksOnItsEventsStart)
{
#define TRANSITION_PROGRAM(program, ...) #program,
    const std::vector<std::string> programs = {CATALOGUE_TRANSITIONS(TRANSITION_PROGRAM)};
#undef TRANSITION_PROGRAM
    std::vector<int> transitions;
    std::vector<double> starts = EventStarts(&transitions);
    ASSERT_TRUE(testutil::FileExists(Player()));
    ASSERT_TRUE(testutil::FileExists(Image()));
    testutil::TempDir tmp;
    const int fps = 30;

    int flashes = 0;
    for (size_t e = 0; e < starts.size(); e++) {
        const int t = transitions[e];
        if (t < 0 || t >= (int)programs.size() || programs[(size_t)t] != "transition_flash")
            continue;
        flashes++;
        const double start = starts[e] * kUnitSeconds;
        SCOPED_TRACE(testing::Message() << "event " << e << " at " << start << " s");
        char range[96];
        snprintf(range, sizeof range, "--fps %d --from %.4f --to %.4f", fps, start - 0.3, start + 0.3);
        const std::string dir = tmp.file("flash" + std::to_string(e));
        std::string out;
        int status = Render(dir, range, 300, &out);
        ASSERT_EQ(status, 0) << out;
        std::string listing;
        testutil::RunCommand("ls " + Quote(dir) + " | grep '^frame_'", &listing, false);
        std::istringstream names(listing);
        std::vector<double> brightness;
        long long first = -1;
        for (std::string name; std::getline(names, name);) {
            std::vector<float> grey;
            ASSERT_TRUE(LoadGrey(dir + "/" + name, &grey)) << name;
            brightness.push_back(synccheck_brightness(grey));
            if (first < 0)
                first = std::stoll(name.substr(6));
        }
        ASSERT_GE(brightness.size(), 15u) << out;
        int run = 0;
        double peak = synccheck_peak(brightness, kSynccheckPeakTolerance, &run);
        double at = (first + peak) / fps;
        EXPECT_LE(std::fabs(at - start) * fps, 1.0) << "brightest at " << at << " s, " << run << " frames";
        // A flash, not a scene that is bright anyway: the frames at the ends
        // of the range are far darker than the peak.
        EXPECT_GT(brightness[(size_t)peak] - brightness.front(), 60.0);
        EXPECT_GT(brightness[(size_t)peak] - brightness.back(), 60.0);
    }
    EXPECT_GE(flashes, 1) << "the running order has no flash";
}

// The drums drive the picture from the beat clock: on a downbeat inside
// every scene (bar 4, or bar 2 of the four-bar scenes), rendered at 60 frames
// a second, the picture changes far more over the first two frames from the
// beat than over the frames just before it. A pulse that started early, or
// not at all, fails.
TEST(ShowFrames, EveryScenesPictureAnswersItsDownbeat)
{
    std::vector<double> starts = EventStarts();
    ASSERT_EQ((int)starts.size(), kScenes + 1) << "one start per scene and the end marker";
    testutil::TempDir tmp;
    const int fps = 60;
    for (int e = 0; e < kScenes; e++) {
        const double bars = (starts[(size_t)e + 1] - starts[(size_t)e]) / 16.0;
        const double beat = (starts[(size_t)e] + 16.0 * (bars >= 8 ? 4 : 2)) * kUnitSeconds;
        SCOPED_TRACE(testing::Message() << "scene " << e << ", downbeat at " << beat << " s");
        // Frame k shows the music at k / fps; the first at or after the beat.
        const long long on = (long long)std::ceil(beat * fps - 1e-9);
        char range[96];
        snprintf(range, sizeof range, "--fps %d --from %.4f --to %.4f", fps, (on - 3.5) / fps, (on + 1.5) / fps);
        const std::string dir = tmp.file("beat" + std::to_string(e));
        std::string out;
        int status = Render(dir, range, 300, &out);
        ASSERT_EQ(status, 0) << out;
        std::vector<std::vector<float>> grey;
        for (long long k = on - 3; k <= on + 1; k++) {
            char name[32];
            snprintf(name, sizeof name, "/frame_%06lld.png", k);
            grey.emplace_back();
            ASSERT_TRUE(LoadGrey(dir + name, &grey.back())) << name << "\n" << out;
        }
        // Changes into frames on-2 and on-1 (before the beat), and into on
        // and on+1 (the hit's rise, over a sixteenth of a beat).
        const double before = synccheck_change(grey[0], grey[1]) + synccheck_change(grey[1], grey[2]);
        const double after = synccheck_change(grey[2], grey[3]) + synccheck_change(grey[3], grey[4]);
        EXPECT_GT(after, 1.5 * before) << "change before the beat " << before << ", from it " << after;
    }
}

}  // namespace
