// The synthesizer's building blocks, where a fault would be audible: the
// pitch and band limiting of the oscillators, the filter's response, the
// envelope's timing, the drums' pitch, the echoes and the limiter's ceiling.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/songgen/songgen_dsp.h"
#include "tools/songgen/songgen_tones.h"

namespace {

const double kPi = 3.14159265358979323846;

std::vector<float> Oscillator(int wave, double hz, int n, bool naive = false, float pw = 0.5f)
{
    sg_osc o = {0.0, 0.0};
    sg_osc_set(&o, hz);
    sg_noise noise;
    sg_noise_seed(&noise, 1);
    std::vector<float> out((size_t)n);
    for (int i = 0; i < n; i++)
        out[(size_t)i] = naive ? sg_osc_next_naive(&o, wave, pw) : sg_osc_next(&o, wave, pw, &noise);
    return out;
}

// Amplitude of the component at hz (a sine of amplitude A gives about A),
// over a whole number of its periods where possible, with a Hann window.
double Amplitude(const std::vector<float>& x, double hz, size_t from = 0)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    const size_t n = x.size() - from;
    for (size_t i = 0; i < n; i++) {
        double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (double)i / (double)n);
        double ph = 2.0 * kPi * hz * (double)i / SG_RATE;
        re += w * x[from + i] * std::cos(ph);
        im -= w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Upward zero crossings per second.
double Pitch(const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < to; i++) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            double at = (double)(i - 1) + x[i - 1] / (double)(x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            else
                count++;
            last = at;
        }
    }
    return count > 0 ? count * SG_RATE / (last - first) : 0.0;
}

TEST(SonggenOscillator, EveryWavePlaysItsPitch)
{
    struct Case {
        int wave;
        double hz;
    } cases[] = {
        {SG_WAVE_SAW, 55.0},      {SG_WAVE_SAW, 440.0},       {SG_WAVE_SAW, 3520.0}, {SG_WAVE_SQUARE, 110.0},
        {SG_WAVE_SQUARE, 1046.5}, {SG_WAVE_TRIANGLE, 261.63}, {SG_WAVE_SINE, 440.0}, {SG_WAVE_SINE, 27.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("wave " + std::to_string(c.wave) + " at " + std::to_string(c.hz) + " Hz");
        std::vector<float> x = Oscillator(c.wave, c.hz, SG_RATE);
        // The saw falls once per period; its rising zero crossings are the
        // midpoints of its ramps, one per period as well.
        EXPECT_NEAR(Pitch(x, 0, x.size()), c.hz, c.hz * 0.002);
        float lo = 0.0f, hi = 0.0f;
        for (float v : x) {
            lo = std::fmin(lo, v);
            hi = std::fmax(hi, v);
        }
        // Band limiting rounds the corners of a high saw a little.
        EXPECT_GT(hi, 0.8f);
        EXPECT_LT(lo, -0.8f);
        EXPECT_LT(hi, 1.2f);
        EXPECT_GT(lo, -1.2f);
    }
}

TEST(SonggenOscillator, NotesFollowEqualTemperament)
{
    EXPECT_DOUBLE_EQ(sg_note_hz(69), 440.0);
    EXPECT_NEAR(sg_note_hz(60), 261.6256, 1e-3);
    EXPECT_NEAR(sg_note_hz(81), 880.0, 1e-9);
    EXPECT_NEAR(sg_note_hz(38), 73.4162, 1e-3);
}

// Harmonics above half the rate fold back to frequencies that are no
// harmonic of the note: the buzz band limiting removes. Compare the folded
// components of the corrected waves with those of the naive ones.
TEST(SonggenOscillator, SawAndSquareKeepAliasesDown)
{
    const double f0 = 1510.0;
    const int n = SG_RATE / 2;
    for (int wave : {SG_WAVE_SAW, SG_WAVE_SQUARE}) {
        SCOPED_TRACE("wave " + std::to_string(wave));
        std::vector<float> blep = Oscillator(wave, f0, n);
        std::vector<float> naive = Oscillator(wave, f0, n, true);
        double fund = Amplitude(blep, f0);
        double worst_blep = 0.0, worst_naive = 0.0;
        // Harmonics 16 to 28 lie above 22050 Hz; each folds to rate - k f0.
        // Those from the 23rd on fold below 10 kHz, where they are heard
        // as a buzz against the note.
        for (int k = 23; k <= 28; k++) {
            if (wave == SG_WAVE_SQUARE && k % 2 == 0)
                continue;
            double alias = SG_RATE - k * f0;
            worst_blep = std::fmax(worst_blep, Amplitude(blep, alias));
            worst_naive = std::fmax(worst_naive, Amplitude(naive, alias));
        }
        EXPECT_LT(Db(worst_blep / fund), -40.0);
        EXPECT_LT(Db(worst_blep / worst_naive), -12.0);
        // The wanted harmonics stay: the third is about a third of the first.
        EXPECT_NEAR(Amplitude(blep, 3 * f0) / fund, 1.0 / 3.0, 0.05);
    }
}

TEST(SonggenOscillator, SquareDutyFollowsPulseWidth)
{
    for (float pw : {0.25f, 0.5f, 0.75f}) {
        std::vector<float> x = Oscillator(SG_WAVE_SQUARE, 100.0, SG_RATE, true, pw);
        size_t high = 0;
        for (float v : x)
            high += v > 0.0f;
        EXPECT_NEAR((double)high / x.size(), pw, 0.01) << "pulse width " << pw;
    }
}

TEST(SonggenNoise, SeededAndBounded)
{
    sg_noise a, b, c;
    sg_noise_seed(&a, 7);
    sg_noise_seed(&b, 7);
    sg_noise_seed(&c, 8);
    double sum = 0.0, sq = 0.0;
    int differ = 0;
    const int n = 100000;
    for (int i = 0; i < n; i++) {
        float va = sg_noise_next(&a);
        ASSERT_EQ(va, sg_noise_next(&b));
        differ += va != sg_noise_next(&c);
        ASSERT_GE(va, -1.0f);
        ASSERT_LE(va, 1.0f);
        sum += va;
        sq += va * va;
    }
    EXPECT_GT(differ, n - 10);
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(sq / n, 1.0 / 3.0, 0.01);  // uniform in -1..1
    // A zero seed does not give a stuck generator.
    sg_noise z;
    sg_noise_seed(&z, 0);
    float first = sg_noise_next(&z);
    bool moved = false;
    for (int i = 0; i < 10; i++)
        moved |= sg_noise_next(&z) != first;
    EXPECT_TRUE(moved);
}

// ---------------------------------------------------------------- filter

double FilterGain(int type, double cutoff, double resonance, double hz)
{
    sg_svf f;
    sg_svf_reset(&f);
    sg_svf_set(&f, cutoff, resonance);
    std::vector<float> y(SG_RATE / 2);
    for (size_t i = 0; i < y.size(); i++)
        y[i] = sg_svf_process(&f, (float)std::sin(2.0 * kPi * hz * (double)i / SG_RATE), type);
    // Skip the settling at the start.
    return Amplitude(y, hz, y.size() / 2);
}

TEST(SonggenFilter, ResponseAroundTheCutoff)
{
    struct Case {
        int type;
        double cutoff, resonance, hz;
        double lo_db, hi_db;
    } cases[] = {
        // Low-pass: flat below, -6 dB at the cutoff without resonance,
        // 12 dB per octave above.
        {SG_FILTER_LOWPASS, 1000, 0.0, 100, -0.5, 0.5},
        {SG_FILTER_LOWPASS, 1000, 0.0, 1000, -6.5, -5.5},
        {SG_FILTER_LOWPASS, 1000, 0.0, 8000, -40.0, -32.0},
        // Resonance lifts the cutoff well above the passband.
        {SG_FILTER_LOWPASS, 1000, 0.9, 1000, 12.0, 16.0},
        // High-pass: the mirror image.
        {SG_FILTER_HIGHPASS, 1000, 0.0, 10000, -0.5, 0.5},
        {SG_FILTER_HIGHPASS, 1000, 0.0, 1000, -6.5, -5.5},
        {SG_FILTER_HIGHPASS, 1000, 0.0, 125, -40.0, -32.0},
        // Band-pass: its peak at the cutoff, falling to both sides.
        {SG_FILTER_BANDPASS, 2000, 0.5, 2000, -1.0, 1.0},
        {SG_FILTER_BANDPASS, 2000, 0.5, 250, -26.0, -14.0},
        {SG_FILTER_BANDPASS, 2000, 0.5, 16000, -26.0, -14.0},
    };
    for (const Case& c : cases) {
        double db = Db(FilterGain(c.type, c.cutoff, c.resonance, c.hz));
        EXPECT_GE(db, c.lo_db) << "type " << c.type << " cutoff " << c.cutoff << " at " << c.hz << " Hz";
        EXPECT_LE(db, c.hi_db) << "type " << c.type << " cutoff " << c.cutoff << " at " << c.hz << " Hz";
    }
}

TEST(SonggenFilter, ExtremeSettingsStayStable)
{
    // Cutoffs beyond the clamps and the highest resonance: the output stays
    // bounded on a loud square wave.
    for (double cutoff : {1.0, 30000.0, 19000.0}) {
        sg_svf f;
        sg_svf_reset(&f);
        sg_svf_set(&f, cutoff, 5.0);
        std::vector<float> x = Oscillator(SG_WAVE_SQUARE, 200.0, SG_RATE);
        float peak = 0.0f;
        for (float v : x) {
            float y = sg_svf_process(&f, v, SG_FILTER_LOWPASS);
            ASSERT_TRUE(std::isfinite(y));
            peak = std::fmax(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 200.0f) << "cutoff " << cutoff;
    }
}

// ---------------------------------------------------------------- envelope

TEST(SonggenEnvelope, AttackDecaySustainRelease)
{
    const sg_adsr e = {0.01f, 0.2f, 0.5f, 0.3f};
    const double gate = 1.0;
    struct Case {
        double t;
        double lo, hi;
    } cases[] = {
        {-0.001, 0.0, 0.0},     {0.0, 0.0, 0.0},     {0.005, 0.49, 0.51},  // half way up the attack
        {0.0099, 0.98, 1.0},    {0.0101, 0.99, 1.0},                       // the top
        {0.21, 0.5, 0.51},       // at the sustain after the decay time
        {0.9, 0.5, 0.5001},      // held
        {1.0, 0.0, 0.5001},      // the release begins
        {1.15, 0.01, 0.1},       // falling
        {1.2999, 0.0, 0.001},    // all but silent at its end
        {1.0 + 0.3f, 0.0, 0.0},  // silent from gate + release on
        {5.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        float v = sg_adsr_level(&e, c.t, gate);
        EXPECT_GE(v, c.lo) << "t " << c.t;
        EXPECT_LE(v, c.hi) << "t " << c.t;
    }
    EXPECT_DOUBLE_EQ(sg_adsr_length(&e, gate), gate + 0.3f);
    // Released during the attack: the release starts from where the attack was.
    float at = sg_adsr_level(&e, 0.005, 0.005);
    EXPECT_NEAR(at, 0.5, 0.01);
    EXPECT_LT(sg_adsr_level(&e, 0.006, 0.005), at);
    // The level never rises in the release and never jumps at its start.
    float prev = sg_adsr_level(&e, gate - 1e-6, gate);
    for (double t = gate; t < gate + 0.3; t += 0.001) {
        float v = sg_adsr_level(&e, t, gate);
        ASSERT_LE(v, prev + 1e-4f) << "t " << t;
        prev = v;
    }
}

// ---------------------------------------------------------------- drums

TEST(SonggenDrums, KickSweepsDownToItsEndPitch)
{
    sg_drum d = {};
    d.freq = 180.0f;
    d.freq_end = 50.0f;
    d.sweep = 0.02f;
    d.decay = 0.5f;
    d.noise = 0.0f;
    d.drive = 1.0f;
    std::vector<float> x(SG_RATE / 2, 0.0f);
    sg_kick(&d, x.data(), (int)x.size(), 1.0f, 3);
    // The first cycle ends at the first rising zero crossing.
    size_t first = 1;
    while (first < x.size() && !(x[first - 1] < 0.0f && x[first] >= 0.0f))
        first++;
    double early = (double)SG_RATE / (double)first;
    double late = Pitch(x, SG_RATE / 5, SG_RATE * 2 / 5);  // after ten time constants
    EXPECT_GT(early, 140.0);
    EXPECT_LT(early, 180.0);
    EXPECT_NEAR(late, 50.0, 2.0);
    // It starts from silence and ends in silence: no click either side.
    EXPECT_LT(std::fabs(x[0]), 0.01f);
    EXPECT_LT(std::fabs(x.back()), 0.001f);
}

TEST(SonggenDrums, HitsScaleWithVelocityAndRepeatWithTheSeed)
{
    sg_drum d = {};
    d.freq = 8000.0f;
    d.decay = 0.05f;
    d.noise = 0.6f;
    d.drive = 1.0f;
    d.freq_end = 50.0f;
    d.sweep = 0.03f;
    d.metal = 340.0f;
    d.body = 5000.0f;
    d.bodydecay = 0.03f;
    d.jitter = 0.04f;
    d.glide = 0.02f;
    d.ring = 0.5f;
    d.resonance = 0.6f;
    d.attack = 0.01f;
    d.grains = 900.0f;
    typedef void (*drumfn)(const sg_drum*, float*, int, float, uint32_t);
    const drumfn drums[] = {sg_kick, sg_snare, sg_hat, sg_clap, sg_tick, sg_shaker};
    for (drumfn fn : drums) {
        const int n = 4000;
        std::vector<float> full(n, 0.0f), half(n, 0.0f), again(n, 0.0f), other(n, 0.0f);
        fn(&d, full.data(), n, 1.0f, 11);
        fn(&d, half.data(), n, 0.5f, 11);
        fn(&d, again.data(), n, 1.0f, 11);
        fn(&d, other.data(), n, 1.0f, 12);
        double energy = 0.0;
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(full[i], again[i]);
            ASSERT_NEAR(half[i], 0.5f * full[i], 1e-5f);
            energy += full[i] * full[i];
        }
        EXPECT_GT(energy, 1.0);
    }
}

typedef void (*drumfn)(const sg_drum*, float*, int, float, uint32_t);

// hits of fn every spacing frames (a sixteenth of the song when 6016), each
// with its own seed as the song gives them, as 16-bit stereo.
std::vector<int16_t> Hits(drumfn fn, const sg_drum& d, int hits, int spacing, int length, float gain)
{
    std::vector<float> mono((size_t)(hits * spacing + length), 0.0f);
    for (int h = 0; h < hits; h++)
        fn(&d, mono.data() + (size_t)h * (size_t)spacing, length, 1.0f, 1000u + (uint32_t)h * 7919u);
    std::vector<int16_t> stereo(2 * mono.size());
    for (size_t i = 0; i < mono.size(); i++)
        stereo[2 * i] = stereo[2 * i + 1] =
            (int16_t)std::lrint(std::fmax(-1.0f, std::fmin(1.0f, mono[i] * gain)) * 32767.0f);
    return stereo;
}

sg_drum Metal(float decay, float jitter, float glide, float noise = 0.45f)
{
    sg_drum d = {};
    d.metal = 330.0f;
    d.freq = 7900.0f;
    d.resonance = 0.75f;
    d.decay = decay;
    d.noise = noise;
    d.ring = 0.5f;
    d.jitter = jitter;
    d.glide = glide;
    return d;
}

TEST(SonggenDrums, MetalDiesAwayWithEveryHit)
{
    for (float decay : {0.05f, 0.3f}) {
        std::vector<float> x((size_t)(6 * decay * SG_RATE), 0.0f);
        const sg_drum d = Metal(decay, 0.04f, 0.0f);
        sg_hat(&d, x.data(), (int)x.size(), 1.0f, 3);
        auto energy = [&x](size_t from, size_t to) {
            double e = 0.0;
            for (size_t i = from; i < to; i++)
                e += (double)x[i] * x[i];
            return e / (double)(to - from);
        };
        const size_t step = (size_t)(decay * SG_RATE);
        // Power falls by e^-2 per decay time, a little more under the tail fade.
        EXPECT_GT(energy(0, step), 0.01) << decay;
        EXPECT_LT(energy(2 * step, 3 * step), 0.03 * energy(0, step)) << decay;
        EXPECT_LT(std::fabs(x.back()), 1e-4f) << decay;
    }
}

// Hits in a row, as the song plays them, measured the way the song is: the
// partials of a drum machine's metal (and the high mode of the clock's tick)
// held at one frequency from hit to hit stand out as a steady tone; detuned
// from hit to hit, or sinking within a long hit, they do not. The metal here
// has less noise than the song's, so that its partials would show.
TEST(SonggenDrums, RepeatedHitsHoldNoSteadyTone)
{
    sg_drum tick = {};
    tick.freq = 2600.0f;
    tick.decay = 0.018f;
    sg_drum jittered = tick;
    jittered.jitter = 0.03f;
    struct Case {
        const char* name;
        drumfn fn;
        sg_drum d;
        int spacing, length;
        bool steady;
    } cases[] = {
        {"closed hat, fixed partials", sg_hat, Metal(0.07f, 0.0f, 0.0f, 0.15f), 6016, 8820, true},
        {"closed hat, detuned per hit", sg_hat, Metal(0.07f, 0.04f, 0.0f, 0.15f), 6016, 8820, false},
        {"crash, fixed partials", sg_hat, Metal(1.3f, 0.04f, 0.0f, 0.15f), 4 * 6016 * 4, 4 * 44100, true},
        {"crash, sinking partials", sg_hat, Metal(1.3f, 0.04f, 0.02f, 0.15f), 4 * 6016 * 4, 4 * 44100, false},
        {"tick, fixed high mode", sg_tick, tick, 2 * 6016, 3528, true},
        {"tick, high mode detuned per hit", sg_tick, jittered, 2 * 6016, 3528, false},
    };
    for (const Case& c : cases) {
        const int hits = (int)(10.0 * SG_RATE / c.spacing) + 1;
        std::vector<int16_t> x = Hits(c.fn, c.d, hits, c.spacing, c.length, 0.25f);
        sg_tonescan scan;
        sg_tones_scan(x.data(), x.size() / 2, &scan);
        ASSERT_GE(scan.windows.size(), 3u) << c.name;
        if (c.steady)
            EXPECT_GT(scan.failing, (int)scan.windows.size() / 2) << c.name << ": worst " << scan.worst;
        else
            EXPECT_EQ(scan.failing, 0)
                << c.name << ": worst " << scan.worst << " dB at " << scan.worsthz << " Hz";
    }
}

TEST(SonggenDrums, ShakerSwellsInGrains)
{
    sg_drum d = {};
    d.freq = 7800.0f;
    d.resonance = 0.6f;
    d.attack = 0.012f;
    d.decay = 0.06f;
    d.grains = 900.0f;
    std::vector<float> x(SG_RATE / 4, 0.0f);
    sg_shaker(&d, x.data(), (int)x.size(), 1.0f, 9);
    // Power over consecutive milliseconds.
    std::vector<double> ms(x.size() / 44);
    for (size_t m = 0; m < ms.size(); m++)
        for (size_t i = 44 * m; i < 44 * m + 44; i++)
            ms[m] += (double)x[i] * x[i] / 44.0;
    // Swelling, not struck: the first milliseconds are far below the shake.
    double first = ms[0] + ms[1], around = 0.0;
    for (size_t m = 10; m < 20; m++)
        around = std::fmax(around, ms[m]);
    EXPECT_LT(first, 0.05 * around);
    // Grains: over the shake the power jumps from millisecond to millisecond
    // far more than noise under a smooth envelope would.
    int jumps = 0;
    for (size_t m = 10; m < 60; m++)
        jumps += ms[m + 1] > 3.0 * ms[m] || ms[m] > 3.0 * ms[m + 1];
    EXPECT_GT(jumps, 5);
}

// ---------------------------------------------------------------- effects

TEST(SonggenEffects, EchoesAlternateSidesAndFade)
{
    const int n = 10000, delay = 1000;
    std::vector<float> in(n, 0.0f), l(n, 0.0f), r(n, 0.0f);
    // A click in the send; the echoes' filters smear it, so look for the
    // peak of each repeat near its time.
    in[100] = 1.0f;
    sg_delay_process(in.data(), l.data(), r.data(), n, delay, 0.5f);
    auto peak_near = [](const std::vector<float>& x, int at) {
        float p = 0.0f;
        for (int i = at - 5; i < at + 40; i++)
            p = std::fmax(p, std::fabs(x[(size_t)i]));
        return p;
    };
    float l1 = peak_near(l, 100 + delay), r1 = peak_near(r, 100 + delay);
    float r2 = peak_near(r, 100 + 2 * delay), l2 = peak_near(l, 100 + 2 * delay);
    float l3 = peak_near(l, 100 + 3 * delay);
    EXPECT_GT(l1, 0.2f);
    EXPECT_LT(r1, 0.01f * l1);
    EXPECT_GT(r2, 0.1f * l1);
    EXPECT_LT(r2, 0.7f * l1);
    EXPECT_LT(l2, 0.01f * l1);
    EXPECT_LT(l3, r2);
    // Nothing before the first repeat.
    for (int i = 0; i < 100 + delay - 5; i++) {
        ASSERT_EQ(l[(size_t)i], 0.0f);
        ASSERT_EQ(r[(size_t)i], 0.0f);
    }
}

TEST(SonggenEffects, ReverbTailIsWideAndDecays)
{
    sg_reverb rv;
    sg_reverb_init(&rv, 0.84f, 0.3f);
    const int n = SG_RATE * 3;
    std::vector<float> in((size_t)n, 0.0f), l((size_t)n, 0.0f), r((size_t)n, 0.0f);
    in[0] = 1.0f;
    sg_reverb_process(&rv, in.data(), l.data(), r.data(), (size_t)n);
    sg_reverb_free(&rv);
    auto energy = [&](const std::vector<float>& x, int from, int to) {
        double e = 0.0;
        for (int i = from; i < to; i++)
            e += x[(size_t)i] * x[(size_t)i];
        return e;
    };
    double early = energy(l, 0, SG_RATE / 4), late = energy(l, 2 * SG_RATE, 3 * SG_RATE);
    EXPECT_GT(early, 0.0);
    EXPECT_LT(late, early * 0.01);
    // The sides differ: the image is wide, not mono.
    int differ = 0;
    for (int i = 0; i < SG_RATE / 4; i++)
        differ += l[(size_t)i] != r[(size_t)i];
    EXPECT_GT(differ, SG_RATE / 8);
}

// ---------------------------------------------------------------- limiter

// The true peak of a signal, from an independent 8x windowed-sinc
// interpolation that is longer than the limiter's own estimate.
double TruePeak(const std::vector<float>& x)
{
    const int half = 32;
    double taps[8][2 * half];
    for (int p = 1; p < 8; p++) {
        for (int k = -half + 1; k <= half; k++) {
            double t = p / 8.0 - k;
            double w = 0.5 + 0.5 * std::cos(kPi * t / half);
            taps[p][k + half - 1] = std::sin(kPi * t) / (kPi * t) * w;
        }
    }
    double peak = 0.0;
    for (size_t i = 0; i + 1 < x.size(); i++) {
        peak = std::fmax(peak, std::fabs(x[i]));
        for (int p = 1; p < 8; p++) {
            double v = 0.0;
            for (int k = -half + 1; k <= half; k++) {
                long long j = (long long)i + k;
                if (j >= 0 && j < (long long)x.size())
                    v += x[(size_t)j] * taps[p][k + half - 1];
            }
            peak = std::fmax(peak, std::fabs(v));
        }
    }
    return peak;
}

TEST(SonggenLimiter, HoldsTheCeilingBetweenSamples)
{
    const float ceiling = 0.5f;
    // A quarter-rate sine sampled 45 degrees off its crests: every sample is
    // at 0.707 of the true peak, which a sample-peak limiter would miss.
    // Then a mix of loud tones and a sudden burst.
    std::vector<float> quarter(20000), mix(20000);
    for (size_t i = 0; i < quarter.size(); i++) {
        quarter[i] = (float)(0.9 * std::sin(kPi / 2.0 * (double)i + kPi / 4.0));
        double t = (double)i / SG_RATE;
        mix[i] = (float)(0.7 * std::sin(2 * kPi * 97.0 * t) + 0.5 * std::sin(2 * kPi * 9100.0 * t) +
                         (i > 12000 && i < 12400 ? 1.5 * std::sin(2 * kPi * 15000.0 * t) : 0.0));
    }
    for (const std::vector<float>* src : {&quarter, &mix}) {
        SCOPED_TRACE(src == &quarter ? "quarter-rate sine" : "mix");
        std::vector<float> l = *src, r = *src;
        for (float& v : r)
            v *= -0.8f;
        sg_limit(l.data(), r.data(), l.size(), ceiling, 66, 0.08f);
        for (size_t i = 0; i < l.size(); i++) {
            ASSERT_LE(std::fabs(l[i]), ceiling) << i;
            ASSERT_LE(std::fabs(r[i]), ceiling) << i;
        }
        // Between the samples: the limiter's estimate, like a true-peak
        // meter's, is 4x oversampled, which can read a tone at 15 kHz up
        // to a third of a decibel low. A limiter that watched only the
        // samples would let the quarter-rate sine through 3 dB over.
        EXPECT_LE(TruePeak(l), ceiling * 1.04);
        // Linked sides: the right stays at -0.8 of the left.
        for (size_t i = 0; i < l.size(); i += 97)
            ASSERT_NEAR(r[i], -0.8f * l[i], 1e-6f);
        // It limits, it does not mute: the loudest part stays near the ceiling.
        EXPECT_GT(TruePeak(l), ceiling * 0.9);
    }
}

TEST(SonggenLimiter, LeavesQuietMaterialAlone)
{
    std::vector<float> l(5000), r(5000);
    for (size_t i = 0; i < l.size(); i++) {
        l[i] = (float)(0.3 * std::sin(0.05 * (double)i));
        r[i] = (float)(0.2 * std::cos(0.031 * (double)i));
    }
    std::vector<float> l0 = l, r0 = r;
    sg_limit(l.data(), r.data(), l.size(), 0.8f, 66, 0.08f);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(SonggenLimiter, GainFallsBeforeThePeakAndRecovers)
{
    // One loud click in a steady tone: the tone dips ahead of the click (the
    // look-ahead) and is back to full level a few release times later.
    const size_t n = 2 * SG_RATE;
    std::vector<float> l(n), r(n);
    for (size_t i = 0; i < n; i++)
        l[i] = r[i] = (float)(0.4 * std::sin(2 * kPi * 200.0 * (double)i / SG_RATE));
    const size_t click = 20000;
    l[click] = r[click] = 2.0f;
    std::vector<float> before = l;
    sg_limit(l.data(), r.data(), n, 0.5f, 66, 0.08f);
    EXPECT_LE(std::fabs(l[click]), 0.5f);
    // Gain at a sample: output over input where the input is large enough.
    auto gain_near = [&](size_t at) {
        for (size_t i = at; i < at + 300; i++)
            if (std::fabs(before[i]) > 0.3f)
                return l[i] / before[i];
        return 0.0f;
    };
    EXPECT_NEAR(gain_near(click - 400), 1.0f, 1e-6f);
    EXPECT_LT(gain_near(click - 40), 0.99f);
    EXPECT_LT(gain_near(click + 2000), 1.0f);
    EXPECT_GT(gain_near(click + 30000), 0.999f);
}

}  // namespace
