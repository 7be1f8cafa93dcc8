// The frame comparison tool of the web checks (tools/webpics/framecompare):
// its box mode passes a frame changed inside the box only, and fails one
// changed outside it or hardly at all inside; its PSNR mode tells equal
// frames from different ones. Run as the checks run it, through its exit
// status.

#include <gtest/gtest.h>
#include <lodepng.h>

#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

const unsigned kW = 64, kH = 40;

// A frame with some picture in it: RGBA, rows from the top.
std::vector<unsigned char> Picture()
{
    std::vector<unsigned char> px((size_t)kW * kH * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (unsigned char)(i % 4 == 3 ? 255 : i * 13 + i / 97);
    return px;
}

// The box (x, y, w, h) painted over with one colour that the picture does
// not hold there.
void Paint(std::vector<unsigned char>* px, unsigned x0, unsigned y0, unsigned w, unsigned h)
{
    for (unsigned y = y0; y < y0 + h; y++)
        for (unsigned x = x0; x < x0 + w; x++) {
            unsigned char* p = px->data() + ((size_t)y * kW + x) * 4;
            p[0] = (unsigned char)(p[0] ^ 0x80);
            p[1] = 7;
            p[2] = (unsigned char)(p[2] ^ 0x40);
        }
}

class FrameCompare : public ::testing::Test {
protected:
    std::string Save(const std::string& name, const std::vector<unsigned char>& px, unsigned w = kW,
                     unsigned h = kH)
    {
        std::string path = tmp_.file(name);
        EXPECT_EQ(lodepng_encode32_file(path.c_str(), px.data(), w, h), 0u);
        return path;
    }
    int Run(const std::string& args, std::string* out)
    {
        return testutil::RunCommand(testutil::BuildDir() + "/tools/webpics/framecompare " + args, out);
    }
    testutil::TempDir tmp_;
};

TEST_F(FrameCompare, BoxModePassesChangesInsideTheBoxOnly)
{
    const std::vector<unsigned char> plain = Picture();
    std::string a = Save("plain.png", plain);
    std::string box = "--only 4 3 20 10 ";

    std::vector<unsigned char> inside = plain;
    Paint(&inside, 4, 3, 20, 10);
    std::string out;
    EXPECT_EQ(Run(box + a + " " + Save("inside.png", inside), &out), 0) << out;
    EXPECT_NE(out.find("outside_changed=0 inside_changed=100.00% changed_box=4,3,20x10"), std::string::npos)
        << out;

    // One pixel past the box's right edge, one below it: each fails.
    std::vector<unsigned char> right = inside, below = inside;
    Paint(&right, 24, 5, 1, 1);
    Paint(&below, 10, 13, 1, 1);
    EXPECT_EQ(Run(box + a + " " + Save("right.png", right), &out), 1) << out;
    EXPECT_NE(out.find("outside_changed=1 "), std::string::npos) << out;
    EXPECT_EQ(Run(box + a + " " + Save("below.png", below), &out), 1) << out;
    EXPECT_NE(out.find("changed_box=4,3,20x11"), std::string::npos) << out;

    // A change over the box's top-left quarter only: 25% changed, under the
    // default half, over a minimum of 20.
    std::vector<unsigned char> quarter = plain;
    Paint(&quarter, 4, 3, 10, 5);
    std::string q = Save("quarter.png", quarter);
    EXPECT_EQ(Run(box + a + " " + q, &out), 1) << out;
    EXPECT_NE(out.find("inside_changed=25.00%"), std::string::npos) << out;
    EXPECT_EQ(Run(box + a + " " + q + " 20", &out), 0) << out;

    // Nothing drawn at all: the box did not change.
    EXPECT_EQ(Run(box + a + " " + a, &out), 1) << out;
    EXPECT_NE(out.find("changed_box=none"), std::string::npos) << out;
}

TEST_F(FrameCompare, PsnrModeAndFramesThatCannotBeCompared)
{
    const std::vector<unsigned char> plain = Picture();
    std::string a = Save("plain.png", plain);
    std::string out;
    EXPECT_EQ(Run(a + " " + a, &out), 0) << out;
    EXPECT_NE(out.find("psnr=99.00 off=0.000%"), std::string::npos) << out;

    std::vector<unsigned char> far = plain;
    Paint(&far, 0, 0, kW, kH / 2);
    EXPECT_EQ(Run(a + " " + Save("far.png", far), &out), 1) << out;

    std::string small = Save("small.png", std::vector<unsigned char>((size_t)8 * 8 * 4, 9), 8, 8);
    EXPECT_EQ(Run(a + " " + small, &out), 2) << out;
    EXPECT_EQ(Run("--only 0 0 4 4 " + a + " " + small, &out), 2) << out;
    EXPECT_EQ(Run(a + " " + tmp_.file("missing.png"), &out), 2) << out;
    EXPECT_EQ(Run("--only 0 0 4 " + a + " " + a, &out), 2) << out;
}

}  // namespace
