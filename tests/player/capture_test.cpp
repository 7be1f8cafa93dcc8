// Captures and sizes of the show's own image against its rendered frames:
// the faithful capture's colour tags and its closeness to the PNG frames as
// an HD player decodes it, the lossless master's exact frames and music,
// and the show drawn at other sizes than its own. Needs ffmpeg and ffprobe,
// and a display (Xvfb).

#include <gtest/gtest.h>
#include <lodepng.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

// The greetings' LED wall: fine dots, saturated magenta and film grain.
const char kRange[] = "--fps 60 --from 99.95 --to 100.0";

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

int Player(const std::string& args, std::string* out)
{
    return testutil::RunCommand("timeout 300 " + Quote(testutil::BuildDir() + "/oskav") + " --image " +
                                    Quote(testutil::BuildDir() + "/oskav.dat") + " " + args,
                                out);
}

int Ffmpeg(const std::string& args)
{
    std::string out;
    return testutil::RunCommand("ffmpeg -hide_banner -loglevel error -y " + args, &out);
}

bool LoadRGB(const std::string& path, std::vector<unsigned char>* rgb, unsigned* w, unsigned* h)
{
    unsigned char* px = nullptr;
    if (lodepng_decode24_file(&px, w, h, path.c_str()) != 0)
        return false;
    rgb->assign(px, px + (size_t)*w * *h * 3);
    free(px);
    return true;
}

// The names of the rendered frames, in order.
std::vector<std::string> Frames(const std::string& dir)
{
    std::string listing;
    testutil::RunCommand("ls " + Quote(dir) + " | grep '^frame_'", &listing, false);
    std::vector<std::string> names;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        if (end > at)
            names.push_back(listing.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

double Psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) {
        double d = (double)a[i] - b[i];
        sum += d * d;
    }
    double mse = sum / a.size();
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class CaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tmp = new testutil::TempDir();
        std::string out;
        rendered = Player(std::string("--render ") + Quote(tmp->file("frames")) + " " + kRange, &out) == 0;
        if (!rendered)
            printf("%s", out.c_str());
    }
    static void TearDownTestSuite()
    {
        delete tmp;
        tmp = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(rendered);
        frames = Frames(tmp->file("frames"));
        ASSERT_EQ(frames.size(), 3u);
    }

    static testutil::TempDir* tmp;
    static bool rendered;
    std::vector<std::string> frames;
};

testutil::TempDir* CaptureTest::tmp = nullptr;
bool CaptureTest::rendered = false;

TEST_F(CaptureTest, TheDefaultCaptureIsTaggedBt709AndKeepsTheFrames)
{
    const std::string video = tmp->file("high.mp4");
    std::string out;
    ASSERT_EQ(Player("--capture " + Quote(video) + " " + kRange, &out), 0) << out;

    std::string probe;
    ASSERT_EQ(testutil::RunCommand("ffprobe -v error -select_streams v -show_entries "
                                   "stream=codec_name,pix_fmt,color_range,color_space,color_transfer,"
                                   "color_primaries -of default=noprint_wrappers=1 " +
                                       Quote(video),
                                   &probe, false),
              0);
    for (const char* tag : {"codec_name=h264", "pix_fmt=yuv420p", "color_range=tv", "color_space=bt709",
                            "color_transfer=bt709", "color_primaries=bt709"})
        EXPECT_NE(probe.find(tag), std::string::npos) << tag << "\n" << probe;

    // Decoded as an HD player decodes it: BT.709 at limited range. The
    // last frame is a predicted one, as nearly all of a capture's are.
    // Against the same frames through a lossless 4:2:0 encode, the best any
    // 4:2:0 file can do: x264 at veryfast and its default quality loses
    // about 4 dB of it here, the capture well under 1.
    const std::string ceiling = tmp->file("ceiling.mp4");
    ASSERT_EQ(Ffmpeg("-framerate 60 -pattern_type glob -i " + Quote(tmp->file("frames") + "/frame_*.png") +
                     " -vf scale=out_color_matrix=bt709:out_range=tv:flags=bicubic+accurate_rnd+full_chroma_int,"
                     "format=yuv420p -c:v libx264 -qp 0 -preset veryfast " +
                     Quote(ceiling)),
              0);
    std::vector<unsigned char> png, captured, best;
    unsigned w = 0, h = 0, cw = 0, ch = 0;
    const int last = (int)frames.size() - 1;
    ASSERT_TRUE(LoadRGB(tmp->file("frames") + "/" + frames[last], &png, &w, &h));
    const struct {
        std::string file;
        std::vector<unsigned char>* rgb;
    } decoded[] = {{video, &captured}, {ceiling, &best}};
    for (const auto& d : decoded) {
        const std::string still = d.file + ".png";
        ASSERT_EQ(Ffmpeg("-i " + Quote(d.file) + " -vf 'select=eq(n\\," + std::to_string(last) +
                         "),scale=in_color_matrix=bt709:in_range=tv:flags=bicubic+accurate_rnd+full_chroma_int,"
                         "format=rgb24' -frames:v 1 " +
                         Quote(still)),
                  0);
        ASSERT_TRUE(LoadRGB(still, d.rgb, &cw, &ch));
        ASSERT_EQ(cw, w);
        ASSERT_EQ(ch, h);
    }
    double psnr = Psnr(captured, png), ceiling_psnr = Psnr(best, png);
    printf("capture %.2f dB, lossless 4:2:0 %.2f dB against the rendered frame\n", psnr, ceiling_psnr);
    EXPECT_GT(psnr, ceiling_psnr - 1.0);
    EXPECT_GT(psnr, 36.0);
}

TEST_F(CaptureTest, TheLosslessMasterGivesBackTheFramesAndTheMusic)
{
    for (const char* name : {"master.mp4", "master.mkv"}) {
        SCOPED_TRACE(name);
        const std::string video = tmp->file(name);
        std::string out;
        ASSERT_EQ(Player("--capture " + Quote(video) + " --capture-quality lossless " + kRange, &out), 0) << out;
        const std::string dir = tmp->file(std::string(name) + ".frames");
        ASSERT_EQ(testutil::RunCommand("mkdir -p " + Quote(dir), &out), 0);
        ASSERT_EQ(Ffmpeg("-i " + Quote(video) + " -pix_fmt rgb24 " + Quote(dir + "/%d.png")), 0);
        for (size_t i = 0; i < frames.size(); i++) {
            std::vector<unsigned char> a, b;
            unsigned aw, ah, bw, bh;
            ASSERT_TRUE(LoadRGB(tmp->file("frames") + "/" + frames[i], &a, &aw, &ah));
            ASSERT_TRUE(LoadRGB(dir + "/" + std::to_string(i + 1) + ".png", &b, &bw, &bh)) << i;
            EXPECT_TRUE(aw == bw && ah == bh && a == b) << "frame " << i << " differs";
        }
        // The music: the same samples as the rendered audio.wav.
        const std::string pcm = video + ".pcm", wavpcm = video + ".wav.pcm";
        ASSERT_EQ(Ffmpeg("-i " + Quote(video) + " -map 0:a -f s16le " + Quote(pcm)), 0);
        ASSERT_EQ(Ffmpeg("-i " + Quote(tmp->file("frames/audio.wav")) + " -f s16le " + Quote(wavpcm)), 0);
        std::string a = testutil::ReadFile(pcm), b = testutil::ReadFile(wavpcm);
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << a.size() << " bytes against " << b.size();
    }

    // A container without a lossless sound format of ours is refused
    // before anything is rendered.
    std::string out;
    EXPECT_EQ(Player("--capture " + Quote(tmp->file("master.avi")) + " --capture-quality lossless " + kRange, &out),
              1);
    EXPECT_NE(out.find("a lossless capture is written as .mp4, .mov or .mkv"), std::string::npos) << out;
    EXPECT_FALSE(testutil::FileExists(tmp->file("master.avi")));
}

// ---------------------------------------------------------------- sizes

// Three kinds of moment: a scene (the greetings' LED wall: fine dots and
// glow), a transition (the radial wipe into the CD) and the show's last
// second (the outro fading, with the finish passes over it).
const double kMoments[] = {150.0, 121.5, 191.5};

struct Picture {
    std::vector<unsigned char> rgb;
    unsigned w = 0, h = 0;
};

// The frame at each moment, drawn with the extra options (a --size or none).
bool RenderMoments(const std::string& dir, const std::string& options, std::vector<Picture>* pictures)
{
    pictures->clear();
    for (double t : kMoments) {
        char range[96];
        snprintf(range, sizeof range, " --fps 200 --from %.3f --to %.3f ", t, t + 0.005);
        const std::string out_dir = dir + "/" + std::to_string(pictures->size());
        std::string out;
        if (Player("--render " + Quote(out_dir) + range + options, &out) != 0) {
            printf("%s", out.c_str());
            return false;
        }
        std::vector<std::string> names = Frames(out_dir);
        Picture p;
        if (names.size() != 1 || !LoadRGB(out_dir + "/" + names[0], &p.rgb, &p.w, &p.h))
            return false;
        pictures->push_back(p);
    }
    return true;
}

// The picture resampled to w x h: an exact average of whole blocks when it
// is a whole multiple of that size, else bilinear between pixel centres.
std::vector<unsigned char> Resample(const Picture& p, unsigned w, unsigned h)
{
    std::vector<unsigned char> out((size_t)w * h * 3);
    if (p.w % w == 0 && p.h % h == 0) {
        unsigned bx = p.w / w, by = p.h / h;
        for (unsigned y = 0; y < h; y++)
            for (unsigned x = 0; x < w; x++)
                for (int c = 0; c < 3; c++) {
                    unsigned sum = 0;
                    for (unsigned j = 0; j < by; j++)
                        for (unsigned i = 0; i < bx; i++)
                            sum += p.rgb[(((size_t)(y * by + j)) * p.w + x * bx + i) * 3 + c];
                    out[((size_t)y * w + x) * 3 + c] = (unsigned char)((sum + bx * by / 2) / (bx * by));
                }
        return out;
    }
    for (unsigned y = 0; y < h; y++) {
        double sy = std::max(0.0, std::min((y + 0.5) * p.h / h - 0.5, p.h - 1.0));
        unsigned y0 = (unsigned)sy, y1 = std::min(y0 + 1, p.h - 1);
        double fy = sy - y0;
        for (unsigned x = 0; x < w; x++) {
            double sx = std::max(0.0, std::min((x + 0.5) * p.w / w - 0.5, p.w - 1.0));
            unsigned x0 = (unsigned)sx, x1 = std::min(x0 + 1, p.w - 1);
            double fx = sx - x0;
            for (int c = 0; c < 3; c++) {
                auto at = [&](unsigned xx, unsigned yy) { return (double)p.rgb[((size_t)yy * p.w + xx) * 3 + c]; };
                double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                out[((size_t)y * w + x) * 3 + c] = (unsigned char)(v + 0.5);
            }
        }
    }
    return out;
}

class SizeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tmp = new testutil::TempDir();
        own = new std::vector<Picture>();
        rendered = RenderMoments(tmp->file("own"), "", own);
    }
    static void TearDownTestSuite()
    {
        delete own;
        own = nullptr;
        delete tmp;
        tmp = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(rendered);
        ASSERT_EQ(own->size(), sizeof kMoments / sizeof kMoments[0]);
    }

    static testutil::TempDir* tmp;
    static std::vector<Picture>* own;  // the frames at the show's own size, without --size
    static bool rendered;
};

testutil::TempDir* SizeTest::tmp = nullptr;
std::vector<Picture>* SizeTest::own = nullptr;
bool SizeTest::rendered = false;

TEST_F(SizeTest, TheShowsOwnSizeIsTheDefaultByteForByte)
{
    std::vector<Picture> asked;
    ASSERT_TRUE(RenderMoments(tmp->file("1080"), "--size 1920x1080", &asked));
    for (size_t m = 0; m < asked.size(); m++) {
        SCOPED_TRACE(kMoments[m]);
        EXPECT_EQ((*own)[m].w, 1920u);
        EXPECT_EQ((*own)[m].h, 1080u);
        EXPECT_TRUE(asked[m].w == 1920 && asked[m].h == 1080 && asked[m].rgb == (*own)[m].rgb);
    }
}

// Another size draws the same picture (the same framing, pictures and
// layout), only coarser or finer: scaled to 1920x1080 it stays close to
// the show's own frame, with the film grain and the dither, which are drawn
// per pixel of each size, the main difference by design. Measured: 4K
// 31.9 to 37.4 dB, 1280x720 28.3 to 36.9; the show's own frames of the
// scene and the transition shifted by a hundredth of their width give 19
// to 20.
TEST_F(SizeTest, OtherSizesDrawTheSamePicture)
{
    const struct {
        const char* size;
        unsigned w, h;
        double floor_db;
    } sizes[] = {
        {"1280x720", 1280, 720, 26.0},
        {"3840x2160", 3840, 2160, 30.0},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size);
        std::vector<Picture> pictures;
        ASSERT_TRUE(RenderMoments(tmp->file(s.size), std::string("--size ") + s.size, &pictures));
        for (size_t m = 0; m < pictures.size(); m++) {
            SCOPED_TRACE(kMoments[m]);
            ASSERT_EQ(pictures[m].w, s.w);
            ASSERT_EQ(pictures[m].h, s.h);
            double psnr = Psnr(Resample(pictures[m], 1920, 1080), (*own)[m].rgb);
            printf("%s at %.1f s: %.2f dB against 1920x1080\n", s.size, kMoments[m], psnr);
            EXPECT_GT(psnr, s.floor_db);
        }
    }
}

// A capture at another size is a video of that size.
TEST_F(SizeTest, ACaptureHasThePicturesSize)
{
    const std::string video = tmp->file("720.mp4");
    std::string out;
    ASSERT_EQ(Player("--capture " + Quote(video) + " --size 1280x720 " + kRange, &out), 0) << out;
    std::string probe;
    ASSERT_EQ(testutil::RunCommand("ffprobe -v error -select_streams v -show_entries stream=width,height "
                                   "-of default=noprint_wrappers=1 " +
                                       Quote(video),
                                   &probe, false),
              0);
    EXPECT_NE(probe.find("width=1280\nheight=720"), std::string::npos) << probe;
}

}  // namespace
