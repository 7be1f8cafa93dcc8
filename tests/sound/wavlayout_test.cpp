// WAV files as common tools save them: the rewrite into the plain layout
// (samples unchanged, read back by the player's own reader), the reasons a
// file is refused, and the wavcanon tool's exit codes.

#include "core/corefile/corefile.h"
#include "sound/loadwav.h"
#include "sound/wavlayout.h"
#include "tests/sound/soundtest.h"
#include "tests/testutil.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using soundtest::CaptureOutput;

namespace {

// Appends the low 16 bits of v, low byte first as RIFF stores numbers. The casts drop the higher
// bits, so put32 can pass its whole value here: 44100 (0xAC44) becomes the bytes 44 AC.
void put16(std::string& d, unsigned v)
{
    d += (char)v;
    d += (char)(v >> 8);
}

void put32(std::string& d, unsigned v)
{
    put16(d, v);
    put16(d, v >> 16);
}

// The size field holds the body's own length, and the pad byte that keeps the next chunk on an
// even offset is not counted in it. "abc" records 3 but takes 8 + 3 + 1 = 12 bytes. The id must
// have four characters, as exactly four are read.
std::string chunk(const char* id, const std::string& body)
{
    std::string d(id, 4);
    put32(d, (unsigned)body.size());
    d += body;
    if (body.size() % 2)
        d += '\0';
    return d;
}

// A "fmt " body: tag 1 or 0xFFFE, 16 bytes plus extra (0, 2 or 24 more).
std::string fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits, int extra)
{
    std::string d;
    put16(d, tag);
    put16(d, channels);
    put32(d, rate);
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    put32(d, rate * channels * bits / 8);
    put16(d, channels * bits / 8);
    put16(d, bits);
    // The extension's length, not counting this field itself: 0 in an 18-byte body, 22 in a
    // 40-byte one. A 16-byte body has no such field at all.
    if (extra >= 2)
        put16(d, (unsigned)extra - 2);
    if (extra == 24) {
        put16(d, bits);  // valid bits
        put32(d, 3);     // channel mask
        put16(d, 1);     // sub-format: PCM, then the rest of its GUID
        // The length is explicit because the literal starts with a zero byte, which would
        // otherwise end the string at once.
        d += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    return d;
}

// 16-bit stereo noise, four bytes a frame. Bits 16 to 31 of the product make neighbouring values
// differ widely (0, then 0x9E37), so a dropped or shifted sample shows up in a comparison.
std::string samples(size_t frames)
{
    std::string d;
    for (size_t i = 0; i < frames * 2; i++)
        put16(d, (unsigned)(i * 2654435761u >> 16));
    return d;
}

// The RIFF size counts "WAVE" and the chunks but not the 8 bytes before them. With a 16-byte fmt
// and 4004 bytes of data it is 4 + 24 + 8 + 4004 = 4040, in a file of 4048.
std::string riff(const std::string& chunks)
{
    std::string d = "RIFF";
    put32(d, (unsigned)(4 + chunks.size()));
    return d + "WAVE" + chunks;
}

struct Layout {
    const char* what;
    std::string file;
    const char* why;  // what the explanation says
};

// Mounts a fresh folder for each test, so the sound loader can open a file in it by bare name.
// TearDown runs before dir is destroyed, so the mount is closed before its folder is deleted.
class WavLayoutTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(corefile_mountimage(dir.path().c_str(), COREFILE_MOUNT_DIRECTORY), 1); }
    void TearDown() override { corefile_closeimage(); }
    testutil::TempDir dir;
};

TEST_F(WavLayoutTest, ToolLayoutsBecomeThePlainLayoutWithTheirSamplesUnchanged)
{
    const std::string pcm = samples(1001);
    // 26 bytes: "INFO", "ISFT", a four-byte size of 14, then 12 characters of text and two zeros.
    // The length must be given because of the zeros inside.
    std::string list = chunk("LIST", std::string("INFOISFT\x0e\0\0\0Lavf60.3.100\0\0", 26));
    const Layout cases[] = {
        {"ffmpeg's LIST chunk", riff(chunk("fmt ", fmt(1, 2, 44100, 16, 0)) + list + chunk("data", pcm)),
         "has a LIST chunk between \"fmt \" and \"data\""},
        {"18-byte fmt", riff(chunk("fmt ", fmt(1, 2, 44100, 16, 2)) + chunk("data", pcm)),
         "has a \"fmt \" chunk of 18 bytes"},
        {"extensible", riff(chunk("fmt ", fmt(0xFFFE, 2, 44100, 16, 24)) + chunk("data", pcm)),
         "extensible format"},
        {"extensible with fact",
         riff(chunk("fmt ", fmt(0xFFFE, 2, 44100, 16, 24)) + chunk("fact", std::string("\xe9\x03\0\0", 4)) +
              chunk("data", pcm)),
         "has a fact chunk"},
        {"cue after data",
         riff(chunk("fmt ", fmt(1, 2, 44100, 16, 0)) + chunk("data", pcm) +
              chunk("cue ", std::string(4, '\0'))),
         "is in the plain layout"},
        {"odd chunk padded",
         riff(chunk("fmt ", fmt(1, 2, 44100, 16, 0)) + chunk("junk", "abc") + chunk("data", pcm)),
         "has a junk chunk"},
    };
    for (const Layout& c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t* bytes = (const uint8_t*)c.file.data();
        char why[256];
        wavlayout_explain(bytes, c.file.size(), why, sizeof why);
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;

        uint8_t* plain = nullptr;
        size_t size = 0;
        ASSERT_EQ(wavlayout_rewrite(bytes, c.file.size(), &plain, &size, why, sizeof why), 1) << why;
        std::string out((const char*)plain, size);
        // The rewritten buffer belongs to the caller, so it is copied into out first and freed
        // before any assertion can leave the test.
        free(plain);
        // The plain header is 12 bytes of RIFF and WAVE, 24 of fmt and 8 of data header, which
        // puts "fmt " at 12, "data" at 36 and the samples at 44. The exact size also proves that
        // the cue chunk after the data is gone.
        ASSERT_EQ(out.size(), 44 + pcm.size());
        EXPECT_EQ(out.substr(44), pcm);
        EXPECT_EQ(out.substr(0, 4), "RIFF");
        EXPECT_EQ(out.substr(12, 4), "fmt ");
        EXPECT_EQ(out.substr(36, 4), "data");
        s_wavlayout l;
        ASSERT_EQ(wavlayout_read((const uint8_t*)out.data(), out.size(), &l), 1);
        EXPECT_EQ(wavlayout_plain(&l), 1);

        // The player's own reader takes it, with every sample.
        ASSERT_TRUE(testutil::WriteFile(dir.file("song.wav"), out));
        s_sound s = {};
        CaptureOutput([&] { EXPECT_EQ(Soundsystem_LoadWAV("song.wav", &s), 1); });
        // This counts frames, not single channel values: 4004 bytes at 4 a frame.
        EXPECT_EQ(s.samples, 1001u);
        EXPECT_EQ(s.channels, 2);
        EXPECT_EQ(s.frequency, 44100u);
        ASSERT_NE(s.data, nullptr);
        EXPECT_EQ(std::string((const char*)s.data, s.size), pcm);
        free(s.data);
    }
}

TEST_F(WavLayoutTest, FilesThatCannotBecomeThePlainLayoutSayWhy)
{
    const std::string pcm = samples(10);
    // The last case adds its data header outside riff(), so the RIFF size does not cover it. That
    // header claims 0x7FFFFFFF bytes and none follow, which has to be reported like an empty
    // chunk.
    const Layout cases[] = {
        {"not a WAV", "OggS and something else entirely", "is not a WAV file"},
        {"no fmt", riff(chunk("data", pcm)), "has no \"fmt \" chunk"},
        {"no data", riff(chunk("fmt ", fmt(1, 2, 44100, 16, 0)) + chunk("LIST", "abcd")),
         "has no \"data\" chunk"},
        {"float", riff(chunk("fmt ", fmt(3, 2, 44100, 32, 0)) + chunk("data", pcm)), "format tag 0x0003"},
        {"24-bit", riff(chunk("fmt ", fmt(1, 2, 44100, 24, 0)) + chunk("data", pcm)), "24-bit samples"},
        {"six channels", riff(chunk("fmt ", fmt(1, 6, 44100, 16, 0)) + chunk("data", pcm)), "6 channels"},
        {"empty data", riff(chunk("fmt ", fmt(1, 2, 44100, 16, 0)) + chunk("data", "")), "holds no samples"},
        {"data cut short", riff(chunk("fmt ", fmt(1, 2, 44100, 16, 0))) + "data\xff\xff\xff\x7f",
         "holds no samples"},
    };
    for (const Layout& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t* plain = nullptr;
        size_t size = 0;
        char why[256] = "";
        EXPECT_EQ(
            wavlayout_rewrite((const uint8_t*)c.file.data(), c.file.size(), &plain, &size, why, sizeof why),
            0);
        // A refusal leaves the pointer null, so there is nothing to free.
        EXPECT_EQ(plain, nullptr);
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    }
}

#if defined(OSKAV_WAVCANON)
TEST_F(WavLayoutTest, WavcanonWritesThePlainFileOrRefusesWithAFix)
{
    const std::string pcm = samples(64);
    std::string in =
        riff(chunk("fmt ", fmt(1, 2, 44100, 16, 0)) + chunk("LIST", "INFO") + chunk("data", pcm));
    ASSERT_TRUE(testutil::WriteFile(dir.file("in.wav"), in));
    std::string out;
    // The tool and file paths are put in single quotes for the shell, so that spaces in them do
    // not split an argument.
    std::string tool = std::string("'") + OSKAV_WAVCANON + "' ";
    ASSERT_EQ(testutil::RunCommand(tool + "'" + dir.file("in.wav") + "' '" + dir.file("out.wav") + "'", &out),
              0)
        << out;
    EXPECT_EQ(testutil::ReadFile(dir.file("out.wav")).substr(44), pcm);

    // Already in the plain layout, so the sample rate alone is the reason for refusal.
    std::string rate = riff(chunk("fmt ", fmt(1, 2, 48000, 16, 0)) + chunk("data", pcm));
    ASSERT_TRUE(testutil::WriteFile(dir.file("rate.wav"), rate));
    EXPECT_EQ(testutil::RunCommand(tool + "'" + dir.file("rate.wav") + "' '" + dir.file("x.wav") + "'", &out),
              1);
    EXPECT_NE(out.find("48000 Hz"), std::string::npos) << out;
    EXPECT_NE(out.find("ffmpeg -i"), std::string::npos) << out;
    EXPECT_FALSE(testutil::FileExists(dir.file("x.wav")));
    // Without arguments the tool exits with 2, which sets wrong usage apart from a refused file
    // (1).
    EXPECT_EQ(testutil::RunCommand(tool, &out), 2);
}
#endif

}  // namespace
