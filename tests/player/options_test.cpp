// The player's command line, good and bad, and where --event puts the music.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo/demotiming.h"
#include "demo/options.h"
#include "demo/show.h"
#include "platform/waveout.h"

namespace {

// The words are taken by value, so putting the program name in front leaves the caller's list
// alone. The vector dies on return, but the strings belong to the caller, so a pointer to one of
// them kept in o lives as long as the caller's string does.
bool Parse(std::vector<const char*> words, s_options* o, std::string* error)
{
    words.insert(words.begin(), "oskav");
    // Starts empty, so a parse that writes no message gives back an empty error. A message has 255
    // characters at most here, which the list of device names looked for further down must fit
    // into.
    char text[256] = "";
    // No null pointer follows the last word, as one would in main's argv, so the count is the only
    // mark of the end.
    int ok = options_parse((int)words.size(), words.data(), o, text, sizeof text);
    *error = text;
    return ok == 1;
}

TEST(PlayerOptions, BareLineKeepsTheShowsDefaults)
{
    s_options o;
    std::string error;
    ASSERT_TRUE(Parse({}, &o, &error));
    EXPECT_FALSE(o.windowed);
    EXPECT_EQ(o.data, nullptr);
    EXPECT_EQ(o.image, nullptr);
    EXPECT_EQ(o.audio, WAVEOUT_DEVICE_AUTO);
    // -1 cannot be typed, since the bad lines refuse it, and 0 is a real event, so -1 can only
    // mean that no event was asked for.
    EXPECT_EQ(o.event, -1);
    EXPECT_EQ(o.mode, OPTIONS_PLAY);
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.from, 0.0);
    // Only the sign of the open end is held here, not its value.
    EXPECT_LT(o.to, 0.0);
    EXPECT_FALSE(o.overlay);
    EXPECT_EQ(o.quality, OPTIONS_QUALITY_HIGH);
    EXPECT_EQ(o.width, 1920);
    EXPECT_EQ(o.height, 1080);
}

// One s_options serves every line, so a value left over from an earlier parse can show. The first
// --render line gives --from right after a line with --event 4, a pair that is refused when given
// together.
TEST(PlayerOptions, GoodLines)
{
    s_options o;
    std::string error;
    ASSERT_TRUE(Parse({"--windowed", "--data", "stage", "--audio", "silent", "--event", "4"}, &o, &error))
        << error;
    EXPECT_TRUE(o.windowed);
    EXPECT_STREQ(o.data, "stage");
    EXPECT_EQ(o.audio, WAVEOUT_DEVICE_SILENT);
    EXPECT_EQ(o.event, 4);

    ASSERT_TRUE(Parse({"--render", "out", "--fps", "30", "--from", "1.5", "--to", "10"}, &o, &error))
        << error;
    EXPECT_EQ(o.mode, OPTIONS_RENDER);
    EXPECT_STREQ(o.output, "out");
    EXPECT_EQ(o.fps, 30);
    // 1.5 and 10 are exact in binary, so they compare without a tolerance.
    EXPECT_EQ(o.from, 1.5);
    EXPECT_EQ(o.to, 10.0);
    EXPECT_FALSE(o.overlay);
    // --overlay comes before the mode it belongs to. It is refused without --render or --capture,
    // so that can be judged only once the whole line is read.
    ASSERT_TRUE(Parse({"--overlay", "--render", "out", "--to", "1"}, &o, &error)) << error;
    EXPECT_TRUE(o.overlay);
    EXPECT_EQ(o.mode, OPTIONS_RENDER);
    ASSERT_TRUE(Parse({"--capture", "a.mp4", "--overlay"}, &o, &error)) << error;
    EXPECT_TRUE(o.overlay);
    // The line before this one did not name a quality, so high must come from the default. The
    // next two lines put --capture-quality before and after --capture, and either order must do.
    EXPECT_EQ(o.quality, OPTIONS_QUALITY_HIGH);
    ASSERT_TRUE(Parse({"--capture-quality", "lossless", "--capture", "a.mkv"}, &o, &error)) << error;
    EXPECT_EQ(o.quality, OPTIONS_QUALITY_LOSSLESS);
    ASSERT_TRUE(Parse({"--capture", "a.mp4", "--capture-quality", "high"}, &o, &error)) << error;
    EXPECT_EQ(o.quality, OPTIONS_QUALITY_HIGH);

    ASSERT_TRUE(
        Parse({"--capture", "show.mp4", "--to", "10", "--image", "x.dat", "--audio", "alsa"}, &o, &error));
    EXPECT_EQ(o.mode, OPTIONS_CAPTURE);
    EXPECT_STREQ(o.output, "show.mp4");
    EXPECT_STREQ(o.image, "x.dat");
    EXPECT_EQ(o.audio, WAVEOUT_DEVICE_ALSA);
    // Expected to parse on whatever system the test runs, with no platform condition round it: an
    // output's name is judged here, not whether it can play.
    ASSERT_TRUE(Parse({"--audio", "winmm"}, &o, &error)) << error;
    EXPECT_EQ(o.audio, WAVEOUT_DEVICE_WINMM);

    // --event goes together with --to; it is --from that it excludes, as the last of the bad lines
    // shows.
    ASSERT_TRUE(Parse({"--bench", "--event", "3", "--to", "20"}, &o, &error)) << error;
    EXPECT_EQ(o.mode, OPTIONS_BENCH);
    EXPECT_EQ(o.event, 3);

    // Any size in play and offline; 16:9 to within 1% (1366x768 is 0.05% off).
    struct Size {
        std::vector<const char*> words;
        int width, height;
    } sizes[] = {
        {{"--size", "1280x720"}, 1280, 720},
        {{"--windowed", "--size", "960x540"}, 960, 540},
        {{"--render", "out", "--size", "3840x2160"}, 3840, 2160},
        {{"--capture", "a.mp4", "--size", "7680x4320"}, 7680, 4320},
        {{"--bench", "--size", "320x180"}, 320, 180},
        {{"--size", "1366x768"}, 1366, 768},
    };
    // 320x180 and 7680x4320 are the very limits that the out-of-range message names, so both ends
    // are allowed.
    for (const Size& s : sizes) {
        ASSERT_TRUE(Parse(s.words, &o, &error)) << error;
        EXPECT_EQ(o.width, s.width);
        EXPECT_EQ(o.height, s.height);
    }

    ASSERT_TRUE(Parse({"--help"}, &o, &error));
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(Parse({"--version"}, &o, &error));
    EXPECT_TRUE(o.version);
}

// Most sizes break a single rule, so the message shows which check spoke: 256x144 is even and
// exactly 16:9 but too small, while 1282x721 is in range and within 0.02% of 16:9 but has an odd
// height. 0x0 has no ratio to judge and must be called out of range.
TEST(PlayerOptions, BadLinesSayWhatIsWrong)
{
    struct Case {
        std::vector<const char*> words;
        // A part of the message that must appear. Where it is just an option or the quoted word,
        // the rest of the wording is free to change.
        const char* says;
    } cases[] = {
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
        {{"windowed"}, "unknown option 'windowed'"},
        {{"--data"}, "--data needs a value"},
        {{"--capture", ""}, "--capture needs a value"},
        {{"--audio", "pulse"}, "'pulse'"},
        {{"--audio", "WINMM"}, "'WINMM'"},
        {{"--event", "-1"}, "--event"},
        {{"--event", "3x"}, "'3x'"},
        {{"--event", "256"}, "'256'"},
        {{"--render", "a", "--fps", "0"}, "--fps"},
        {{"--render", "a", "--fps", "sixty"}, "'sixty'"},
        {{"--render", "a", "--from", "-2"}, "--from"},
        {{"--render", "a", "--to", "nan"}, "--to"},
        {{"--render", "a", "--from", "5", "--to", "5"}, "must come after"},
        {{"--render", "a", "--capture", "b.mp4"}, "only one of"},
        {{"--bench", "--bench"}, "only one of"},
        {{"--fps", "30"}, "--fps applies to"},
        {{"--to", "3"}, "--to applies to"},
        {{"--overlay"}, "--overlay applies to"},
        {{"--bench", "--overlay"}, "--overlay applies to"},
        {{"--capture", "a.mp4", "--capture-quality", "best"}, "takes high or lossless, not 'best'"},
        {{"--capture", "a.mp4", "--capture-quality"}, "--capture-quality needs a value"},
        {{"--render", "a", "--capture-quality", "lossless"}, "--capture-quality applies to --capture only"},
        {{"--size", "1280"}, "--size takes a width and height in pixels such as 1280x720, not '1280'"},
        {{"--size", "1280x"}, "not '1280x'"},
        {{"--size", "x720"}, "not 'x720'"},
        {{"--size", "1280X720"}, "not '1280X720'"},
        {{"--size", "1280x720x2"}, "not '1280x720x2'"},
        {{"--size", "+1280x720"}, "not '+1280x720'"},
        {{"--size", "1280x-720"}, "not '1280x-720'"},
        {{"--size", "1280 x 720"}, "not '1280 x 720'"},
        {{"--size", "99999999999x720"}, "not '99999999999x720'"},
        {{"--size", "1280x1024"}, "--size 1280x1024 is not 16:9"},
        {{"--size", "1920x1200"}, "is not 16:9"},
        {{"--size", "256x144"}, "--size 256x144 is out of range: from 320x180 to 7680x4320"},
        {{"--size", "15360x8640"}, "is out of range"},
        {{"--size", "0x0"}, "is out of range"},
        {{"--size", "1282x721"}, "must be even"},
        {{"--size"}, "--size needs a value"},
        {{"--data", "d", "--image", "i"}, "cannot be used together"},
        {{"--render", "a", "--event", "2", "--from", "1"}, "cannot be used together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        s_options o;
        std::string error;
        EXPECT_FALSE(Parse(c.words, &o, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

// --audio takes the names of the wave-out layer's devices that play on their
// own, and gives the layer's device for each; the devices that a program
// pumps (manual, web) and names the layer does not know are refused, with
// every name that would do listed.
TEST(PlayerOptions, AudioTakesTheWaveOutLayersPickableDevices)
{
    int pickable = 0;
    for (int d = 0; d < waveout_devicecount(); d++) {
        const char* name = waveout_devicename(d);
        SCOPED_TRACE(name);
        // The round trip from number to name and back must hold first, as the checks below use d
        // both as the loop's index and as the device that o.audio should hold.
        ASSERT_EQ(waveout_devicebyname(name), d);
        s_options o;
        std::string error;
        bool ok = Parse({"--audio", name}, &o, &error);
        EXPECT_EQ(ok, waveout_pickable(d) == 1) << error;
        if (ok) {
            EXPECT_EQ(o.audio, d);
            pickable++;
        }
    }
    // The loop alone would also pass with no devices, or with none pickable; the count rules that
    // out. A new pickable device means changing this number.
    EXPECT_EQ(pickable, 4) << "auto, alsa, silent and winmm";
    EXPECT_EQ(waveout_pickable(WAVEOUT_DEVICE_MANUAL), 0);
    EXPECT_EQ(waveout_pickable(WAVEOUT_DEVICE_WEB), 0);

    for (const char* bad : {"pulse", "WINMM", "manual", "web", "", "alsa "}) {
        SCOPED_TRACE(bad);
        s_options o;
        std::string error;
        // An empty word may be answered as a missing value, as --capture's is in the bad lines,
        // with no quoted name or list to look for, so only the refusal is checked.
        if (*bad == 0) {
            EXPECT_FALSE(Parse({"--audio", bad}, &o, &error));
            continue;
        }
        ASSERT_FALSE(Parse({"--audio", bad}, &o, &error));
        EXPECT_NE(error.find(std::string("'") + bad + "'"), std::string::npos) << error;
        for (int d = 0; d < waveout_devicecount(); d++) {
            bool listed = error.find(waveout_devicename(d)) != std::string::npos;
            // "manual" may be the refused word itself.
            if (strcmp(bad, waveout_devicename(d)) != 0) {
                // Checked both ways: after "pulse" the message must hold auto, alsa, silent and
                // winmm, and must not hold manual or web.
                EXPECT_EQ(listed, waveout_pickable(d) == 1) << waveout_devicename(d) << ": " << error;
            }
        }
    }
    EXPECT_EQ(waveout_devicebyname(nullptr), -1);
    EXPECT_EQ(waveout_devicebyname("Alsa"), -1);
}

// --event seeks before the first frame has computed the tempo's row length;
// the seek must use the start tempo's, as the key Right does in a frame.
TEST(PlayerOptions, EventSeeksTheMusicToTheEventsStartBeforeTheFirstFrame)
{
    snd_demomusic.channels = 2;
    demo.numevents = 3;
    const int starts[3] = {0, 256, 1024};  // stored units
    for (int i = 0; i < 3; i++)
        demo.events[i].start = starts[i];
    // 131 beats: the clock divides half-frames by 1504, so an event starts
    // at the first frame where it reads the event: 2 x 1504 x its start.
    struct Case {
        int event;
        int32_t frames;
    } cases[] = {{2, 3080192}, {1, 770048}, {0, 0}, {7, 3080192}};
    // Event 1 starts at 256, so 2 x 1504 x 256 = 770048. Event 7 parses, since the parser's limit
    // is not the show's three events, and the seek must then settle on the last one, event 2: 2 x
    // 1504 x 1024 = 3080192.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        s_options o;
        std::string error;
        std::string n = std::to_string(c.event);
        ASSERT_TRUE(Parse({"--event", n.c_str()}, &o, &error)) << error;
        // An offset that no case expects, so that a seek which does nothing fails, even for event
        // 0, whose answer is 0.
        Soundsystem_SetSoundOffset(&snd_demomusic, 12345);
        ShowSeekEvent(o.event);
        EXPECT_EQ(Soundsystem_GetSoundOffset(snd_demomusic), c.frames);
    }
}

}  // namespace
