// The show in this process, on the small test show mounted as a folder and
// the manual audio device: an audio device that stops taking buffers, and
// the reload keys pressed a hundred times in a row. Each test starts the
// show once (one window per process; ctest runs each test on its own).

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/coremem/coremem.h"
#include "demo/demotiming.h"
#include "demo/resources.h"
#include "demo/show.h"
#include "gfx/gfx.h"
#include "platform/waveout.h"
#include "tests/show/runningshow.h"
#include "tests/show/testimage.h"
#include "tests/testutil.h"

using namespace showtest;

namespace {

class ShowFaults : public RunningShow {
protected:
    // Draws one frame into the target, after painting it black so that a
    // frame that draws nothing shows; returns the pixel at (x, y).
    std::vector<unsigned char> Frame(int x = SHOW_WIDTH / 2, int y = SHOW_HEIGHT / 2)
    {
        GFX_SetFrameBuffer(target);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ShowFrame(target);
        glFinish();
        GFX_SetFrameBuffer(target);
        std::vector<unsigned char> rgba(4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // One row across the whole picture, as RGBA bytes.
    std::vector<unsigned char> FrameRow(int y)
    {
        Frame();
        GFX_SetFrameBuffer(target);
        std::vector<unsigned char> row((size_t)SHOW_WIDTH * 4);
        glReadPixels(0, y, SHOW_WIDTH, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        return row;
    }

    static long long EventFrame(double event)
    {
        int k = (int)event;
        double s = EventStartSeconds(k) + (event - k) * (EventStartSeconds(k + 1) - EventStartSeconds(k));
        return (long long)(s * kRate);
    }
};

TEST_F(ShowFaults, AStalledDeviceKeepsTheLastMomentOnScreenAndTheShowGoesOnWhenBuffersFlowAgain)
{
    // Halfway into event 3: a plain scene, no transition running.
    PlayUntilFrame(EventFrame(3.5));
    const int64_t stalled_at = ShowMusicFrames();
    ASSERT_EQ(Frame(), Colour(3));

    // The device takes no buffers: the clock stands still, and every frame
    // is still drawn, with the same moment.
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Frame(), Colour(3));
        EXPECT_EQ(ShowMusicFrames(), stalled_at);
        EXPECT_EQ(demo.currentevent, 3);
    }

    // Buffers flow again: the show moves on to the later scenes.
    PlayUntilFrame(EventFrame(6.5));
    EXPECT_EQ(Frame(), Colour(6));
    EXPECT_EQ(demo.currentevent, 6);
}

TEST_F(ShowFaults, AStallInsideATransitionHoldsItsBlend)
{
    // Event 1 comes in through a wipe of four script units, which runs over
    // the second half of event 0; stall inside it.
    PlayUntilFrame(EventFrame(0.7));
    std::vector<unsigned char> first = FrameRow(SHOW_HEIGHT / 2);
    ASSERT_GT(demo.blend, 0.0f);
    ASSERT_LT(demo.blend, 1.0f);
    const float blend = demo.blend;
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FrameRow(SHOW_HEIGHT / 2), first);
        EXPECT_EQ(demo.blend, blend);
    }
    PlayUntilFrame(EventFrame(4.5));
    EXPECT_EQ(Frame(), Colour(4));
}

// Every shader global names a program of the table.
void ExpectShadersInTable()
{
    const int* globals[] = {
        &shader_post,         &shader_blur,     &shader_fx_clogg,     &shader_fx_logo,
        &shader_fx_intro,     &shader_fx_fiber, &shader_fx_waves,     &shader_fx_hands,
        &shader_fx_credits,   &shader_fx_cd,    &shader_fx_greetings, &shader_fx_scape,
        &shader_fx_signature, &shader_fx_outro, &transition_dissolve, &transition_linearwipe};
    for (const int* g : globals) {
        ASSERT_GE(*g, 0);
        ASSERT_LT(*g, GFX_numshaders);
        EXPECT_NE(GFX_shader[*g].program, 0u);
    }
}

TEST_F(ShowFaults, ReloadKeysAHundredTimesKeepMemoryLevelAndTheProgramTableInBounds)
{
    PlayUntilFrame(EventFrame(2.5));
    ASSERT_EQ(Frame(), Colour(2));

    const int keys[] = {GLFW_KEY_S, GLFW_KEY_R, GLFW_KEY_L};
    // The heap every ten rounds. The driver settles caches of its own once,
    // somewhere in the first rounds; a leak grows it in every interval.
    std::vector<long long> heap;
    const uint32_t core_start = wrap_meminuse();
    for (int i = 0; i < 100; i++) {
        for (int key : keys) {
            key_callback(GFX_window, key, 0, GLFW_PRESS, 0);
            key_callback(GFX_window, key, 0, GLFW_RELEASE, 0);
            ASSERT_LE(GFX_numshaders, GFX_MAXSHADERS);
        }
        // The show keeps running on what it has: the same scene, drawn.
        if (i % 5 == 4) {
            ASSERT_EQ(Frame(), Colour(2)) << "after " << i + 1 << " presses";
            ASSERT_NO_FATAL_FAILURE(ExpectShadersInTable());
        }
        if (i % 10 == 9)
            heap.push_back((long long)testutil::HeapInUse());
        // The core file system's own blocks come back to the same count.
        ASSERT_EQ(wrap_meminuse(), core_start) << "after " << i + 1 << " presses";
    }
    // Reloads build into the records the globals name: the table never grows.
    EXPECT_LE(GFX_numshaders, RESOURCES_NUMSHADERS);
    EXPECT_EQ(demo.numevents, kScenes + 1);

    std::vector<long long> growth;
    std::string figures;
    for (size_t k = 1; k < heap.size(); k++) {
        growth.push_back(heap[k] - heap[k - 1]);
        figures += " " + std::to_string(growth.back());
    }
    printf("heap growth per ten rounds (bytes):%s\n", figures.c_str());
    std::vector<long long> sorted = growth;
    std::sort(sorted.begin(), sorted.end());
    // Ten rounds that leaked even one picture's texture each would grow the
    // heap by far more than this in most intervals.
    EXPECT_LT(sorted[sorted.size() / 2], 4096) << figures;
    EXPECT_LT(heap.back() - heap.front(), 1024 * 1024) << figures;
}

// The script puts event 0 before the music's beginning, as a script may.
class ShowFaultsEarlyStart : public ShowFaults {
protected:
    void Prepare(const std::string& folder) override
    {
        std::string script = "event 0 -8 0 0\n";
        for (int k = 1; k <= kScenes; k++)  // the end marker last
            script += "event " + std::to_string(k) + " " + std::to_string(EventStartUnits(k)) + " 0 0\n";
        ASSERT_TRUE(testutil::WriteFile(folder + "/timing.dat", script));
    }
};

TEST_F(ShowFaultsEarlyStart, SeekingToAStartBeforeTheMusicGoesToTheMusicsBeginning)
{
    PlayUntilFrame(EventFrame(0.5));
    ASSERT_EQ(Frame(), Colour(0));
    Press(GLFW_KEY_TAB);
    Press(GLFW_KEY_LEFT);  // stays at event 0 and seeks to its start
    EXPECT_EQ(ShowMusicFrames(), 0);
    EXPECT_EQ(Frame(), Colour(0));
    EXPECT_EQ(demo.currentevent, 0);
    EXPECT_FALSE(glfwWindowShouldClose(GFX_window));

    // The same through the tempo keys: a tempo taken below zero makes every
    // start lie before the beginning.
    PlayUntilFrame(EventFrame(3.5));
    for (int i = 0; i < 140; i++)
        Press(GLFW_KEY_C);
    ASSERT_LT(DEMOTIMING_BPM, 0.0f);
    Press(GLFW_KEY_UP);
    EXPECT_EQ(ShowMusicFrames(), 0);
    Frame();
    EXPECT_FALSE(glfwWindowShouldClose(GFX_window));
}

}  // namespace
