/*
 * Gives the graphics tests one window and context per process, three shared frame buffers, and
 * helpers that capture printed text, make pictures and read back what was drawn. SetUp runs before
 * each test but opens the context and creates the frame buffers only the first time; the
 * environment ends GLFW after the last test. BeginCapture and EndCapture must be paired and not
 * nested. The read-back helpers restore the bindings and active unit they change, so a check does
 * not disturb the state under test.
 */
#include "tests/gfx/gfxtest.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <stdio.h>

namespace gfxtest {

// Ends GLFW, and with it the window and its context, before the program
// exits, as the player does. A process that exits with its context still
// current once hung in its exit under Wine (after the test had passed),
// with the software renderer's threads still up.
class ContextEnvironment : public testing::Environment {
public:
    void TearDown() override
    {
        // Null when no test opened the window.
        if (GFX_window != nullptr) {
            glfwTerminate();
            GFX_window = nullptr;
        }
    }
};

// Registered during static initialisation, before the tests are run; the framework takes ownership
// and deletes the object.
static testing::Environment* const kContextEnvironment =
    testing::AddGlobalTestEnvironment(new ContextEnvironment);

bool OpenContext()
{
    // A failed attempt is remembered and not repeated, so later tests fail at once.
    static int state = 0;  // 0 not tried, 1 open, -1 failed
    if (state == 0)
        state = GFX_InitVideo(kWidth, kHeight, "gfx test", false) == 0 ? 1 : -1;
    return state == 1;
}

int GfxTest::shared_[3] = {-1, -1, -1};

void GfxTest::SetUp()
{
    ASSERT_TRUE(OpenContext()) << "no window: is there a display?";
    // Created once, since the table holds 16 frame buffers and a new set for each test would soon
    // fill it.
    if (shared_[0] < 0) {
        BeginCapture();
        for (int i = 0; i < 3; i++)
            shared_[i] = GFX_CreateFrameBuffer(kFbWidth, kFbHeight, 0);
        EndCapture();
    }
}

const char* kTexCoordShader = "#version 120\n"
                              "varying vec2 texCoord;\n"
                              "void main() { gl_FragColor = vec4(texCoord, 0.0, 1.0); }\n";

int QuietShader(const char* fragment)
{
    BeginCapture();
    int handle = GFX_InitShader(vv_default, fragment);
    std::string log = EndCapture();
    // Anything printed while the shader is built fails the test, yet the handle is still returned
    // for the caller to check.
    EXPECT_EQ(log, "") << fragment;
    return handle;
}

void BeginCapture()
{
    // Text still buffered from before would otherwise land in the capture.
    fflush(stdout);
    testing::internal::CaptureStdout();
}

std::string EndCapture()
{
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

Picture DistinctPicture(int width, int height)
{
    Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Red follows the column and green the row, wrapping at 256. Pixel (4, 2) is 38, 42,
            // 194, 253.
            p.rgba.push_back((unsigned char)(10 + x * 7));
            p.rgba.push_back((unsigned char)(20 + y * 11));
            p.rgba.push_back((unsigned char)(200 - x - y));
            p.rgba.push_back((unsigned char)(255 - y));
        }
    }
    return p;
}

std::vector<unsigned char> EncodePng(const Picture& picture)
{
    unsigned char* png = nullptr;
    size_t size = 0;
    unsigned error =
        lodepng_encode32(&png, &size, picture.rgba.data(), (unsigned)picture.width, (unsigned)picture.height);
    std::vector<unsigned char> out;
    if (error == 0)
        out.assign(png, png + size);
    // The encoder allocates with malloc. After an error the result stays empty, which callers can
    // test.
    free(png);
    return out;
}

std::vector<unsigned char> TextureImage(GLuint texture, int width, int height)
{
    std::vector<unsigned char> out((size_t)width * height * 4);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    return out;
}

void ReadPixel(int framebuffer, int x, int y, unsigned char rgba[4])
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GFX_framebufferdata[framebuffer].fbo);
    // Row 0 is the bottom row, so callers that count from the top must convert.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, (GLuint)bound);
}

GLuint BoundTexture(int unit)
{
    GLint active = GetInt(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = GetInt(GL_TEXTURE_BINDING_2D);
    glActiveTexture((GLenum)active);
    return (GLuint)bound;
}

GLint GetInt(GLenum what)
{
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

}  // namespace gfxtest
