// The background frame writer: frames read back bottom-up become upright RGB
// files, in any number past its queue, and the first file that cannot be
// written stops all writing after it. The flip every frame goes through
// (files, the video pipe and the browser's files alike).

#include <gtest/gtest.h>
#include <lodepng.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "demo/frameflip.h"
#include "demo/framewriter.h"
#include "tests/testutil.h"

namespace {

const int kW = 7, kH = 3;

// Frame k as OpenGL reads it back: RGBA, bottom row first.
std::vector<unsigned char> ReadBack(int k)
{
    std::vector<unsigned char> px((size_t)kW * kH * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (unsigned char)(k * 31 + i * 7);
    return px;
}

// What frame k's file must hold: RGB, top row first.
std::vector<unsigned char> Upright(int k)
{
    std::vector<unsigned char> bottom_up = ReadBack(k), rgb;
    for (int y = kH - 1; y >= 0; y--)
        for (int x = 0; x < kW; x++)
            for (int c = 0; c < 3; c++)
                rgb.push_back(bottom_up[((size_t)y * kW + x) * 4 + c]);
    return rgb;
}

std::vector<unsigned char> DecodeRGB(const std::string& path)
{
    unsigned char* out = nullptr;
    unsigned w = 0, h = 0;
    std::vector<unsigned char> px;
    if (lodepng_decode24_file(&out, &w, &h, path.c_str()) == 0 && w == (unsigned)kW && h == (unsigned)kH)
        px.assign(out, out + (size_t)w * h * 3);
    free(out);
    return px;
}

std::string Name(const testutil::TempDir& tmp, int k)
{
    return tmp.file("frame_" + std::to_string(k) + ".png");
}

TEST(FrameFlip, RowsTurnUprightAndAlphaIsDropped)
{
    for (int k = 0; k < 3; k++) {
        std::vector<unsigned char> rgba = ReadBack(k), rgb((size_t)kW * kH * 3, 0xEE);
        frame_upright_rgb(rgba.data(), kW, kH, rgb.data());
        EXPECT_TRUE(rgb == Upright(k)) << k;
    }
    // Pixel by pixel: the bottom-left pixel read back is the file's last
    // row's first pixel, and the top row read back comes first.
    const unsigned char bottom_up[2 * 2 * 4] = {1, 2, 3, 200, 4, 5, 6, 201,  // bottom row
                                                7, 8, 9, 202, 10, 11, 12, 203};
    unsigned char rgb[2 * 2 * 3] = {0};
    frame_upright_rgb(bottom_up, 2, 2, rgb);
    const unsigned char want[2 * 2 * 3] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(rgb[i], want[i]) << i;
    // One row: nothing moves but the alpha.
    unsigned char row[3 * 3] = {0};
    frame_upright_rgb(bottom_up, 3, 1, row);
    const unsigned char want_row[3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(row[i], want_row[i]) << i;
}

TEST(FrameWriter, FramesBecomeUprightFilesPastTheQueue)
{
    testutil::TempDir tmp;
    const int frames = 6;
    // Run twice: a writer finished once starts again clean.
    for (int run = 0; run < 2; run++) {
        framewriter_start();
        std::vector<unsigned char> buffer;
        for (int k = 0; k < frames; k++) {
            // The caller fills whatever buffer it was given back.
            buffer = ReadBack(k + run);
            ASSERT_TRUE(framewriter_put(Name(tmp, k), &buffer, kW, kH));
        }
        std::string failed = "not set";
        ASSERT_TRUE(framewriter_finish(&failed));
        EXPECT_EQ(failed, "");
        for (int k = 0; k < frames; k++)
            EXPECT_TRUE(DecodeRGB(Name(tmp, k)) == Upright(k + run)) << "run " << run << " frame " << k;
    }
}

TEST(FrameWriter, TheFirstUnwritableFileStopsTheWriting)
{
    testutil::TempDir tmp;
    const int frames = 8, bad = 2;
    framewriter_start();
    bool refused = false;
    for (int k = 0; k < frames && !refused; k++) {
        std::vector<unsigned char> buffer = ReadBack(k);
        std::string path = k == bad ? tmp.file("missing/frame.png") : Name(tmp, k);
        refused = !framewriter_put(path, &buffer, kW, kH);
    }
    std::string failed;
    EXPECT_FALSE(framewriter_finish(&failed));
    EXPECT_EQ(failed, tmp.file("missing/frame.png"));
    for (int k = 0; k < bad; k++)
        EXPECT_TRUE(DecodeRGB(Name(tmp, k)) == Upright(k)) << k;
    for (int k = bad + 1; k < frames; k++)
        EXPECT_FALSE(testutil::FileExists(Name(tmp, k))) << k;
}

}  // namespace
