// PNG files written by SavePNG decode to exactly the pixels given, in both
// ways of writing, and a file that cannot be written says so.

#include <gtest/gtest.h>
#include <lodepng.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "gfx/savepng.h"
#include "tests/testutil.h"

namespace {

enum Pattern { NOISE, FLAT, GRADIENT, GREY_OPAQUE };

std::vector<unsigned char> Pixels(int w, int h, int channels, Pattern p)
{
    std::vector<unsigned char> px((size_t)w * h * channels);
    unsigned seed = 12345;
    for (size_t i = 0; i < px.size(); i++) {
        size_t pixel = i / channels, c = i % channels;
        int x = (int)(pixel % w), y = (int)(pixel / w);
        seed = seed * 1103515245u + 12345u;
        switch (p) {
        case NOISE: px[i] = (unsigned char)(seed >> 16); break;
        case FLAT: px[i] = (unsigned char)(40 + 50 * c); break;
        case GRADIENT: px[i] = (unsigned char)(x * 7 + y * 3 + c * 60); break;
        // Every channel the same and opaque: a picture that LodePNG may
        // store as grey without alpha.
        case GREY_OPAQUE: px[i] = c == 3 ? 255 : (unsigned char)(x + y); break;
        }
    }
    return px;
}

std::vector<unsigned char> Decode(const std::string& path, int channels, unsigned* w, unsigned* h)
{
    unsigned char* out = nullptr;
    unsigned error = lodepng_decode_file(&out, w, h, path.c_str(), channels == 3 ? LCT_RGB : LCT_RGBA, 8);
    std::vector<unsigned char> px;
    if (error == 0)
        px.assign(out, out + (size_t)*w * *h * channels);
    free(out);
    return px;
}

TEST(SavePNG, FilesDecodeToThePixelsGiven)
{
    struct Case {
        int w, h, channels, how;
        Pattern pattern;
    } cases[] = {
        {1, 1, 3, SAVEPNG_FRAME, NOISE},       {17, 5, 3, SAVEPNG_FRAME, NOISE},
        {64, 48, 3, SAVEPNG_FRAME, GRADIENT},  {33, 7, 4, SAVEPNG_FRAME, NOISE},
        {1920, 8, 3, SAVEPNG_FRAME, GRADIENT}, {1, 1, 4, SAVEPNG_PICTURE, NOISE},
        {40, 30, 4, SAVEPNG_PICTURE, NOISE},   {40, 30, 4, SAVEPNG_PICTURE, GREY_OPAQUE},
        {9, 9, 3, SAVEPNG_PICTURE, GRADIENT},
    };
    testutil::TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " channels " +
                     std::to_string(c.channels) + " how " + std::to_string(c.how) + " pattern " +
                     std::to_string(c.pattern));
        std::vector<unsigned char> px = Pixels(c.w, c.h, c.channels, c.pattern);
        std::string path = tmp.file("case.png");
        ASSERT_EQ(SavePNG(path.c_str(), px.data(), c.w, c.h, c.channels, c.how), 0);
        unsigned w = 0, h = 0;
        std::vector<unsigned char> back = Decode(path, c.channels, &w, &h);
        EXPECT_EQ(w, (unsigned)c.w);
        EXPECT_EQ(h, (unsigned)c.h);
        EXPECT_TRUE(back == px);
    }
}

TEST(SavePNG, FramesKeepTheirColourTypeAndCompress)
{
    // A frame is written with the channels it has, even when fewer would do
    // (tools that read frames expect RGB), and a flat frame is compressed,
    // not stored.
    testutil::TempDir tmp;
    const int w = 1920, h = 1080;
    std::vector<unsigned char> px = Pixels(w, h, 3, FLAT);
    std::string path = tmp.file("flat.png");
    ASSERT_EQ(SavePNG(path.c_str(), px.data(), w, h, 3, SAVEPNG_FRAME), 0);
    std::string file = testutil::ReadFile(path);
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ((unsigned char)file[24], 8);  // bit depth
    EXPECT_EQ((unsigned char)file[25], 2);  // colour type: RGB
    EXPECT_LT(file.size(), px.size() / 100);
}

TEST(SavePNG, AFileThatCannotBeWrittenIsReported)
{
    testutil::TempDir tmp;
    std::vector<unsigned char> px = Pixels(4, 4, 3, NOISE);
    for (int how : {SAVEPNG_FRAME, SAVEPNG_PICTURE}) {
        std::string path = tmp.file("missing/folder/x.png");
        EXPECT_EQ(SavePNG(path.c_str(), px.data(), 4, 4, 3, how), -1);
        EXPECT_FALSE(testutil::FileExists(path));
    }
}

}  // namespace
