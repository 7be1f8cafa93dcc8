// The show's frame and keys, in-process on the small test show driven by
// the manual audio device.

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "demo/demotiming.h"
#include "demo/resources.h"
#include "demo/show.h"
#include "gfx/gfx.h"
#include "platform/waveout.h"
#include "sound/coresound.h"
#include "tests/show/testimage.h"
#include "tests/testutil.h"

using namespace showtest;

// The window title is read back from the X server. Declared here rather than
// through the X11 and native GLFW headers (which need further development
// packages); libX11 is linked in with GLEW already.
extern "C" {
void* glfwGetX11Display(void);
unsigned long glfwGetX11Window(GLFWwindow* window);
int XFetchName(void* display, unsigned long window, char** name);
int XFree(void* data);
}

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteShowFiles(dir.path()));
        ASSERT_EQ(ShowMount(dir.path().c_str(), nullptr, nullptr), 1);
        waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
        ASSERT_EQ(ShowStart(false, nullptr), 0) << "no display";
    }

    // Plays the music on to at least the given second.
    void PlayTo(double seconds)
    {
        while (ShowMusicFrames() < (long long)(seconds * kRate))
            ASSERT_EQ(waveout_manual_complete(1), 1);
    }

    void WindowPixel(int x, int y, unsigned char rgb[3])
    {
        unsigned char px[4];
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        rgb[0] = px[0];
        rgb[1] = px[1];
        rgb[2] = px[2];
    }

    void Press(int key) { key_callback(GFX_window, key, 0, GLFW_PRESS, 0); }

    uint64_t StartOffset(int event)
    {
        // Where the clock switches to the event: half-frames over half a row.
        return (uint64_t)demo.events[event].start * 2 * (uint64_t)(DEMOTIMING_ROWTIME / 2);
    }

    testutil::TempDir dir;
};

TEST_F(FrameTest, FrameShowsTheCurrentSceneAndEndsAtTheMarker)
{
    PlayTo((EventStartSeconds(4) + EventStartSeconds(5)) / 2);
    ShowFrame(-1);
    EXPECT_EQ(demo.currentevent, 4);
    EXPECT_EQ(DEMOTIMING_ROWTIME, 3008.90625f);
    unsigned char got[3], want[3];
    SceneColour(4, want);
    WindowPixel(960, 540, got);
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
    EXPECT_EQ(got[2], want[2]);
    EXPECT_FALSE(glfwWindowShouldClose(GFX_window));

    PlayTo(EventStartSeconds(kScenes) + 0.02);
    ShowFrame(-1);
    EXPECT_EQ(demo.currentevent, kScenes);
    EXPECT_TRUE(glfwWindowShouldClose(GFX_window));
}

// A flash is an impact: its middle on its event's start. Over the beat
// before the start it mixes the outgoing scene with the incoming one; from
// the start on it runs over the incoming scene alone, drawn once and given
// as both of its pictures, never the scene after it. The flash here is a
// plain mix, so a frame after the start shows the incoming scene exactly.
TEST_F(FrameTest, FlashRunsOnPastItsStartOverTheIncomingSceneAlone)
{
    // Event 1 at unit 12 behind the flash (transition 2, eight units: from
    // 8 to 16), event 2 at 20 behind a cut.
    ASSERT_TRUE(testutil::WriteFile(dir.file("transition_flash.glsl"), kMixShader));
    ASSERT_TRUE(testutil::WriteFile(dir.file("timing.dat"), "event 0 0 0 0\nstate 0 0\n"
                                                            "event 1 12 0 2\nstate 0 0\n"
                                                            "event 2 20 0 0\nstate 0 0\n"));
    ShowReloadShaders();
    ShowReloadTiming();
    ASSERT_EQ(demo.transitions[demo.events[1].transition].placement, TIMING_IMPACT);

    unsigned char scene[3][3];
    for (int k = 0; k < 3; k++)
        SceneColour(k, scene[k]);
    struct Case {
        double units;
        int current;
        int afterstart;
        int shows;  // the scene shown exactly, -1 for a mix of scenes 0 and 1
    } cases[] = {
        {7.5, 0, 0, 0},                     // before the flash
        {10.0, 0, 0, -1},                   // rising: both scenes
        {12.25, 1, 1, 1},                   // past the start: the incoming scene only
        {15.5, 1, 1, 1},  {16.5, 1, 0, 1},  // over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.units);
        PlayTo(c.units * 6016 / kRate);
        ShowFrame(-1);
        EXPECT_EQ(demo.currentevent, c.current);
        EXPECT_EQ(demo.afterstart, c.afterstart);
        unsigned char got[3];
        WindowPixel(960, 540, got);
        if (c.shows >= 0) {
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(got[i], scene[c.shows][i]) << "channel " << i;
        } else {
            EXPECT_GT(demo.blend, 0.0f);
            EXPECT_LT(demo.blend, 0.5f);
            for (int i = 0; i < 3; i++) {
                EXPECT_GE(got[i] + 1, std::min(scene[0][i], scene[1][i])) << "channel " << i;
                EXPECT_LE(got[i], std::max(scene[0][i], scene[1][i]) + 1) << "channel " << i;
            }
            EXPECT_NE(memcmp(got, scene[0], 3), 0);
            EXPECT_NE(memcmp(got, scene[1], 3), 0);
        }
    }
}

// Once every program of a moment has drawn, a frame asks OpenGL for no
// uniform location, and makes programs current fewer times than it set
// uniforms on the first frame (each set used to bind its program again).
TEST_F(FrameTest, SteadyFrameLooksUpNoUniformAndBindsEachPassOnce)
{
    PlayTo(EventStartSeconds(4) + 0.05);
    demopaused = false;
    showdebug = false;
    Press(GLFW_KEY_TAB);
    Press(GLFW_KEY_ENTER);  // pause: every frame shows the same moment
    ASSERT_TRUE(demopaused);
    int lookups = GFX_UniformLookups();
    ShowFrame(-1);
    int first_lookups = GFX_UniformLookups() - lookups;
    EXPECT_GT(first_lookups, 0);
    int counts[2][2];
    for (int frame = 0; frame < 2; frame++) {
        int binds = GFX_ProgramBinds();
        lookups = GFX_UniformLookups();
        ShowFrame(-1);
        counts[frame][0] = GFX_ProgramBinds() - binds;
        counts[frame][1] = GFX_UniformLookups() - lookups;
    }
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(counts[frame][1], 0);
        EXPECT_GT(counts[frame][0], 0);
        EXPECT_LT(counts[frame][0], first_lookups);
    }
    EXPECT_EQ(counts[0][0], counts[1][0]) << "the same moment, the same binds";
    Press(GLFW_KEY_ENTER);
    Press(GLFW_KEY_TAB);
    EXPECT_FALSE(demopaused);
    EXPECT_FALSE(showdebug);
}

TEST_F(FrameTest, WindowCarriesTheShowsTitle)
{
    char* name = nullptr;
    ASSERT_NE(XFetchName(glfwGetX11Display(), glfwGetX11Window(GFX_window), &name), 0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Morvelt - Oskavelde (2024)");
    XFree(name);
}

TEST_F(FrameTest, DebugModeLeavesThePictureOutsideItsOverlayAlone)
{
    PlayTo(EventStartSeconds(2) + 0.05);
    demopaused = false;
    showdebug = false;
    Press(GLFW_KEY_TAB);
    Press(GLFW_KEY_ENTER);  // pause: the next frames show the same moment
    ASSERT_TRUE(demopaused);
    ShowFrame(-1);
    unsigned char with_debug[3], without[3];
    WindowPixel(960, 540, with_debug);
    Press(GLFW_KEY_TAB);
    ASSERT_FALSE(showdebug);
    ShowFrame(-1);
    WindowPixel(960, 540, without);
    unsigned char want[3];
    SceneColour(2, want);
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(with_debug[c], want[c]);
        EXPECT_EQ(without[c], want[c]);
    }
    // Leaving debug mode does not resume the music.
    EXPECT_TRUE(demopaused);
}

TEST_F(FrameTest, ReloadKeysWorkOutsideDebugMode)
{
    ASSERT_FALSE(showdebug);
    int post = shader_post;
    int count = GFX_numshaders;
    GLuint program = GFX_shader[shader_post].program;
    GLuint clock = bmp_clock.textureid;
    ASSERT_NE(clock, 0u);
    testing::internal::CaptureStdout();
    Press(GLFW_KEY_S);
    Press(GLFW_KEY_R);
    std::string out = testing::internal::GetCapturedStdout();
    // Every shader file of the image is built again, into the records its
    // global already names.
    int built = 0;
    for (size_t at = out.find("Shader ID: "); at != std::string::npos; at = out.find("Shader ID: ", at + 1))
        built++;
    EXPECT_GT(built, 0) << out;
    EXPECT_EQ(GFX_numshaders, count);
    EXPECT_EQ(shader_post, post);
    EXPECT_NE(GFX_shader[shader_post].program, program);
    EXPECT_NE(bmp_clock.textureid, 0u);
    EXPECT_NE(bmp_clock.textureid, clock);
    EXPECT_FALSE(glIsTexture(clock));
    EXPECT_NE(out.find("load shadefile post.glsl, size: "), std::string::npos) << out;
    EXPECT_NE(out.find("pngbuffer loaded: clock.png, "), std::string::npos) << out;
}

TEST_F(FrameTest, WindowOfAnotherSizeGetsThePictureFittedWithBlackBars)
{
    glfwSetWindowSize(GFX_window, 960, 720);
    int w = 0, h = 0;
    for (int i = 0; i < 200 && (w != 960 || h != 720); i++) {
        glfwWaitEventsTimeout(0.01);
        glfwGetFramebufferSize(GFX_window, &w, &h);
    }
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 720);
    PlayTo(0.2);
    ShowFrame(-1);
    unsigned char want[3], got[3];
    SceneColour(0, want);
    // 960x540 in the middle, 90 rows of black above and below.
    struct Probe {
        int x, y;
        bool picture;
    } probes[] = {{480, 5, false},  {480, 85, false}, {480, 95, true},   {5, 360, true},
                  {955, 360, true}, {480, 625, true}, {480, 635, false}, {480, 715, false}};
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        WindowPixel(p.x, p.y, got);
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(got[c], p.picture ? want[c] : 0);
    }
}

// A picture smaller than the window (--size 960x540 in play): the frame
// buffers and every pass at that size, the window filled with it scaled up,
// edge to edge.
class SmallPictureTest : public FrameTest {
protected:
    void SetUp() override
    {
        ShowSetSize(960, 540);
        FrameTest::SetUp();
    }
    void TearDown() override { ShowSetSize(SHOW_WIDTH, SHOW_HEIGHT); }
};

TEST_F(SmallPictureTest, FillsTheWindowScaled)
{
    ASSERT_EQ(GFX_framebuffers[fx1_framebuffer_id].width, 960);
    ASSERT_EQ(GFX_framebuffers[framebufferpost_id].height, 540);
    int w = 0, h = 0;
    glfwGetFramebufferSize(GFX_window, &w, &h);
    ASSERT_EQ(w, SHOW_WIDTH);
    ASSERT_EQ(h, SHOW_HEIGHT);
    PlayTo(0.2);
    ShowFrame(-1);
    unsigned char want[3], got[3];
    SceneColour(0, want);
    const int probes[][2] = {{2, 2}, {1917, 2}, {2, 1077}, {1917, 1077}, {960, 540}, {1400, 900}};
    for (const auto& p : probes) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        WindowPixel(p[0], p[1], got);
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(got[c], want[c]);
    }
}

TEST_F(FrameTest, KeysActOnPressOnlyAndDebugKeysOnlyInDebugMode)
{
    PlayTo(EventStartSeconds(3) + 0.05);
    ShowFrame(-1);
    ASSERT_EQ(demo.currentevent, 3);

    // Tempo steps in single precision; repeats and releases do nothing.
    Press(GLFW_KEY_X);
    key_callback(GFX_window, GLFW_KEY_X, 0, GLFW_REPEAT, 0);
    key_callback(GFX_window, GLFW_KEY_X, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(DEMOTIMING_BPM, 131.0f + 0.1f);
    Press(GLFW_KEY_Z);
    Press(GLFW_KEY_V);
    Press(GLFW_KEY_V);
    Press(GLFW_KEY_C);
    EXPECT_EQ(DEMOTIMING_BPM, 131.0f + 0.1f - 0.1f + 1.0f + 1.0f - 1.0f);
    Press(GLFW_KEY_C);
    Press(GLFW_KEY_Z);
    Press(GLFW_KEY_X);
    ShowFrame(-1);

    // Outside debug mode Enter and the arrows do nothing.
    int32_t position = ShowMusicFrames();
    for (int key : {GLFW_KEY_ENTER, GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_UP})
        Press(key);
    EXPECT_EQ(ShowMusicFrames(), position);
    EXPECT_EQ(snd_demomusic.playing, 1);

    Press(GLFW_KEY_TAB);
    ASSERT_TRUE(showdebug);
    Press(GLFW_KEY_ENTER);
    EXPECT_TRUE(demopaused);
    EXPECT_EQ(snd_demomusic.playing, 0);
    Press(GLFW_KEY_ENTER);
    EXPECT_FALSE(demopaused);
    EXPECT_EQ(snd_demomusic.playing, 1);

    Press(GLFW_KEY_ENTER);
    Press(GLFW_KEY_RIGHT);  // resumes and moves on
    EXPECT_FALSE(demopaused);
    EXPECT_EQ(demo.currentevent, 4);
    EXPECT_EQ((uint64_t)ShowMusicFrames(), StartOffset(4));

    Press(GLFW_KEY_UP);
    Press(GLFW_KEY_UP);
    EXPECT_EQ(demo.events[4].start, 2 * EventStartUnits(4) + 2);
    EXPECT_EQ((uint64_t)ShowMusicFrames(), StartOffset(4));
    Press(GLFW_KEY_L);
    EXPECT_EQ(demo.events[4].start, 2 * EventStartUnits(4));

    demo.currentevent = 0;
    Press(GLFW_KEY_LEFT);
    EXPECT_EQ(demo.currentevent, 0);
    EXPECT_EQ(ShowMusicFrames(), 0);

    // The last loaded event is the end marker: Right there stays put.
    demo.currentevent = demo.numevents - 1;
    ASSERT_EQ(waveout_manual_complete(1), 1);
    position = ShowMusicFrames();
    Press(GLFW_KEY_RIGHT);
    EXPECT_EQ(demo.currentevent, demo.numevents - 1);
    EXPECT_EQ(ShowMusicFrames(), position);

    Press(GLFW_KEY_TAB);
    EXPECT_FALSE(showdebug);
    Press(GLFW_KEY_ESCAPE);
    EXPECT_TRUE(glfwWindowShouldClose(GFX_window));
}

}  // namespace
