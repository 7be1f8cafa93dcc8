#pragma once
// Helpers for the graphics layer's tests: one window and context per test
// process, standard output capture, small PNG files and pixel readback.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace gfxtest {

// The window size the tests open (the show's own size).
const int kWidth = 1920;
const int kHeight = 1080;

// Opens the window with its context once per process; false when it cannot.
bool OpenContext();

// Fixture for tests that need the context.
// The frame buffers tests draw into are small (kFbWidth by kFbHeight): the
// projection stays in window units, so a quad of kWidth by kHeight covers one.
class GfxTest : public testing::Test {
protected:
    void SetUp() override;
    // Three frame buffers made before anything else in the process.
    int fb(int i) const { return shared_[i]; }
    static int shared_[3];
};
const int kFbWidth = 64;
const int kFbHeight = 32;

// A program from vv_default and a fragment text, built quietly.
int QuietShader(const char* fragment);
// Paints the texture coordinate: red = s, green = t.
extern const char* kTexCoordShader;

// Captures what the code under test prints on standard output.
void BeginCapture();
std::string EndCapture();

// RGBA bytes of a picture, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// A picture whose every pixel differs from every other.
Picture DistinctPicture(int width, int height);
// The PNG file of a picture.
std::vector<unsigned char> EncodePng(const Picture& picture);

// The texture's image, rows in the texture's own order (first row first).
std::vector<unsigned char> TextureImage(GLuint texture, int width, int height);
// RGBA of one pixel of a frame buffer, rows counted from its first (bottom) row.
void ReadPixel(int framebuffer, int x, int y, unsigned char rgba[4]);
// Texture bound to GL_TEXTURE_2D on a unit; the active unit is kept.
GLuint BoundTexture(int unit);
GLint GetInt(GLenum what);

}  // namespace gfxtest
