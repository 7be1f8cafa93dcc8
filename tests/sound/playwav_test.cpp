// playwav end to end: a WAV file through the sound system and a wave-out
// device chosen by name, or the default one, which falls back to the silent
// device here with its one line and without ALSA's chatter on stderr.

#include "tests/sound/soundtest.h"
#include "tests/testutil.h"

#include <cmath>
#include <gtest/gtest.h>

#ifdef OSKAV_PLAYWAV

namespace {

class PlayWavTest : public testing::Test {
protected:
    void SetUp() override
    {
        // 4410 stereo frames: a tenth of a second.
        soundtest::WavSpec w;
        w.channels = 2;
        for (int i = 0; i < 4410; i++) {
            int v = (int)(8000 * sin(i * 0.05));
            for (int side = 0; side < 2; side++) {
                w.payload.push_back((unsigned char)(v & 0xFF));
                w.payload.push_back((unsigned char)((v >> 8) & 0xFF));
            }
        }
        ASSERT_TRUE(testutil::WriteFile(dir.file("tone.wav"), soundtest::MakeWav(w)));
    }

    // Runs playwav; out gets standard output, err standard error.
    int run(const std::string& args)
    {
        std::string command = std::string(OSKAV_PLAYWAV) + " " + args + " " + dir.file("tone.wav") + " 2>" +
                              dir.file("err.txt");
        int status = testutil::RunCommand(command, &out, false);
        err = testutil::ReadFile(dir.file("err.txt"));
        return status;
    }

    static int count(const std::string& text, const std::string& line)
    {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            n++;
        return n;
    }

    // True when the default ALSA device opens on this machine.
    bool alsaopens() { return out.find("on the alsa device") != std::string::npos; }

    testutil::TempDir dir;
    std::string out, err;
};

TEST_F(PlayWavTest, DefaultDevicePlaysTheFileOrFallsBackToSilenceWithOneLine)
{
    EXPECT_EQ(run(""), 0) << out << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(count(out, "ALSA lib"), 0);
    if (!alsaopens()) {
        EXPECT_EQ(count(out, "AUDIO: no sound device, playing without sound\n"), 1) << out;
        EXPECT_EQ(count(out, "on the silent device"), 1) << out;
    }
    EXPECT_EQ(count(out, "playwav: 4410 frames, 44100 Hz, 16 bits, 2 channels"), 1) << out;
    // The position ran to the end of the data, paced by the device.
    int played = -1;
    double seconds = -1;
    size_t at = out.find("playwav: played ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(sscanf(out.c_str() + at, "playwav: played %d frames in %lf s", &played, &seconds), 2);
    EXPECT_GE(played, 4410);
    EXPECT_LE(played, 4410 + 5 * 512);
}

TEST_F(PlayWavTest, AlsaByNameFailsClearlyWithoutItsChatter)
{
    int status = run("--device=alsa");
    if (alsaopens())
        GTEST_SKIP() << "this machine has an ALSA device";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "playwav: the alsa device cannot be opened\n");
    EXPECT_EQ(count(out, "AUDIO: error opening audio buffer\n"), 1) << out;
    EXPECT_EQ(count(out, "AUDIO: no sound device"), 0) << out;
}

TEST_F(PlayWavTest, ManualDevicePlaysWholePassesOfTheDriver)
{
    EXPECT_EQ(run("--device=manual"), 0) << err;
    EXPECT_EQ(err, "");
    // Each completed buffer runs one pass of 512 frames: nine of them cover
    // the 4410 frames.
    EXPECT_EQ(count(out, "playwav: played 4608 frames in "), 1) << out;
    EXPECT_EQ(count(out, "on the manual device"), 1) << out;
}

}  // namespace

#endif
