// The steady-tone scan on signals whose answer is known: a held tone above
// 4 kHz in noise is found wherever it sits, and what a listener would not
// call a whistle (noise, a tone below 4 kHz, a gliding tone, silence) is not.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/songgen/songgen_dsp.h"
#include "tools/songgen/songgen_tones.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Tone {
    double from, to;  // Hz at the start and the end (a glide when they differ)
    double level;     // amplitude
    bool left, right;
};

// seconds of noise at noiselevel (amplitude of its uniform values) and
// the tone, as 16-bit stereo.
std::vector<int16_t> Signal(double seconds, float noiselevel, const Tone& tone)
{
    const size_t frames = (size_t)(seconds * SG_RATE);
    std::vector<int16_t> x(2 * frames);
    sg_noise n;
    sg_noise_seed(&n, 4);
    double phase = 0.0;
    for (size_t i = 0; i < frames; i++) {
        const double hz = tone.from + (tone.to - tone.from) * (double)i / (double)frames;
        phase += hz / SG_RATE;
        const double s = tone.level * std::sin(2.0 * kPi * phase);
        const double l = noiselevel * sg_noise_next(&n) + (tone.left ? s : 0.0);
        const double r = noiselevel * sg_noise_next(&n) + (tone.right ? s : 0.0);
        x[2 * i] = (int16_t)std::lrint(l * 32767.0);
        x[2 * i + 1] = (int16_t)std::lrint(r * 32767.0);
    }
    return x;
}

TEST(SonggenTones, FindsHeldTonesAboveFourKilohertz)
{
    struct Case {
        const char* name;
        float noise;
        Tone tone;
        bool whistles;
        double hz;
    } cases[] = {
        {"a held tone in noise", 0.1f, {7040.0, 7040.0, 0.03, true, true}, true, 7040.0},
        {"a held tone on one side", 0.1f, {8800.0, 8800.0, 0.03, true, false}, true, 8800.0},
        {"a quieter held tone", 0.1f, {12345.0, 12345.0, 0.01, false, true}, true, 12345.0},
        {"noise alone", 0.1f, {0.0, 0.0, 0.0, false, false}, false, 0.0},
        {"a held tone below 4 kHz", 0.1f, {3000.0, 3000.0, 0.03, true, true}, false, 0.0},
        {"a tone gliding through an octave", 0.1f, {5000.0, 10000.0, 0.03, true, true}, false, 0.0},
        {"silence", 0.0f, {0.0, 0.0, 0.0, false, false}, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> x = Signal(12.0, c.noise, c.tone);
        sg_tonescan scan;
        sg_tones_scan(x.data(), x.size() / 2, &scan);
        // Windows of 4 s every 2 s.
        ASSERT_EQ(scan.windows.size(), 5u);
        EXPECT_DOUBLE_EQ(scan.windows[1].start, 2.0);
        if (c.whistles) {
            EXPECT_EQ(scan.failing, 5);
            EXPECT_NEAR(scan.worsthz, c.hz, 1.0);
            for (const sg_tonewindow& w : scan.windows) {
                ASSERT_GE(w.numpeaks, 1);
                EXPECT_NEAR(w.peaks[0].hz, c.hz, 1.0);
                EXPECT_GT(w.peaks[0].excess, SG_TONE_LIMIT);
            }
        } else {
            EXPECT_EQ(scan.failing, 0) << "worst " << scan.worst << " dB at " << scan.worsthz << " Hz";
            // Noise's own largest peaks stand about 12 dB over its median.
            EXPECT_LT(scan.worst, 18.0);
        }
    }
}

TEST(SonggenTones, PeaksAreDistinctStrongestFirstAndLevelled)
{
    // Two tones 50 Hz apart are one whistle; a third far away is another.
    const size_t frames = 5 * SG_RATE;
    std::vector<int16_t> x(2 * frames);
    sg_noise n;
    sg_noise_seed(&n, 8);
    for (size_t i = 0; i < frames; i++) {
        const double t = (double)i / SG_RATE;
        const double s = 0.1 * std::sin(2.0 * kPi * 6000.0 * t) + 0.03 * std::sin(2.0 * kPi * 6050.0 * t) +
                         0.05 * std::sin(2.0 * kPi * 9000.0 * t);
        x[2 * i] = x[2 * i + 1] = (int16_t)std::lrint((s + 0.05 * sg_noise_next(&n)) * 32767.0);
    }
    sg_tonescan scan;
    sg_tones_scan(x.data(), frames, &scan);
    ASSERT_EQ(scan.windows.size(), 1u);
    const sg_tonewindow& w = scan.windows[0];
    ASSERT_GE(w.numpeaks, 2);
    EXPECT_NEAR(w.peaks[0].hz, 6000.0, 1.0);
    EXPECT_NEAR(w.peaks[1].hz, 9000.0, 1.0);
    for (int p = 1; p < w.numpeaks; p++) {
        EXPECT_GE(w.peaks[p - 1].excess, w.peaks[p].excess);
        for (int q = 0; q < p; q++)
            EXPECT_GE(std::fabs(w.peaks[p].hz - w.peaks[q].hz), SG_TONE_PEAK_SPACING);
    }
    // The level is the sine's: 0.1 is -20 dBFS, 0.05 is -26 dBFS.
    EXPECT_NEAR(w.peaks[0].level, -20.0, 0.5);
    EXPECT_NEAR(w.peaks[1].level, -26.0, 0.5);

    // Shorter than a window: nothing to judge.
    sg_tones_scan(x.data(), 3 * SG_RATE, &scan);
    EXPECT_TRUE(scan.windows.empty());
    EXPECT_EQ(scan.failing, 0);
}

}  // namespace
