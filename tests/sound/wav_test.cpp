// WAV files through the core file system in directory mode: reading, the
// refused files, the save/load round trip and the extension rule of
// Soundsystem_LoadSound.

#include "core/corefile/corefile.h"
#include "sound/loadwav.h"
#include "sound/wavfile.h"
#include "tests/sound/soundtest.h"
#include "tests/testutil.h"

#include <cstring>
#include <gtest/gtest.h>

using soundtest::CaptureOutput;
using soundtest::MakeSound;
using soundtest::MakeWav;
using soundtest::WavSpec;

namespace {

// Each test gets its own temporary directory, mounted as the core file system's image. TearDown
// closes the image while dir still exists, since members are destroyed only afterwards.
class WavTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No test here initialises the sound system, so the output rate is set by hand. The step
        // of 256 expected below belongs to a 44100 Hz file at this rate.
        soundsystem.frequency = 44100;
        ASSERT_EQ(corefile_mountimage(dir.path().c_str(), COREFILE_MOUNT_DIRECTORY), 1);
    }
    void TearDown() override { corefile_closeimage(); }

    void put(const char* name, const std::string& bytes)
    {
        // A failed ASSERT returns from put only; the calling test is marked as failed but runs on.
        ASSERT_TRUE(testutil::WriteFile(dir.file(name), bytes));
    }

    testutil::TempDir dir;
};

// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on. As 7 is odd, no value repeats within 256
// bytes, so shifted or lost data shows up in a comparison.
std::vector<unsigned char> counting(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (unsigned char)(i * 7 + 3);
    return v;
}

// The fields from channels on are what the record must hold after the call, for refused files too:
// a refusal after the format was read leaves the format fields filled in.
struct ReadCase {
    const char* name;
    WavSpec spec;
    size_t cut;  // bytes removed from the end of the file
    int result;
    const char* message;
    int channels, bits, frequency;
    uint32_t size, samples;
};

// googletest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Starts from a valid mono 16-bit file with 2000 bytes of data, so a case states just what
// differs. The parameter is a plain function pointer: the lambdas passed in cannot capture.
WavSpec spec(void (*edit)(WavSpec&))
{
    WavSpec w;
    w.payload = counting(2000);
    edit(w);
    return w;
}

// Samples count frames, not single values: 2000 bytes of 16-bit data are 1000 in mono and 500 in
// stereo.
const ReadCase kReadCases[] = {
    {"mono 16-bit, 1000 frames", spec([](WavSpec&) {}), 0, 1, "alloc buffer, size: 2000", 1, 16, 44100, 2000,
     1000},
    {"stereo 16-bit, 2000 bytes", spec([](WavSpec& w) { w.channels = 2; }), 0, 1, "alloc buffer, size: 2000",
     2, 16, 44100, 2000, 500},
    {"8-bit mono at 22050 Hz", spec([](WavSpec& w) { w.bits = 8, w.rate = 22050; }), 0, 1,
     "alloc buffer, size: 2000", 1, 8, 22050, 2000, 2000},
    {"no RIFF but WAVE at 8", spec([](WavSpec& w) { w.riff = "RIFX"; }), 0, 0, "No WAV file", 0, 0, 0, 0, 0},
    {"no WAVE", spec([](WavSpec& w) { w.wave = "AVI "; }), 0, 0, "No WAV file", 0, 0, 0, 0, 0},
    {"IEEE float keeps the format fields",
     spec([](WavSpec& w) { w.formattag = 3, w.bits = 32, w.channels = 2, w.rate = 48000; }), 0, 0,
     "Not PCM signed", 2, 32, 48000, 0, 0},
    {"extensible format", spec([](WavSpec& w) { w.formattag = 0xFFFE; }), 0, 0, "Not PCM signed", 1, 16,
     44100, 0, 0},
    {"no fmt chunk", spec([](WavSpec& w) { w.fmt = "junk"; }), 0, 0, "", 0, 0, 0, 0, 0},
    {"fmt without its blank is accepted", spec([](WavSpec& w) { w.fmt = "fmtX"; }), 0, 1,
     "alloc buffer, size: 2000", 1, 16, 44100, 2000, 1000},
    {"a chunk between fmt and data", spec([](WavSpec& w) { w.data = "LIST"; }), 0, 0, "", 1, 16, 44100, 0, 0},
    {"block alignment 0", spec([](WavSpec& w) { w.blockalign = 0; }), 0, 0, "", 1, 16, 44100, 0, 0},
    {"data size beyond the file is cut", spec([](WavSpec& w) { w.datasize = 1000000; }), 100, 1,
     "alloc buffer, size: 1900", 1, 16, 44100, 1900, 950},
    {"shorter than the header", spec([](WavSpec&) {}), 2000 + 10, 0, "No WAV file", 0, 0, 0, 0, 0},
};

class WavReadTest : public WavTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(WavReadTest, ReadsOrRefuses)
{
    const ReadCase& c = GetParam();
    std::string bytes = MakeWav(c.spec);
    // Cutting after the image is built leaves the header's sizes as they were. With 100 bytes cut,
    // 1900 of the 2000 data bytes remain whatever the header claims; with 2010 cut, 34 bytes
    // remain, less than the 44 of the header.
    bytes.resize(bytes.size() - c.cut);
    put("case.wav", bytes);

    // The zeros expected for refused files need a record that starts zeroed, and -1 cannot be
    // mistaken for a returned 0 or 1.
    s_sound s = s_sound();
    int result = -1;
    std::string out = CaptureOutput([&] { result = Soundsystem_LoadWAV("case.wav", &s); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.bits, c.bits);
    EXPECT_EQ(s.frequency, (uint32_t)c.frequency);
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.samples, c.samples);
    if (c.result == 1) {
        ASSERT_NE(s.data, nullptr);
        EXPECT_EQ(memcmp(s.data, bytes.data() + 44, c.size), 0);
    } else {
        EXPECT_EQ(s.data, nullptr);
    }
    // The record was filled by Soundsystem_LoadWAV directly, so just its data is released; for a
    // refused file this is free(nullptr), which does nothing.
    free(s.data);
}

INSTANTIATE_TEST_SUITE_P(Files, WavReadTest, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores: "no WAVE"
                             // becomes "no_WAVE". Case names must still differ after this
                             // replacement.
                             for (const char* p = info.param.name; *p; p++)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

// Unlike a file that exists but is not a WAV, which prints "No WAV file", a missing one yields 0
// and no output.
TEST_F(WavTest, MissingFileIsRefusedSilently)
{
    s_sound s = s_sound();
    std::string out = CaptureOutput([&] { EXPECT_EQ(Soundsystem_LoadWAV("none.wav", &s), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(s.data, nullptr);
}

// The saved file is compared with an image built by MakeWav before it is loaded again, so matching
// mistakes in saving and loading cannot cancel out.
TEST_F(WavTest, SaveAndLoadReproduceTheRecord)
{
    struct Case {
        int channels, bits, frequency, frames;
    } cases[] = {{1, 16, 44100, 1000}, {2, 16, 22050, 333}, {2, 8, 8000, 5}, {1, 8, 11025, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        s_sound out;
        Soundsystem_CreateSoundStream(&out, nullptr, c.frequency, c.bits, c.channels, c.frames);
        std::vector<unsigned char> pattern = counting(out.size);
        memcpy(out.data, pattern.data(), out.size);
        // The name's case must not matter: saved as Round.WAV, the file is expected on disk as
        // round.wav, and ROUND.wav must find it.
        CaptureOutput([&] { Soundsystem_SaveSound("Round.WAV", &out); });

        // The file as written: header fields and data.
        std::string file = testutil::ReadFile(dir.file("round.wav"));
        ASSERT_EQ(file.size(), 44u + out.size);
        WavSpec expect;
        expect.channels = c.channels;
        expect.bits = c.bits;
        expect.rate = c.frequency;
        expect.payload = pattern;
        EXPECT_EQ(file, MakeWav(expect));

        // Left uninitialised, because Soundsystem_LoadSound has to set the whole record itself.
        s_sound in;
        CaptureOutput([&] { Soundsystem_LoadSound("ROUND.wav", &in); });
        EXPECT_EQ(in.channels, out.channels);
        EXPECT_EQ(in.bits, out.bits);
        EXPECT_EQ(in.frequency, out.frequency);
        EXPECT_EQ(in.size, out.size);
        EXPECT_EQ(in.samples, out.samples);
        ASSERT_NE(in.data, nullptr);
        EXPECT_EQ(memcmp(in.data, out.data, out.size), 0);
        EXPECT_EQ(in.step, out.step);
        Soundsystem_DeleteSound(&in);
        Soundsystem_DeleteSound(&out);
    }
}

// Every name holds the same valid WAV image, so a refusal can come only from the name. A bare
// ".wav" without a stem is refused, and so is a long extension that merely ends in "wav".
TEST_F(WavTest, LoadSoundTakesWavInAnyCaseAndNothingElse)
{
    WavSpec w;
    w.payload = counting(400);
    for (const char* name : {"tone.wav", "tone", "tone.wav.bak", ".wav", "x.averyveryverylongwav"})
        put(name, MakeWav(w));

    struct Case {
        const char* name;
        bool loads;
    } cases[] = {
        {"tone.wav", true},
        {"TONE.WAV", true},
        {"tone.WaV", true},
        {"tone", false},
        {"tone.wav.bak", false},
        {".wav", false},
        {"x.averyveryverylongwav", false},
    };
    for (const Case& c : cases) {
        s_sound s;
        std::string out = CaptureOutput([&] { Soundsystem_LoadSound(c.name, &s); });
        // rfind with position 0 tests for a prefix; what the loader prints after this line is not
        // checked.
        EXPECT_EQ(out.rfind(std::string("Loading sound ") + c.name + "\n", 0), 0u) << out;
        EXPECT_EQ(s.data != nullptr, c.loads) << c.name;
        EXPECT_EQ(s.size, c.loads ? 400u : 0u) << c.name;
        EXPECT_EQ(s.step, c.loads ? 256u : 0u) << c.name;
        // The playback defaults are set directly, loaded or not.
        EXPECT_EQ(s.volume, 255);
        EXPECT_EQ(s.leftvolume, 128);
        EXPECT_EQ(s.rightvolume, 128);
        EXPECT_EQ(s.panning, 128);
        EXPECT_EQ(s.playing, 0);
        EXPECT_EQ(s.music, 0);
        Soundsystem_DeleteSound(&s);
    }
}

// The file is missing, so no loaded data can overwrite the stale values: they are gone only if the
// record is cleared before the attempt.
TEST_F(WavTest, LoadSoundClearsTheRecordFirst)
{
    s_sound s = s_sound();
    s.channels = 2;
    s.samples = 99;
    s.callback = [](void*, int32_t) {};
    s.loop = 1;
    s.position = 12345;
    CaptureOutput([&] { Soundsystem_LoadSound("missing.wav", &s); });
    EXPECT_EQ(s.channels, 0);
    EXPECT_EQ(s.samples, 0u);
    EXPECT_EQ(s.callback, nullptr);
    EXPECT_EQ(s.loop, 0);
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(Soundsystem_GetSoundOffset(s), 0);
}

// wavfile_write takes a path of the host's file system, so this test needs no mounted image.
TEST(WavFile, SixteenBitFilesHaveTheCanonicalLayoutWithLittleEndianSamples)
{
    // Sizes around the writer's chunk of samples, none, and negative values.
    struct Case {
        int channels, rate;
        size_t frames;
    } cases[] = {{2, 44100, 0}, {1, 22050, 3}, {2, 44100, 32768}, {2, 48000, 32769}, {1, 8000, 65537}};
    testutil::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames");
        std::vector<int16_t> samples(c.frames * c.channels);
        WavSpec expect;
        expect.channels = c.channels;
        expect.rate = c.rate;
        for (size_t i = 0; i < samples.size(); i++) {
            // The cast keeps the low 16 bits, giving -32768, -24849, -16930 and so on, wrapping
            // through the whole 16-bit range.
            samples[i] = (int16_t)(i * 7919 - 32768);
            // Low byte first, taken by value and not from memory, so the expected bytes do not
            // depend on the machine's byte order.
            expect.payload.push_back((unsigned char)(samples[i] & 0xFF));
            expect.payload.push_back((unsigned char)((uint16_t)samples[i] >> 8));
        }
        std::string path = dir.file("out.wav");
        ASSERT_EQ(wavfile_write(path.c_str(), samples.data(), c.frames, c.channels, c.rate), 1);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both files, which reach 128
        // KB of binary data.
        EXPECT_TRUE(testutil::ReadFile(path) == MakeWav(expect));
    }
    // The folder does not exist, so the file cannot be created and the result must be 0.
    EXPECT_EQ(wavfile_write(dir.file("no/such/folder.wav").c_str(), nullptr, 0, 2, 44100), 0);
}

}  // namespace
