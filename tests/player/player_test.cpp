// The player run as a program: exit codes of its command line, offline
// rendering, capture, the benchmark lines and the single-file show.

#include <gtest/gtest.h>
#include <lodepng.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/show/testimage.h"
#include "tests/testutil.h"

using namespace showtest;

namespace {

// Nothing inside the string is escaped, so it must not itself hold a single quote; spaces and
// other shell characters are fine.
std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// One image for the whole file: packing it is the slow part of set-up.
class PlayerTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite. Packing runs only if the
    // files were written, and the result is kept in ok, which SetUp checks for each test.
    static void SetUpTestSuite()
    {
        tmp = new testutil::TempDir();
        ok = WriteShowFiles(tmp->file("stage")) && PackImage(tmp->file("stage"), tmp->file("oskav.dat"));
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared so that nothing can use the folder after it is deleted.
        delete tmp;
        tmp = nullptr;
    }
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against an image
    // that was not packed.
    void SetUp() override { ASSERT_TRUE(ok); }

    // Runs the player in the image's folder; returns its exit status.
    static int Run(const std::string& args, std::string* out, bool merge_stderr = true)
    {
        // The cd comes first because the tests name no image and some pass paths relative to this
        // folder, such as "--data stage". A player that hangs is stopped after 150 seconds, and
        // timeout then returns 124, which no test here expects.
        return testutil::RunCommand("cd " + Quote(tmp->path()) + " && timeout 150 " + Quote(OskavPath()) +
                                        " " + args,
                                    out, merge_stderr);
    }

    static testutil::TempDir* tmp;
    static bool ok;
};

testutil::TempDir* PlayerTest::tmp = nullptr;
// It starts false, so a set-up that stops early also counts as failed.
bool PlayerTest::ok = false;

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // Rows are stored from the top, four bytes a pixel. In a picture 1920 wide, (960, 540) is at
    // byte (540 * 1920 + 960) * 4 = 4151040. Nothing is range-checked: x must be below width and y
    // below height.
    const unsigned char* at(unsigned x, unsigned y) const { return &rgba[(y * width + x) * 4]; }
};

// Decodes to 8-bit RGBA whatever pixel format the PNG has. On failure it returns false and rgba
// keeps its old contents, so callers must check the result before calling at().
bool LoadPicture(const std::string& path, Picture* p)
{
    unsigned char* px = nullptr;
    if (lodepng_decode32_file(&px, &p->width, &p->height, path.c_str()) != 0)
        return false;
    p->rgba.assign(px, px + (size_t)p->width * p->height * 4);
    // lodepng's C interface hands over a buffer that the caller must release, and assign has
    // already copied it.
    free(px);
    return true;
}

// Builds the name the renderer gives frame n: number 10 becomes "/frame_000010.png" under dir. The
// number counts from the start of the show, not of the rendered range. dir must come without a
// trailing slash.
std::string Frame(const std::string& dir, int n)
{
    char name[32];
    snprintf(name, sizeof name, "/frame_%06d.png", n);
    return dir + name;
}

// The position in the music, in sample frames, where picture n begins. Each start is rounded from
// n itself rather than by adding up rounded lengths, so the error never exceeds half a sample
// frame. At a rate of 44100 and 20 fps, picture 10 would start at 22050.
long long FrameStart(long long n, int fps)
{
    return std::llround((double)n * kRate / fps);
}

TEST_F(PlayerTest, CommandLineExitCodes)
{
    // The text in says may appear anywhere in the output. Status 2 marks a command line that was
    // refused, as distinct from the 1 that later tests expect when a valid command fails.
    // 1280x1024 is refused because a 16:9 picture 1280 wide is 720 high.
    struct Case {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"--help", 0, "--capture FILE"},
        {"--version", 0, "oskav 1.0.0"},
        {"--bogus", 2, "oskav: unknown option '--bogus'\nusage: oskav [options]"},
        {"--fps 30", 2, "usage: oskav"},
        {"--audio loud", 2, "usage: oskav"},
        {"--size 1280x1024", 2, "oskav: --size 1280x1024 is not 16:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(Run(c.args, &out), c.status) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

TEST_F(PlayerTest, TwoRendersOfARangeAreIdenticalAndCarryTheMixedMusic)
{
    // From inside event 0 across the wipe into event 1.
    const int fps = 20;
    // Two folders, so the second render cannot pass by leaving the first one's files in place.
    const std::string a = tmp->file("render-a"), b = tmp->file("render-b");
    std::string out;
    ASSERT_EQ(Run("--render " + Quote(a) + " --fps 20 --from 0.5 --to 0.9", &out), 0) << out;
    ASSERT_EQ(Run("--render " + Quote(b) + " --fps 20 --from 0.5 --to 0.9", &out), 0) << out;

    // Frames 10 to 17 (0.5 <= n / 20 < 0.9), nothing else.
    EXPECT_FALSE(testutil::FileExists(Frame(a, 9)));
    EXPECT_FALSE(testutil::FileExists(Frame(a, 18)));
    for (int n = 10; n <= 17; n++) {
        SCOPED_TRACE(n);
        std::string fa = testutil::ReadFile(Frame(a, n));
        // Without this check two empty strings would compare as identical frames.
        ASSERT_FALSE(fa.empty());
        // Comparing inside EXPECT_TRUE keeps the bytes of both PNG files out of the failure
        // message.
        EXPECT_TRUE(fa == testutil::ReadFile(Frame(b, n)));
        Picture p;
        ASSERT_TRUE(LoadPicture(Frame(a, n), &p));
        EXPECT_EQ(p.width, 1920u);
        EXPECT_EQ(p.height, 1080u);
    }

    std::string wa = testutil::ReadFile(a + "/audio.wav");
    ASSERT_TRUE(wa == testutil::ReadFile(b + "/audio.wav"));
    // 44 bytes is the size of a plain PCM WAV header; the substr calls below and the sample
    // pointer depend on it being there.
    ASSERT_GE(wa.size(), 44u);
    EXPECT_EQ(wa.substr(0, 4), "RIFF");
    // Bytes 4 to 7 are skipped because they hold the RIFF size, which varies with the length.
    EXPECT_EQ(wa.substr(8, 8), "WAVEfmt ");
    // The music under frames 10 to 17, to the sample: the mixer halves it
    // (gain 127 of 256) on both channels.
    const long long first = FrameStart(10, fps), end = FrameStart(18, fps);
    // Four bytes a sample frame: two channels of 16 bits. The loop below relies on this exact size
    // to stay inside the data.
    ASSERT_EQ((long long)wa.size(), 44 + (end - first) * 4);
    // WAV samples are little-endian, so reading them in place needs a little-endian host.
    const short* s = (const short*)(wa.data() + 44);
    long long wrong = 0;
    for (long long f = first; f < end; f++) {
        // f counts from the start of the show, while the file starts at first, hence the
        // subtraction in the index. A sample of 1000 gives 127000 >> 8 = 496; a negative one is
        // rounded down, so -1000 gives -497.
        int expect = (MusicSample(f) * 127) >> 8;
        if (s[(f - first) * 2] != expect || s[(f - first) * 2 + 1] != expect) {
            // Prints the first three mismatches but counts them all, so a wholly wrong mix does
            // not flood the log.
            if (wrong++ < 3)
                ADD_FAILURE() << "frame " << f << ": " << s[(f - first) * 2] << " not " << expect;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PlayerTest, FramesShowTheEventTheTimingPutsThere)
{
    const int fps = 4;
    const std::string dir = tmp->file("render-events");
    std::string out;
    ASSERT_EQ(Run("--render " + Quote(dir) + " --fps 4", &out), 0) << out;

    // Up to the end marker and not beyond it.
    const double end = EventStartSeconds(kScenes);
    // The last n with n / fps < end. An end of 3.1 s gives ceil(12.4) - 1 = 12; an end of exactly
    // 3.0 s gives 11, because a frame on the end marker itself is not rendered.
    const int last = (int)std::ceil(end * fps) - 1;
    EXPECT_TRUE(testutil::FileExists(Frame(dir, last))) << out;
    EXPECT_FALSE(testutil::FileExists(Frame(dir, last + 1))) << out;

    int checked = 0;
    for (int n = 0; n <= last; n++) {
        double t = (double)n / fps;
        int event = 0;
        // Finds the last event that has started by t. Stopping at kScenes - 1 keeps event + 1
        // within the timing, where it is at most the end marker.
        while (event < kScenes - 1 && EventStartSeconds(event + 1) <= t)
            event++;
        // Skip the wipe into event 1 and frames within a clock tick of a change.
        bool in_wipe = t >= EventStartSeconds(1) - 4 * 2 * 1504 * 2.0 / kRate && t < EventStartSeconds(1);
        // Both sides are tested, as a frame can fall just after its own event's start or just
        // before the next one's.
        bool near_change = std::fabs(t - EventStartSeconds(event)) < 0.01 ||
                           std::fabs(t - EventStartSeconds(event + 1)) < 0.01;
        if (in_wipe || near_change)
            continue;
        SCOPED_TRACE(testing::Message() << "frame " << n << " at " << t << " s, event " << event);
        Picture p;
        ASSERT_TRUE(LoadPicture(Frame(dir, n), &p));
        unsigned char c[3];
        SceneColour(event, c);
        // Two opposite corners and the centre, so a scene that fills just part of the frame is
        // caught. The points assume a 1920x1080 picture.
        for (auto xy : {std::make_pair(0u, 0u), std::make_pair(960u, 540u), std::make_pair(1919u, 1079u)}) {
            const unsigned char* px = p.at(xy.first, xy.second);
            EXPECT_EQ(px[0], c[0]);
            EXPECT_EQ(px[1], c[1]);
            EXPECT_EQ(px[2], c[2]);
        }
        checked++;
    }
    // Guards against the skips above leaving so few frames that the test proves nothing.
    EXPECT_GE(checked, 6);
}

// The colour of the scene in a rendered frame, read at its centre.
bool FrameShowsScene(const std::string& path, int scene, std::string* why)
{
    Picture p;
    if (!LoadPicture(path, &p)) {
        *why = "cannot read " + path;
        return false;
    }
    unsigned char c[3];
    SceneColour(scene, c);
    const unsigned char* px = p.at(960, 540);
    // The match is exact and ignores alpha. On success why is left as it was, so its text means
    // something only after a false result.
    if (px[0] == c[0] && px[1] == c[1] && px[2] == c[2])
        return true;
    *why = path + ": " + std::to_string(px[0]) + "," + std::to_string(px[1]) + "," + std::to_string(px[2]) +
           " is not scene " + std::to_string(scene);
    return false;
}

TEST_F(PlayerTest, RangesStartAtAnEventAndStopAtTheEndMarker)
{
    const int fps = 10;
    std::string out, why;

    // --event 3 starts at the first frame at or after event 3's start.
    const std::string at3 = tmp->file("render-event3");
    ASSERT_EQ(
        Run("--render " + Quote(at3) + " --fps 10 --event 3 --to " + std::to_string(EventStartSeconds(4)),
            &out),
        0)
        << out;
    // The 1e-9 absorbs floating-point noise: a product of 12.0000000001 that should be 12 would
    // otherwise be raised to 13.
    const int first = (int)std::ceil(EventStartSeconds(3) * fps - 1e-9);
    EXPECT_FALSE(testutil::FileExists(Frame(at3, first - 1)));
    EXPECT_TRUE(FrameShowsScene(Frame(at3, first), 3, &why)) << why << "\n" << out;

    // An end past the end marker still stops there.
    const std::string tail = tmp->file("render-tail");
    ASSERT_EQ(Run("--render " + Quote(tail) + " --fps 10 --from 2.5 --to 10", &out), 0) << out;
    const int last = (int)std::ceil(EventStartSeconds(kScenes) * fps - 1e-9) - 1;
    EXPECT_TRUE(FrameShowsScene(Frame(tail, last), kScenes - 1, &why)) << why << "\n" << out;
    EXPECT_FALSE(testutil::FileExists(Frame(tail, last + 1))) << out;
    std::string wav = testutil::ReadFile(tail + "/audio.wav");
    // The sound ends where frame last + 1 would start, a whole number of frames rather than the
    // exact time of the end marker. Frame 25 is 2.5 s at 10 fps.
    EXPECT_EQ((long long)wav.size(), 44 + (FrameStart(last + 1, fps) - FrameStart(25, fps)) * 4);

    // Ranges with nothing of the show in them fail clearly.
    struct Case {
        // These are std::string because one text is put together at run time and must outlive the
        // initialiser.
        std::string args;
        std::string says;
    } cases[] = {
        {"--event 40",
         "cannot start at event 40: the timing script has " + std::to_string(kScenes + 1) + " events"},
        {"--from 5 --to 6", "nothing to render"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Both command lines are well formed, so the status is 1 and not the 2 of a usage error.
        EXPECT_EQ(Run("--bench " + c.args, &out), 1) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

TEST_F(PlayerTest, WorkingFromAFolderRendersTheSameShow)
{
    // Missing folders above the frames' folder are made.
    const std::string dir = tmp->file("render-folder/nested/frames");
    std::string out, why;
    // "stage" is relative and resolves because Run changes to the folder that holds it. At 5 fps
    // the range holds just frame 6, at 1.2 s; frame 7 would be at 1.4 s.
    ASSERT_EQ(Run("--data stage --render " + Quote(dir) + " --fps 5 --from 1.2 --to 1.3", &out), 0) << out;
    EXPECT_TRUE(FrameShowsScene(Frame(dir, 6), 1, &why)) << why << "\n" << out;
}

TEST_F(PlayerTest, FramesAreWrittenUpright)
{
    // Event 0's scene shows its picture (top half red, bottom half blue)
    // the way the show's shaders sample pictures: t flipped, since a decoded
    // PNG's first row is its top.
    const std::string stage = tmp->file("upright-stage");
    // A stage of its own, since the changes below would otherwise reach tests that use the shared
    // one.
    ASSERT_TRUE(WriteShowFiles(stage));
    std::vector<unsigned char> px;
    // Builds a picture 2 wide and 8 high, rows 0 to 3 red and rows 4 to 7 blue, top row first as
    // lodepng expects.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 2; x++)
            px.insert(px.end(), {(unsigned char)(y < 4 ? 255 : 0), 0, (unsigned char)(y < 4 ? 0 : 255), 255});
    ASSERT_EQ(lodepng_encode32_file((stage + "/clock.png").c_str(), px.data(), 2, 8), 0u);
    ASSERT_TRUE(
        testutil::WriteFile(stage + "/fx_clock.glsl",
                            std::string("#version 120\nuniform sampler2D texture0;\nvarying vec2 texCoord;\n"
                                        "void main() { gl_FragColor = texture2D(texture0, "
                                        "vec2(texCoord.x, 1.0 - texCoord.y)); }\n")));

    const std::string dir = tmp->file("render-upright");
    std::string out;
    ASSERT_EQ(
        Run("--data " + Quote(stage) + " --render " + Quote(dir) + " --fps 5 --from 0.2 --to 0.3", &out), 0)
        << out;
    Picture p;
    ASSERT_TRUE(LoadPicture(Frame(dir, 1), &p)) << out;
    for (unsigned x : {0u, 960u, 1919u}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(p.at(x, 270)[0], 255);
        EXPECT_EQ(p.at(x, 270)[2], 0);
        EXPECT_EQ(p.at(x, 810)[0], 0);
        EXPECT_EQ(p.at(x, 810)[2], 255);
    }
}

TEST_F(PlayerTest, TheOverlayChangesThePanelsBoxOnly)
{
    // The panel: 960x180 at (16, 16) from the top-left, opaque, on the
    // show's blue-black ground.
    const unsigned kX = 16, kY = 16, kW = 960, kH = 180;
    const std::string plain = tmp->file("overlay-off"), over = tmp->file("overlay-on");
    std::string out;
    // The two command lines differ in --overlay alone, so any pixel that differs comes from it.
    ASSERT_EQ(Run("--render " + Quote(plain) + " --fps 5 --from 1.2 --to 1.3", &out), 0) << out;
    ASSERT_EQ(Run("--render " + Quote(over) + " --fps 5 --from 1.2 --to 1.3 --overlay", &out), 0) << out;
    Picture a, b;
    ASSERT_TRUE(LoadPicture(Frame(plain, 6), &a));
    ASSERT_TRUE(LoadPicture(Frame(over, 6), &b));
    // Both pictures are read with the same coordinates below, so their sizes must agree first.
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    size_t outside = 0, inside = 0;
    for (unsigned y = 0; y < a.height; y++)
        for (unsigned x = 0; x < a.width; x++) {
            bool in = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
            // Compares all four bytes, so a change in alpha alone would count too.
            bool changed = !std::equal(a.at(x, y), a.at(x, y) + 4, b.at(x, y));
            (in ? inside : outside) += changed;
        }
    EXPECT_EQ(outside, 0u);
    // More than 155520 of the panel's 172800 pixels must differ; the slack is for those that
    // happen to match the scene beneath.
    EXPECT_GT(inside, (size_t)kW * kH * 9 / 10);
    // The panel's corners are its ground, whatever the scene under them.
    for (unsigned x : {kX, kX + kW - 1})
        for (unsigned y : {kY, kY + kH - 1}) {
            // The far corner is (975, 195), the last pixel inside the box, so a panel one pixel
            // too small fails here.
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(b.at(x, y)[0], 0x0A);
            EXPECT_EQ(b.at(x, y)[1], 0x0C);
            EXPECT_EQ(b.at(x, y)[2], 0x14);
        }
}

TEST_F(PlayerTest, WallClockPassesGetTheFramesLiveTime)
{
    // The post pass paints its "time" (0.6 x seconds) into red: offline it is
    // frame n / fps, never the real clock.
    const std::string stage = tmp->file("clock-stage");
    ASSERT_TRUE(WriteShowFiles(stage));
    ASSERT_TRUE(testutil::WriteFile(
        stage + "/post.glsl",
        std::string("#version 120\nuniform float time;\n"
                    "void main() { gl_FragColor = vec4(fract(time), 0.0, 0.0, 1.0); }\n")));
    const std::string dir = tmp->file("render-clock");
    std::string out;
    // Frames 5, 6 and 7 fall in this range; frame 8 would be at exactly 1.6 s, which is excluded.
    ASSERT_EQ(Run("--data " + Quote(stage) + " --render " + Quote(dir) + " --fps 5 --from 1 --to 1.6", &out),
              0)
        << out;
    for (int n = 5; n <= 7; n++) {
        SCOPED_TRACE(n);
        Picture p;
        ASSERT_TRUE(LoadPicture(Frame(dir, n), &p)) << out;
        // Frames 5 to 7 give 0.6, 0.72 and 0.84, so red should be about 153, 184 and 214.
        // Neighbours lie some 30 levels apart, so the tolerance of 1 covers rounding but not a
        // wrong frame's time.
        double t = 0.6 * n / 5;
        EXPECT_NEAR(p.at(960, 540)[0], (t - std::floor(t)) * 255, 1.0);
    }
}

TEST_F(PlayerTest, OfflineModesRefuseClearlyWhatTheMachineLacks)
{
    // Each refusal comes before anything is made on disk.
    struct Case {
        // Arguments for the env command, which runs the player with them applied. "-u DISPLAY"
        // removes the variable and "DISPLAY=" leaves it empty; both must count as no display. An
        // empty entry changes nothing.
        std::string env;
        std::string args;
        const char* says;
        std::string not_made;
    } cases[] = {
        {"-u DISPLAY", "--render " + Quote(tmp->file("no-display")), "no display found",
         tmp->file("no-display")},
        {"DISPLAY=", "--bench", "no display found", ""},
        {"PATH=/nonexistent", "--capture " + Quote(tmp->file("no-ffmpeg.mp4")),
         "ffmpeg was not found on the PATH", tmp->file("no-ffmpeg.mp4.video.mp4")},
        {"", "--capture " + Quote(tmp->file("missing/x.mp4")), "does not exist or cannot be written",
         tmp->file("missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env + " " + c.args);
        std::string out;
        // Does not go through Run, because env has to stand directly before the program; this also
        // means no time limit applies.
        EXPECT_EQ(testutil::RunCommand("cd " + Quote(tmp->path()) + " && env " + c.env + " " +
                                           Quote(OskavPath()) + " " + c.args,
                                       &out),
                  1)
            << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // Exactly one newline: the refusal is a single line, with no usage text or progress around
        // it.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        // The --bench case names no output, so it has no path to look for.
        if (!c.not_made.empty()) {
            EXPECT_FALSE(testutil::FileExists(c.not_made));
        }
    }
}

TEST_F(PlayerTest, AFrameFileThatCannotBeWrittenEndsTheRenderNamingIt)
{
    // A folder where frame 6 should go: frames before it are written, none
    // after it, and no sound for a range that did not come out whole.
    const std::string dir = tmp->file("render-blocked");
    // Writing a file below the frame's own name turns that name into a folder, which blocks the
    // frame even for a user with full rights.
    ASSERT_TRUE(testutil::WriteFile(Frame(dir, 6) + "/in-the-way", ""));
    std::string out;
    EXPECT_EQ(Run("--render " + Quote(dir) + " --fps 10 --from 0.5 --to 1.2", &out, false), 1) << out;
    // The newline in the search text makes the path the end of its line.
    EXPECT_NE(out.find("cannot write " + Frame(dir, 6) + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("rendered frames"), std::string::npos) << out;
    EXPECT_TRUE(testutil::FileExists(Frame(dir, 5)));
    // The range covers frames 5 to 11, so these are the ones left after the blocked frame.
    for (int n = 7; n < 12; n++)
        EXPECT_FALSE(testutil::FileExists(Frame(dir, n))) << n;
    EXPECT_FALSE(testutil::FileExists(dir + "/audio.wav"));
}

TEST_F(PlayerTest, CaptureMakesAnH264VideoWithTheMusicOfEqualLength)
{
    const std::string video = tmp->file("capture.mp4");
    std::string out;
    ASSERT_EQ(Run("--capture " + Quote(video) + " --fps 10 --to 1.2", &out), 0) << out;
    // The picture and sound files used on the way to the finished video must be gone after a
    // success.
    EXPECT_FALSE(testutil::FileExists(video + ".video.mp4"));
    EXPECT_FALSE(testutil::FileExists(video + ".audio.wav"));

    std::string probe;
    ASSERT_EQ(testutil::RunCommand(
                  "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,duration "
                  "-of default=noprint_wrappers=1 " +
                      Quote(video),
                  &probe, false),
              0);
    // ffprobe prints fields in its own order, not the order asked for, so codec_name comes before
    // codec_type here.
    EXPECT_NE(probe.find("codec_name=h264\ncodec_type=video\nwidth=1920\nheight=1080"), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
    std::vector<double> durations;
    std::istringstream lines(probe);
    std::string line;
    // Keeps one length per stream, in stream order; 9 is the length of "duration=". A value such
    // as "N/A" becomes 0 and fails the comparisons below.
    while (std::getline(lines, line))
        if (line.rfind("duration=", 0) == 0)
            durations.push_back(atof(line.c_str() + 9));
    ASSERT_EQ(durations.size(), 2u) << probe;
    EXPECT_NEAR(durations[0], 1.2, 0.01) << probe;
    EXPECT_NEAR(durations[1], 1.2, 0.03) << probe;

    // A name without an extension still gets MP4.
    const std::string bare = tmp->file("capture-bare");
    ASSERT_EQ(Run("--capture " + Quote(bare) + " --fps 5 --to 0.4", &out), 0) << out;
    // ffprobe names this container by a list of related formats, so the test looks for mp4 within
    // it.
    ASSERT_EQ(
        testutil::RunCommand(
            "ffprobe -v error -show_entries format=format_name -of default=noprint_wrappers=1 " + Quote(bare),
            &probe, false),
        0);
    EXPECT_NE(probe.find("mp4"), std::string::npos) << probe;
}

TEST_F(PlayerTest, BenchPrintsOneLinePerEventAndTheStartupLine)
{
    std::string out;
    ASSERT_EQ(Run("--bench --fps 10 --to 1.5", &out, false), 0) << out;
    // Times differ from run to run, so just their form is checked; the event and frame counts are
    // captured. regex_match needs the whole line to fit, so extra text on a line makes it not
    // count.
    std::regex event_line(
        R"(bench event=(\d+) frames=(\d+) median_ms=[0-9.]+ worst_ms=[0-9.]+ floor_ms=[0-9.]+ ratio=[0-9.]+)");
    std::regex startup_line(
        R"(bench startup mount_ms=[0-9.]+ window_ms=[0-9.]+ pictures_ms=[0-9.]+ shaders_ms=[0-9.]+ first_frame_ms=[0-9.]+)");
    // Frames n / 10 < 1.5, each counted under the event on screen.
    std::vector<int> expected(kScenes, 0);
    // 1.5 s at 10 fps is frames 0 to 14. Each is assigned by the same search as in the timing
    // test: the last event that has started.
    for (int n = 0; n < 15; n++) {
        int e = 0;
        while (e < kScenes - 1 && EventStartSeconds(e + 1) <= n / 10.0)
            e++;
        expected[e]++;
    }
    std::regex summary_line(R"(bench events=(\d+) median_ratio=([0-9.]+) worst_ratio=([0-9.]+))");
    // Events the range never reaches stay at 0 here and in expected, whether or not a line is
    // printed for them.
    std::vector<int> got(kScenes, 0);
    std::vector<double> ratios;
    bool startup = false;
    int summaries = 0;
    // The patterns accept no minus sign, so -1 can only mean that no summary was read.
    double median_ratio = -1, worst_ratio = -1;
    size_t summary_events = 0;
    std::istringstream lines(out);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, event_line)) {
            int e = std::stoi(m[1]);
            // Stops the test before an event number from the output is used to index got.
            ASSERT_LT(e, kScenes) << line;
            got[(size_t)e] = std::stoi(m[2]);
            ratios.push_back(std::stod(line.substr(line.find("ratio=") + 6)));
        } else if (std::regex_match(line, m, summary_line)) {
            summaries++;
            summary_events = (size_t)std::stoul(m[1]);
            median_ratio = std::stod(m[2]);
            worst_ratio = std::stod(m[3]);
        } else if (std::regex_match(line, startup_line)) {
            startup = true;
        }
    }
    EXPECT_TRUE(startup) << out;
    for (int e = 0; e < kScenes; e++)
        EXPECT_EQ(got[(size_t)e], expected[(size_t)e]) << "event " << e << "\n" << out;
    // The summary is the median and the worst of the events' own ratios
    // (those are printed rounded, hence the tolerance).
    ASSERT_EQ(summaries, 1) << out;
    ASSERT_EQ(summary_events, ratios.size()) << out;
    std::sort(ratios.begin(), ratios.end());
    size_t n = ratios.size();
    // With an even count the two middle values are averaged: 1, 2, 3 and 4 give 2.5, while 1, 2
    // and 3 give 2. Sorting first also puts the worst ratio at the back.
    double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    EXPECT_NEAR(median_ratio, median, 0.011) << out;
    EXPECT_NEAR(worst_ratio, ratios.back(), 0.006) << out;
}

TEST_F(PlayerTest, ImageAppendedToTheProgramMakesASingleFileShow)
{
    const std::string single = tmp->file("single/oskav-single");
    // Written just so that the folder exists before the program is put there.
    ASSERT_TRUE(testutil::WriteFile(tmp->file("single/.keep"), std::string()));
    std::string out;
    // The joined file is a new one, so it needs its execute permission set before it can be run.
    ASSERT_EQ(testutil::RunCommand("'" + CorepackPath() + "' append " + Quote(OskavPath()) + " " +
                                       Quote(tmp->file("oskav.dat")) + " " + Quote(single) + " && chmod +x " +
                                       Quote(single),
                                   &out),
              0)
        << out;
    // No oskav.dat where it runs: the image comes out of the program itself.
    ASSERT_EQ(testutil::RunCommand("cd " + Quote(tmp->file("single")) +
                                       " && timeout 100 ./oskav-single --render frames "
                                       "--fps 5 --from 1.2 --to 1.3",
                                   &out),
              0)
        << out;
    Picture p;
    ASSERT_TRUE(LoadPicture(Frame(tmp->file("single/frames"), 6), &p)) << out;
    unsigned char c[3];
    SceneColour(1, c);
    // Scene 1's colour shows that the pictures came from the appended image, as the same frame
    // does in the test that renders from a folder.
    EXPECT_EQ(p.at(100, 100)[0], c[0]);
    EXPECT_EQ(p.at(100, 100)[1], c[1]);
}

}  // namespace
