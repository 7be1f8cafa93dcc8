// The spectrum bands: the Goertzel measurement, the smoothing and the band
// rules, and that the analysis reads the last completed mixing pass.

#include "demo/spectrum.h"
#include "sound/coresound.h"
#include "tests/sound/soundtest.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>

using soundtest::MakeSound;
using soundtest::ManualSoundSystem;
using soundtest::Mix;

namespace {

void setamplitudes(double v)
{
    for (double& a : freq_amplitude)
        a = v;
}

TEST(GoertzelTest, CoefficientsUseTheTunedAngleFactor)
{
    // 2 pi instead of 6.283136 would give 1.6197072 at 4400 Hz.
    EXPECT_NEAR(GoertzelCoefficient(6.0f, 44100, 6.283136), 1.9999993, 1e-7);
    EXPECT_NEAR(GoertzelCoefficient(4400.0f, 44100, 6.283136), 1.6197131, 1e-7);
    EXPECT_EQ(GoertzelCoefficient(4400.0f, 44100, 6.283136), 1.61971307f);
}

TEST(GoertzelTest, PowerIsTheSquaredMagnitudeOfTheBlocksTransform)
{
    const int n = 512;
    std::vector<int32_t> block(n);
    for (int i = 0; i < n; i++)
        block[i] = (int32_t)(3000000.0 * sin(0.21 * i) + 1000000.0 * cos(0.05 * i + 1.0));
    for (float f : {120.0f, 1470.0f, 3520.0f}) {
        float c = GoertzelCoefficient(f, 44100, 6.283136);
        double w = acos(c / 2.0);
        std::complex<double> sum = 0.0;
        for (int i = 0; i < n; i++)
            sum += (block[i] / 32768.0) * std::polar(1.0, -w * i);
        double expected = std::norm(sum);
        EXPECT_NEAR(GoertzelPower(block.data(), n, c, 32768.0), expected, expected * 1e-3 + 1e-3)
            << f << " Hz";
    }
    std::vector<int32_t> zeros(n, 0);
    EXPECT_EQ(GoertzelPower(zeros.data(), n, 1.5f, 32768.0), 0.0);
}

TEST(SpectrumTest, SilenceHalvesEverySmoothedPowerEachFrame)
{
    ManualSoundSystem system(2);
    Mix(512);  // a completed pass of silence
    setamplitudes(8.0);
    float low, middle, middle2, high;
    SplitFrequency(&low, &middle, &middle2, &high);
    for (double a : freq_amplitude)
        EXPECT_EQ(a, 4.0);
    EXPECT_EQ(low, 4.0f);
    EXPECT_EQ(middle, 4.0f);
    EXPECT_EQ(middle2, 4.0f);
    EXPECT_EQ(high, 8.0f);
    SplitFrequency(&low, &middle, &middle2, &high);
    EXPECT_EQ(low, 2.0f);
    EXPECT_EQ(high, 4.0f);
}

TEST(SpectrumTest, BandRulesAndTheirClamp)
{
    ManualSoundSystem system(2);
    Mix(512);
    struct Case {
        double entries[8];  // before the frame's halving
        float low, middle, middle2, high;
    } cases[] = {
        // Two high entries of 3 make 6; two low entries of 3 make 3.
        {{6, 6, 0, 0, 0, 0, 6, 6}, 3, 0, 0, 6},
        {{2, 6, 4, 8, 10, 2, 8, 4}, 2, 3, 3, 6},
        {{100, 100, 100, 100, 100, 100, 100, 100}, 10, 10, 10, 10},
        {{-4, -4, -4, -4, -4, -4, -4, -4}, 0, 0, 0, 0},
        {{0, 0, 0, 0, 0, 0, 12, 12}, 0, 0, 0, 10},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 8; k++)
            freq_amplitude[k] = c.entries[k];
        float low, middle, middle2, high;
        SplitFrequency(&low, &middle, &middle2, &high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(middle, c.middle);
        EXPECT_EQ(middle2, c.middle2);
        EXPECT_EQ(high, c.high);
    }
}

TEST(SpectrumTest, MeasuresTheLastCompletedPassNotTheBufferBeingSummed)
{
    ManualSoundSystem system(2);
    s_sound tone;
    std::vector<int> samples;
    // Stereo frames of a tone that the "120 Hz" entry hears: the recurrence
    // runs over interleaved values, so it responds near 240 Hz of music.
    for (int i = 0; i < 44100; i++) {
        int v = (int)(8000 * sin(2 * M_PI * 240.0 * i / 44100.0));
        samples.push_back(v);
        samples.push_back(v);
    }
    MakeSound(&tone, 2, 16, samples);
    Soundsystem_PlayMusic(&tone, 0);
    Mix(512);
    double measured = DetectFrequency(120.0f);
    EXPECT_GT(measured, 1e5);
    EXPECT_GT(measured, 100 * DetectFrequency(4400.0f));

    // The mixer clears and sums into the accumulation buffer during a pass;
    // what it holds in between must not reach the analysis.
    int32_t* acc = Soundsystem_GetOutputBuffer();
    for (int i = 0; i < soundsystem.size / 4; i++)
        acc[i] = 0;
    EXPECT_EQ(DetectFrequency(120.0f), measured);

    // The sound system's own variant: 32767 as divisor, 6.283 as factor.
    float own = Soundsystem_DetectFrequency(120.0f);
    EXPECT_NEAR(own, measured * (32768.0 / 32767.0) * (32768.0 / 32767.0), measured * 2e-3);
    Soundsystem_DeleteSound(&tone);
}

TEST(SpectrumTest, BandsFollowTheMusicsFrequencies)
{
    ManualSoundSystem system(2);
    setamplitudes(0.0);
    s_sound tone;
    std::vector<int> samples;
    for (int i = 0; i < 44100; i++) {
        int v = (int)(3276 * sin(2 * M_PI * 240.0 * i / 44100.0));
        samples.push_back(v);
        samples.push_back(v);
    }
    MakeSound(&tone, 2, 16, samples);
    Soundsystem_PlayMusic(&tone, 0);
    float low = 0, middle = 0, middle2 = 0, high = 0;
    for (int frame = 0; frame < 20; frame++) {
        Mix(512);
        SplitFrequency(&low, &middle, &middle2, &high);
    }
    EXPECT_GT(middle, 1.0f);
    EXPECT_GT(middle, 2 * high);
    for (float band : {low, middle, middle2, high}) {
        EXPECT_GE(band, 0.0f);
        EXPECT_LE(band, 10.0f);
    }
    Soundsystem_DeleteSound(&tone);
}

}  // namespace
