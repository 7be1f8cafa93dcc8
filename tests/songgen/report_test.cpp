// The song's report on signals whose figures are known: sines at known
// levels give their loudness and true peak, the gates leave out what they
// should, and white and pink noise give their octave tilts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/songgen/songgen_dsp.h"
#include "tools/songgen/songgen_report.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Part {
    double seconds;
    double hz;         // 0: silence
    double amplitude;  // of the sine, full scale 1
    bool left, right;
    double phase;  // radians at the first sample
};

// The parts one after the other, as 16-bit stereo.
std::vector<int16_t> Sines(const std::vector<Part>& parts)
{
    std::vector<int16_t> x;
    for (const Part& p : parts) {
        const size_t frames = (size_t)(p.seconds * SG_RATE);
        for (size_t i = 0; i < frames; i++) {
            const double s = p.hz > 0.0 ? p.amplitude * std::sin(2.0 * kPi * p.hz * (double)i / SG_RATE + p.phase) : 0.0;
            const int16_t v = (int16_t)std::lrint(s * 32767.0);
            x.push_back(p.left ? v : 0);
            x.push_back(p.right ? v : 0);
        }
    }
    return x;
}

double Integrated(const std::vector<int16_t>& x, double scale = 1.0)
{
    std::vector<double> blocks;
    sg_loudness_blocks(x.data(), x.size() / 2, scale, &blocks);
    return sg_integrated_lufs(blocks);
}

// ---------------------------------------------------------------- loudness

// A 1 kHz sine on one side at full scale reads -3.01 LUFS; on both, 0. At
// 1 kHz the K-weighting's shelf and high-pass together give 0 dB, so any
// error in the filter or the scale shows in these figures.
TEST(SonggenReport, SinesReadTheirLoudness)
{
    struct Case {
        const char* what;
        double hz, amplitude;
        bool left, right;
        double lufs;
    } cases[] = {
        {"1 kHz at -20 dBFS on both sides", 1000.0, 0.1, true, true, -20.0},
        {"1 kHz at -20 dBFS on the left only", 1000.0, 0.1, true, false, -23.01},
        {"1 kHz at -6 dBFS on the right only", 1000.0, 0.5, false, true, -9.03},
        {"1 kHz at -40 dBFS on both sides", 1000.0, 0.01, true, true, -40.0},
        // Against 1 kHz, the shelf lifts 10 kHz by 3.3 dB; the high-pass
        // takes 14 dB off 20 Hz.
        {"10 kHz at -20 dBFS on both sides", 10000.0, 0.1, true, true, -16.65},
        {"20 Hz at -20 dBFS on both sides", 20.0, 0.1, true, true, -33.96},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> x = Sines({{10.0, c.hz, c.amplitude, c.left, c.right, 0.0}});
        const double tolerance = c.hz == 1000.0 ? 0.05 : 0.3;
        EXPECT_NEAR(Integrated(x), c.lufs, tolerance) << c.what;
    }
}

// Silence is left out by the absolute gate, a quiet stretch 20 LU under the
// rest by the relative gate; as played, everything is 6.09 dB down.
TEST(SonggenReport, GatesLeaveOutSilenceAndQuietStretches)
{
    const std::vector<int16_t> gapped =
        Sines({{5.0, 1000.0, 0.1, true, true, 0.0}, {20.0, 0.0, 0.0, true, true, 0.0}, {5.0, 1000.0, 0.1, true, true, 0.0}});
    // The 400 ms windows that straddle the tone's ends read a little under
    // it and pass the gates: 0.12 LU.
    EXPECT_NEAR(Integrated(gapped), -20.0, 0.2);
    const std::vector<int16_t> quiet = Sines({{10.0, 1000.0, 0.1, true, true, 0.0}, {10.0, 1000.0, 0.01, true, true, 0.0}});
    EXPECT_NEAR(Integrated(quiet), -20.0, 0.2);
    // Ungated, the two halves would read about -23 LUFS.
    const std::vector<int16_t> close = Sines({{10.0, 1000.0, 0.1, true, true, 0.0}, {10.0, 1000.0, 0.05, true, true, 0.0}});
    EXPECT_NEAR(Integrated(close), 10.0 * std::log10(0.5 * (0.01 + 0.0025)), 0.2);
    EXPECT_NEAR(Integrated(gapped, SG_PLAYED_SCALE), Integrated(gapped) + 20.0 * std::log10(127.0 / 256.0), 0.01);

    const std::vector<int16_t> silence = Sines({{5.0, 0.0, 0.0, true, true, 0.0}});
    EXPECT_EQ(Integrated(silence), SG_SILENT_LUFS);
}

// The short-term median of a stretch looks at the windows inside it: a loud
// half and a quiet half each read their own level.
TEST(SonggenReport, ShortTermMedianPerStretch)
{
    const std::vector<int16_t> x = Sines({{10.0, 1000.0, 0.1, true, true, 0.0}, {10.0, 1000.0, 0.01, true, true, 0.0}});
    std::vector<double> blocks;
    sg_loudness_blocks(x.data(), x.size() / 2, 1.0, &blocks);
    const size_t half = 10 * SG_RATE;
    EXPECT_NEAR(sg_median_shortterm_lufs(blocks, 0, half), -20.0, 0.1);
    EXPECT_NEAR(sg_median_shortterm_lufs(blocks, half, 2 * half), -40.0, 0.1);
    // A stretch shorter than a window takes the windows that end in it.
    EXPECT_NEAR(sg_median_shortterm_lufs(blocks, half - SG_RATE, half), -20.0, 0.1);
    EXPECT_EQ(sg_median_shortterm_lufs(blocks, 0, 0), SG_SILENT_LUFS);
}

// ---------------------------------------------------------------- peaks

// A sine at a quarter of the rate sampled 45 degrees off its crest never
// shows its crest in a sample (0.707 of it): the true peak does.
TEST(SonggenReport, TruePeakSeesBetweenTheSamples)
{
    struct Case {
        const char* what;
        double hz, amplitude, phase;
        double dbtp;
    } cases[] = {
        {"fs/4, samples on the crest", SG_RATE / 4.0, 0.5, kPi / 2.0, -6.02},
        {"fs/4, samples 45 degrees off the crest", SG_RATE / 4.0, 0.5, kPi / 4.0, -6.02},
        {"1 kHz", 1000.0, 0.25, 0.0, -12.04},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> x = Sines({{1.0, c.hz, c.amplitude, true, true, c.phase}});
        EXPECT_NEAR(sg_true_peak_db(x.data(), x.size() / 2, 1.0), c.dbtp, 0.3) << c.what;
        EXPECT_NEAR(sg_true_peak_db(x.data(), x.size() / 2, SG_PLAYED_SCALE), c.dbtp - 6.09, 0.3) << c.what;
    }
    // The samples themselves reach only -9 dB in the second case.
    const std::vector<int16_t> off = Sines({{1.0, SG_RATE / 4.0, 0.5, true, true, kPi / 4.0}});
    int16_t top = 0;
    for (int16_t v : off)
        top = std::max<int16_t>(top, (int16_t)std::abs(v));
    EXPECT_LT(top, 0.36 * 32767);
    EXPECT_EQ(sg_clipped_samples(off.data(), off.size() / 2), 0u);

    std::vector<int16_t> rails = off;
    rails[10] = 32767;
    rails[21] = -32768;
    EXPECT_EQ(sg_clipped_samples(rails.data(), rails.size() / 2), 2u);
}

// ---------------------------------------------------------------- spectrum

// White noise has equal power per hertz, so each octave holds twice the one
// below: +3 dB an octave. Pink noise has equal power per octave. The 16 kHz
// octave is cut at the Nyquist frequency (22.05 of 22.6 kHz). The centroid
// weighs by magnitude: half the Nyquist frequency for white, a third for
// pink.
TEST(SonggenReport, NoiseGivesItsOctaveTilt)
{
    const size_t frames = 20 * SG_RATE;
    struct Case {
        const char* what;
        bool pink;
        double perOctave;  // dB
        double centroidlow, centroidhigh;
    } cases[] = {
        {"white", false, 3.01, 10700.0, 11300.0},
        {"pink", true, 0.0, 6800.0, 7900.0},
    };
    for (const Case& c : cases) {
        sg_noise n;
        sg_noise_seed(&n, 7);
        std::vector<int16_t> x(2 * frames);
        // Pink: white noise through a sum of one-pole filters whose slopes
        // add to -3 dB an octave over the audible range.
        double b[2][7] = {};
        for (size_t i = 0; i < 2 * frames; i++) {
            const double w = sg_noise_next(&n);
            double v = w;
            if (c.pink) {
                double* s = b[i & 1];
                s[0] = 0.99886 * s[0] + w * 0.0555179;
                s[1] = 0.99332 * s[1] + w * 0.0750759;
                s[2] = 0.96900 * s[2] + w * 0.1538520;
                s[3] = 0.86650 * s[3] + w * 0.3104856;
                s[4] = 0.55000 * s[4] + w * 0.5329522;
                s[5] = -0.7616 * s[5] - w * 0.0168980;
                v = (s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + w * 0.5362) * 0.11;
                s[6] = w * 0.115926;
            }
            x[i] = (int16_t)std::lrint(0.3 * v * 32767.0);
        }
        sg_spectrum s = sg_spectrum();
        sg_spectrum_add(x.data(), 0, frames, &s);
        EXPECT_GT(s.windows, 100);
        for (int o = 0; o < SG_OCTAVES - 1; o++) {
            EXPECT_NEAR(sg_spectrum_relative(&s, o), c.perOctave * (o - SG_OCTAVE_1K), 0.5)
                << c.what << " at " << sg_octave_names[o];
        }
        EXPECT_NEAR(sg_spectrum_relative(&s, SG_OCTAVES - 1), c.perOctave * 4 + 10.0 * std::log10(22050.0 / 22627.4),
                    0.5)
            << c.what << " at 16k";
        // Uniform values of amplitude 0.3 have a mean square of 0.03 a side,
        // -15.2 dB for both against a full-scale sine's 0.5 a side; a
        // white octave holds its share of the band up to 22.05 kHz.
        const double share = c.pink ? 1.0 / 9.0 : (1414.2 - 707.1) / 22050.0;
        if (!c.pink) {
            EXPECT_NEAR(sg_spectrum_level(&s, SG_OCTAVE_1K), 10.0 * std::log10(0.03 / 0.5 * share), 0.5) << c.what;
        }
        EXPECT_GT(sg_spectrum_centroid(&s), c.centroidlow) << c.what;
        EXPECT_LT(sg_spectrum_centroid(&s), c.centroidhigh) << c.what;
    }
}

// The report's lines: one per event of the script, and the file's figures.
TEST(SonggenReport, ReportHasALinePerEvent)
{
    const std::vector<int16_t> x = Sines({{4.0, 1000.0, 0.1, true, true, 0.0}, {4.0, 1000.0, 0.1, true, true, 0.0}});
    const std::string text = sg_report(x.data(), x.size() / 2, {0, 4 * SG_RATE, 8 * SG_RATE});
    EXPECT_NE(text.find("event 0"), std::string::npos) << text;
    EXPECT_NE(text.find("event 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("event 2"), std::string::npos) << text;
    EXPECT_NE(text.find("integrated loudness: file   -20.0 LUFS, as played   -26.1 LUFS"), std::string::npos)
        << text;
    EXPECT_NE(text.find("true peak: file -20.0"), std::string::npos) << text;
}

}  // namespace
