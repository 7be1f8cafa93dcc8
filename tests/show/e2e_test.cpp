// The player run as a program on a small image made in the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/show/testimage.h"
#include "tests/testutil.h"

using namespace showtest;

namespace {

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

TEST(ShowEndToEnd, PlaysItsEventsToTheEndMarkerAndExitsZero)
{
    testutil::TempDir tmp;
    ASSERT_TRUE(WriteShowFiles(tmp.file("stage")));
    ASSERT_TRUE(testutil::WriteFile(tmp.file("run/.keep"), std::string()));  // the packer makes no folders
    ASSERT_TRUE(PackImage(tmp.file("stage"), tmp.file("run/oskav.dat")));

    std::string out;
    int status = testutil::RunCommand(
        "cd " + Quote(tmp.file("run")) + " && timeout 60 " + Quote(OskavPath()) + " --audio silent", &out);
    ASSERT_EQ(status, 0) << out;

    // Start-up in its order: sound system, music, shaders, pictures, timing,
    // up to the end marker (event kScenes).
    const std::string end_marker =
        "- event: " + std::to_string(kScenes) + " " + std::to_string(EventStartUnits(kScenes)) + " 0 0\n";
    const std::string order[] = {
        "soundsystem bufferlength = 512\n",
        "Loading sound oskav.wav\n",
        "load shadefile post.glsl, size: ",
        "Shader ID: 0\n",
        "load shadefile blur.glsl, size: ",
        "load shadefile fx_clock.glsl, size: ",
        "pngbuffer loaded: clock.png, ",
        "- couldn't open file: mvt.png\n",
        "pngbuffer loaded: noise.png, ",
        "load timing timing.dat, size: ",
        "- event: 0 0 0 0\n",
        end_marker,
    };
    size_t at = 0;
    for (const std::string& line : order) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found + 1;
    }
}

TEST(ShowEndToEnd, WithoutAnImageSaysSoInOneLineAndExitsOne)
{
    testutil::TempDir tmp;
    ASSERT_TRUE(testutil::WriteFile(tmp.file("empty/.keep"), std::string()));
    ASSERT_TRUE(testutil::WriteFile(tmp.file("broken.dat"), std::string("COREbroken")));
    struct Case {
        std::string args;
        std::string names;
    } cases[] = {
        {"", "oskav.dat"},
        {"--image " + Quote(tmp.file("none.dat")), tmp.file("none.dat")},
        {"--image " + Quote(tmp.file("broken.dat")), tmp.file("broken.dat")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        int status = testutil::RunCommand(
            "cd " + Quote(tmp.file("empty")) + " && timeout 30 " + Quote(OskavPath()) + " " + c.args, &out);
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find("cannot mount " + c.names + ": "), std::string::npos) << out;
    }
}

}  // namespace

namespace {

// The running order the review sheet reads: every event with its start, the
// transition into it and its states, in seconds, without a window.
TEST(ShowEndToEnd, TimingPrintsTheRunningOrderInSeconds)
{
    testutil::TempDir tmp;
    ASSERT_TRUE(WriteShowFiles(tmp.file("stage")));
    std::string out;
    int status = testutil::RunCommand(
        "env -u DISPLAY " + Quote(OskavPath()) + " --data " + Quote(tmp.file("stage")) + " --timing", &out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("timing rate=44100 tempo=131.0 row_frames=3008.906250 events=" +
                       std::to_string(kScenes + 1) + "\n"),
              std::string::npos)
        << out;
    // Event 1 starts at script unit 8 (16 rows), behind a wipe of four
    // script units (8 rows); the end marker (event kScenes) at
    // EventStartUnits(kScenes), twice as many rows. The clock
    // switches at the first frame where it reads the row: half-frames
    // divided by 1504 (half a row, truncated), so at 2 x 1504 frames a row.
    auto seconds = [](int rows) { return (double)(2 * 1504 * rows) / 44100; };
    char line[160];
    snprintf(line, sizeof line,
             "event 1 start_s=%.6f into_s=%.6f after_s=0.000000 transition=3 states_s=%.6f\n", seconds(16),
             seconds(8), seconds(16));
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
    const int end_rows = 2 * EventStartUnits(kScenes);
    snprintf(line, sizeof line,
             "event %d start_s=%.6f into_s=0.000000 after_s=0.000000 transition=0 states_s=%.6f\n", kScenes,
             seconds(end_rows), seconds(end_rows));
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

}  // namespace
