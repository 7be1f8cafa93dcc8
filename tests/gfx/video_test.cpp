// Window, context and the fixed state every other graphics operation relies on.

#include <math.h>
#include <stdlib.h>

#include "platform/platform_sys.h"
#include "tests/gfx/gfxtest.h"

#include <GLFW/glfw3.h>

namespace {

using gfxtest::GetInt;

class VideoTest : public gfxtest::GfxTest {};

TEST_F(VideoTest, InitVideoSetsPixelProjectionAndFixedState)
{
    ASSERT_NE(GFX_window, nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), GFX_window);

    // glOrtho(0, 1920, 1080, 0, -1, 1): x maps 0..1920 to -1..1, y maps
    // 0..1080 to 1..-1 (origin at the top-left), z is negated.
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const GLfloat expected[16] = {
        2.0f / gfxtest::kWidth, 0, 0, 0, 0, -2.0f / gfxtest::kHeight, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(projection[i], expected[i], 1e-6f) << "projection element " << i;

    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << "model-view element " << i;
    EXPECT_EQ(GetInt(GL_MATRIX_MODE), GL_MODELVIEW);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], gfxtest::kWidth);
    EXPECT_EQ(viewport[3], gfxtest::kHeight);

    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[1], 0.0f);
    EXPECT_EQ(clear[2], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);

    // The later entry points were loaded: a shader object can be made.
    ASSERT_NE(glCreateShader, nullptr);
    GLuint probe = glCreateShader(GL_FRAGMENT_SHADER);
    EXPECT_NE(probe, 0u);
    glDeleteShader(probe);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(VideoTest, SwapBuffersPresentsAndHandlesEvents)
{
    glfwSetWindowShouldClose(GFX_window, 0);
    GFX_SwapBuffers();
    GFX_SwapBuffers();
    EXPECT_FALSE(glfwWindowShouldClose(GFX_window));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Without a display GLFW cannot start: -1, no window. Run in a child so the
// display of the other tests is not disturbed.
TEST(VideoFailure, NoDisplayGivesMinusOneAndNoWindow)
{
    // The child starts afresh: other tests of this process may have GLFW up.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            platform_unsetenv("DISPLAY");
            platform_unsetenv("WAYLAND_DISPLAY");
            int result = GFX_InitVideo(320, 200, "no display", false);
            exit(result == -1 && GFX_window == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Full screen sets the same state; only the window sits on the monitor.
TEST(VideoFullScreen, SameProjectionOnThePrimaryMonitor)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            if (GFX_InitVideo(gfxtest::kWidth, gfxtest::kHeight, "full screen", true) != 0)
                exit(2);
            if (glfwGetWindowMonitor(GFX_window) != glfwGetPrimaryMonitor())
                exit(3);
            GLfloat p[16];
            glGetFloatv(GL_PROJECTION_MATRIX, p);
            bool ortho = fabsf(p[0] - 2.0f / gfxtest::kWidth) < 1e-6f &&
                         fabsf(p[5] + 2.0f / gfxtest::kHeight) < 1e-6f && p[12] == -1.0f && p[13] == 1.0f &&
                         p[10] == -1.0f;
            bool state = glIsEnabled(GL_TEXTURE_2D) && !glIsEnabled(GL_DEPTH_TEST) &&
                         glIsEnabled(GL_VERTEX_ARRAY) && glIsEnabled(GL_TEXTURE_COORD_ARRAY);
            exit(ortho && state ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
