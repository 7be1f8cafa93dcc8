#pragma once
// A fixture for tests that play the small test show: its files written to a
// folder of their own (after Prepare may change them), mounted, started on
// the manual audio device, with a frame buffer of the show's size to draw
// into. Needs a display; skips without one.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/show.h"
#include "gfx/gfx.h"
#include "platform/waveout.h"
#include "tests/show/testimage.h"
#include "tests/testutil.h"

namespace showtest {

class RunningShow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(WriteShowFiles(dir.path()));
        ASSERT_NO_FATAL_FAILURE(Prepare(dir.path()));
        waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
        ASSERT_TRUE(ShowMount(dir.path().c_str(), nullptr, nullptr));
        ASSERT_EQ(ShowStart(false, nullptr), 0);
        target = GFX_CreateFrameBuffer(SHOW_WIDTH, SHOW_HEIGHT, 0);
        ASSERT_GE(target, 0);
    }

    // Changes the show's files before it starts.
    virtual void Prepare(const std::string& folder) { (void)folder; }

    void Press(int key)
    {
        key_callback(GFX_window, key, 0, GLFW_PRESS, 0);
        key_callback(GFX_window, key, 0, GLFW_RELEASE, 0);
    }

    // Lets the device play buffers until the music has reached sample frame want.
    void PlayUntilFrame(long long want)
    {
        for (int guard = 0; ShowMusicFrames() < want && guard < 100000; guard++)
            ASSERT_EQ(waveout_manual_complete(1), 1);
        ASSERT_GE(ShowMusicFrames(), want);
    }

    // The colour the test show's scene paints, as RGBA bytes.
    static std::vector<unsigned char> Colour(int scene)
    {
        unsigned char c[3];
        SceneColour(scene, c);
        return {c[0], c[1], c[2], 255};
    }

    testutil::TempDir dir;
    int target = -1;
};

}  // namespace showtest
