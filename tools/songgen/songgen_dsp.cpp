// The synthesizer's building blocks. See songgen_dsp.h.

#include "tools/songgen/songgen_dsp.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

// ---------------------------------------------------------------- constants

static const double kPi = 3.14159265358979323846;

// Comb and allpass lengths of the reverb at 44100 Hz (mutually prime-ish, so
// the echoes do not pile up on one period); the right side is 23 samples
// longer, which decorrelates the sides into a wide image.
static const int kCombLengths[SG_REVERB_COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
static const int kAllpassLengths[SG_REVERB_ALLPASSES] = {556, 441, 341, 225};
static const int kStereoSpread = 23;
// The combs add eight loud copies: scale the send down before them.
static const float kReverbInputGain = 0.015f;
static const float kReverbOutputGain = 3.0f;

// Ratios of the six square oscillators behind the metal: inharmonic, so the
// sum sounds metallic rather than like a chord.
static const double kHatRatios[6] = {1.0, 1.4828, 1.8016, 2.5464, 2.6302, 3.8971};
// The lower band of the metal against the upper one: the clang under the
// sizzle.
static const double kHatBodyLevel = 0.8;
// A shaker's bead is a click that dies in about a millisecond.
static const double kBeadDecay = 0.0012;
// The wooden tick's second mode, over its first (a free bar's ratio); wood
// damps it faster than the first.
static const double kTickRatio = 2.76;
static const double kTickUpperDecay = 0.35;
static const double kTickUpperLevel = 0.25;

// ---------------------------------------------------------------- internal functions

// Correction that replaces a step of height 2 at phase 0 by a smoothed step:
// t is the phase in cycles, dt the phase increment per sample.
static double polyblep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

static double wrap01(double x)
{
    return x - std::floor(x);
}

// A phase advanced by less than a cycle: one subtraction instead of floor.
static double advance(double phase, double inc)
{
    double p = phase + inc;
    return p >= 1.0 ? wrap01(p) : p;
}

// Short fade at the end of a drum hit so that a cut tail never clicks.
static float tail_fade(int i, int length)
{
    int fade = length / 16 + 1;
    int left = length - i;
    return left < fade ? (float)left / (float)fade : 1.0f;
}

// ---------------------------------------------------------------- pitch and oscillators

double sg_note_hz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

void sg_osc_set(sg_osc* o, double hz)
{
    o->inc = hz / SG_RATE;
}

float sg_osc_next(sg_osc* o, int wave, float pulsewidth, sg_noise* noise)
{
    const double t = o->phase;
    const double dt = o->inc;
    double v;
    switch (wave) {
    case SG_WAVE_SAW: v = 2.0 * t - 1.0 - polyblep(t, dt); break;
    case SG_WAVE_SQUARE:
        v = (t < pulsewidth ? 1.0 : -1.0) + polyblep(t, dt) - polyblep(wrap01(t + 1.0 - pulsewidth), dt);
        break;
    case SG_WAVE_TRIANGLE:
        // Its harmonics fall at 12 dB per octave: aliasing stays inaudible.
        v = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
        break;
    case SG_WAVE_SINE: v = std::sin(2.0 * kPi * t); break;
    default: v = noise ? sg_noise_next(noise) : 0.0; break;
    }
    o->phase = advance(t, dt);
    return (float)v;
}

float sg_osc_next_naive(sg_osc* o, int wave, float pulsewidth)
{
    const double t = o->phase;
    double v = 0.0;
    if (wave == SG_WAVE_SAW)
        v = 2.0 * t - 1.0;
    else if (wave == SG_WAVE_SQUARE)
        v = t < pulsewidth ? 1.0 : -1.0;
    else if (wave == SG_WAVE_TRIANGLE)
        v = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
    else if (wave == SG_WAVE_SINE)
        v = std::sin(2.0 * kPi * t);
    o->phase = wrap01(t + o->inc);
    return (float)v;
}

void sg_noise_seed(sg_noise* n, uint32_t seed)
{
    // Spread the seed's bits; a zero state would stay zero.
    uint32_t s = seed * 2654435761u + 0x9E3779B9u;
    n->state = s ? s : 1u;
}

float sg_noise_next(sg_noise* n)
{
    uint32_t x = n->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    n->state = x;
    return (float)((double)x / 2147483648.0 - 1.0);
}

// ---------------------------------------------------------------- envelope

// Level of the gate-on part (attack, decay, sustain) at t seconds.
static double held_level(const sg_adsr* e, double t)
{
    if (t < e->attack)
        return t / e->attack;
    double td = t - e->attack;
    if (e->decay <= 0.0f)
        return e->sustain;
    // exp(-5) is below 1 %: the level is at the sustain after `decay` seconds.
    return e->sustain + (1.0 - e->sustain) * std::exp(-5.0 * td / e->decay);
}

float sg_adsr_level(const sg_adsr* e, double t, double gate)
{
    if (t < 0.0)
        return 0.0f;
    if (t < gate)
        return (float)held_level(e, t);
    double tr = t - gate;
    if (tr >= e->release)
        return 0.0f;
    double start = held_level(e, gate);
    double x = tr / e->release;
    // Exponential fall that reaches exactly zero at the end of the release.
    return (float)(start * std::exp(-4.0 * x) * (1.0 - x));
}

double sg_adsr_length(const sg_adsr* e, double gate)
{
    return gate + e->release;
}

// ---------------------------------------------------------------- filter

void sg_svf_reset(sg_svf* f)
{
    f->ic1 = f->ic2 = 0.0;
    sg_svf_set(f, 1000.0, 0.0);
}

void sg_svf_set(sg_svf* f, double cutoff, double resonance)
{
    if (cutoff < 20.0)
        cutoff = 20.0;
    if (cutoff > 0.45 * SG_RATE)
        cutoff = 0.45 * SG_RATE;
    if (resonance < 0.0)
        resonance = 0.0;
    if (resonance > 0.98)
        resonance = 0.98;
    double g = std::tan(kPi * cutoff / SG_RATE);
    // k = 2 is a flat (Q 0.5) response; k towards 0 rings at the cutoff.
    f->k = 2.0 - 2.0 * resonance;
    f->a1 = 1.0 / (1.0 + g * (g + f->k));
    f->a2 = g * f->a1;
    f->a3 = g * f->a2;
}

float sg_svf_process(sg_svf* f, float x, int type)
{
    double v3 = x - f->ic2;
    double v1 = f->a1 * f->ic1 + f->a2 * v3;
    double v2 = f->ic2 + f->a2 * f->ic1 + f->a3 * v3;
    f->ic1 = 2.0 * v1 - f->ic1;
    f->ic2 = 2.0 * v2 - f->ic2;
    if (type == SG_FILTER_BANDPASS)
        return (float)v1;
    if (type == SG_FILTER_HIGHPASS)
        return (float)(x - f->k * v1 - v2);
    return (float)v2;
}

// ---------------------------------------------------------------- drums

void sg_kick(const sg_drum* d, float* out, int length, float velocity, uint32_t seed)
{
    sg_noise n;
    sg_noise_seed(&n, seed);
    double phase = 0.0;
    const double drive = d->drive > 1.0f ? d->drive : 1.0;
    const double norm = std::tanh(drive);
    for (int i = 0; i < length; i++) {
        double t = (double)i / SG_RATE;
        double hz = d->freq_end + (d->freq - d->freq_end) * std::exp(-t / d->sweep);
        phase += hz / SG_RATE;
        double body = std::tanh(drive * std::sin(2.0 * kPi * phase)) / norm;
        // 1 ms rise: a sine starting at full level would click.
        double rise = t < 0.001 ? t / 0.001 : 1.0;
        double amp = rise * std::exp(-t / d->decay);
        double click = d->noise * sg_noise_next(&n) * std::exp(-t / 0.0025);
        out[i] += (float)(velocity * (body * amp + click)) * tail_fade(i, length);
    }
}

void sg_snare(const sg_drum* d, float* out, int length, float velocity, uint32_t seed)
{
    sg_noise n;
    sg_noise_seed(&n, seed);
    sg_svf hp, lp;
    sg_svf_reset(&hp);
    sg_svf_reset(&lp);
    sg_svf_set(&hp, 1400.0, 0.1);
    sg_svf_set(&lp, 9000.0, 0.0);
    double p1 = 0.0, p2 = 0.0;
    for (int i = 0; i < length; i++) {
        double t = (double)i / SG_RATE;
        p1 += d->freq / SG_RATE;
        p2 += d->freq * 1.83 / SG_RATE;
        double body = (std::sin(2.0 * kPi * p1) + 0.5 * std::sin(2.0 * kPi * p2)) * std::exp(-t / 0.06);
        float hiss = sg_svf_process(&lp, sg_svf_process(&hp, sg_noise_next(&n), SG_FILTER_HIGHPASS),
                                    SG_FILTER_LOWPASS);
        double snap = hiss * std::exp(-t / d->decay);
        out[i] += (float)(velocity * (0.6 * body + d->noise * snap)) * tail_fade(i, length);
    }
}

void sg_hat(const sg_drum* d, float* out, int length, float velocity, uint32_t seed)
{
    sg_noise n;
    sg_noise_seed(&n, seed);
    // Each hit detunes every oscillator on its own and starts it at its own
    // phase: a struck plate never rings quite the same way twice, and
    // partials that came back at the same frequencies with every sixteenth
    // would add up to a steady whistle.
    sg_osc osc[6];
    double hz[6];
    for (int k = 0; k < 6; k++) {
        hz[k] = d->metal * kHatRatios[k] * (1.0 + d->jitter * sg_noise_next(&n));
        osc[k].phase = 0.5 + 0.5 * sg_noise_next(&n);
        sg_osc_set(&osc[k], hz[k]);
    }
    sg_svf upper, upper2, lower, hp;
    sg_svf_reset(&upper);
    sg_svf_reset(&upper2);
    sg_svf_reset(&lower);
    sg_svf_reset(&hp);
    sg_svf_set(&upper, d->freq, d->resonance);
    sg_svf_set(&upper2, d->freq, d->resonance);
    sg_svf_set(&hp, d->freq * 0.6, 0.0);
    sg_svf_set(&lower, d->body > 0.0f ? d->body : 1000.0, 0.3);
    const double bodylevel = d->body > 0.0f ? kHatBodyLevel : 0.0;
    // exp(-t / decay) of each band, one multiplication per sample.
    const double fallu = std::exp(-1.0 / (d->decay * SG_RATE));
    const double falll = d->bodydecay > 0.0f ? std::exp(-1.0 / (d->bodydecay * SG_RATE)) : 0.0;
    double envu = 1.0, envl = 1.0;
    // Unit power for every source, so that noise, ring and the band levels
    // mean the same whatever the mix.
    const double sumnorm = 1.0 / std::sqrt(6.0), pairnorm = 1.0 / std::sqrt(3.0), noisenorm = std::sqrt(3.0);
    for (int i = 0; i < length; i++) {
        double t = (double)i / SG_RATE;
        // The partials sink as the plate rings down, the way a struck plate
        // is a little sharp while it swings wide.
        const double bend = 1.0 - d->glide * (1.0 - envu);
        float sq[6];
        for (int k = 0; k < 6; k++) {
            sg_osc_set(&osc[k], hz[k] * bend);
            sq[k] = sg_osc_next(&osc[k], SG_WAVE_SQUARE, 0.5f, nullptr);
        }
        const double sum = (sq[0] + sq[1] + sq[2] + sq[3] + sq[4] + sq[5]) * sumnorm;
        const double pairs = (sq[0] * sq[1] + sq[2] * sq[3] + sq[4] * sq[5]) * pairnorm;
        const double metal = (1.0 - d->ring) * sum + d->ring * pairs;
        const float src = (float)(d->noise * noisenorm * sg_noise_next(&n) + (1.0 - d->noise) * metal);
        // Two band-passes in a row keep the sizzle within about an octave:
        // heard as the metal rather than as hiss over the whole top.
        float band =
            sg_svf_process(&upper2, sg_svf_process(&upper, src, SG_FILTER_BANDPASS), SG_FILTER_BANDPASS);
        double v = sg_svf_process(&hp, band, SG_FILTER_HIGHPASS) * envu;
        if (bodylevel > 0.0)
            v += bodylevel * sg_svf_process(&lower, src, SG_FILTER_BANDPASS) * envl;
        double rise = t < 0.0005 ? t / 0.0005 : 1.0;
        out[i] += (float)(velocity * v * rise) * tail_fade(i, length);
        envu *= fallu;
        envl *= falll;
    }
}

void sg_shaker(const sg_drum* d, float* out, int length, float velocity, uint32_t seed)
{
    sg_noise n;
    sg_noise_seed(&n, seed);
    sg_svf bp, hp;
    sg_svf_reset(&bp);
    sg_svf_reset(&hp);
    sg_svf_set(&bp, d->freq, d->resonance);
    sg_svf_set(&hp, d->freq * 0.5, 0.0);
    const double chance = d->grains / SG_RATE;
    const double beadfall = std::exp(-1.0 / (kBeadDecay * SG_RATE));
    const double attack = d->attack > 0.0f ? d->attack : 0.0005;
    double bead = 0.0;
    for (int i = 0; i < length; i++) {
        double t = (double)i / SG_RATE;
        // A bead strikes at random instants, each as hard as chance has it.
        double draw = 0.5 + 0.5 * sg_noise_next(&n);
        if (draw < chance)
            bead += draw / chance;
        double x = sg_noise_next(&n) * (0.25 + bead);
        double v = sg_svf_process(&hp, sg_svf_process(&bp, (float)x, SG_FILTER_BANDPASS), SG_FILTER_HIGHPASS);
        // The shake swells in (the beads gather speed), then dies away.
        double shape = t < attack ? (t / attack) * (t / attack) : std::exp(-(t - attack) / d->decay);
        out[i] += (float)(velocity * v * shape) * tail_fade(i, length);
        bead *= beadfall;
    }
}

void sg_clap(const sg_drum* d, float* out, int length, float velocity, uint32_t seed)
{
    sg_noise n;
    sg_noise_seed(&n, seed);
    sg_svf bp;
    sg_svf_reset(&bp);
    sg_svf_set(&bp, d->freq, 0.45);
    // Several hands: three short bursts 10 ms apart, then the room's tail.
    const double burst = 0.010;
    for (int i = 0; i < length; i++) {
        double t = (double)i / SG_RATE;
        double env;
        if (t < 3.0 * burst)
            env = std::exp(-std::fmod(t, burst) / 0.0035);
        else
            env = std::exp(-(t - 3.0 * burst) / d->decay);
        float v = sg_svf_process(&bp, sg_noise_next(&n), SG_FILTER_BANDPASS);
        out[i] += (float)(velocity * 2.5 * v * env) * tail_fade(i, length);
    }
}

void sg_tick(const sg_drum* d, float* out, int length, float velocity, uint32_t seed)
{
    sg_noise n;
    sg_noise_seed(&n, seed);
    // The second mode lies high: it moves a little from hit to hit, so a
    // clock ticking for bars on end does not hold it as a whistle.
    const double upper = d->freq * kTickRatio * (1.0 + d->jitter * sg_noise_next(&n));
    double p1 = 0.0, p2 = 0.0;
    for (int i = 0; i < length; i++) {
        double t = (double)i / SG_RATE;
        p1 += d->freq / SG_RATE;
        p2 += upper / SG_RATE;
        // A wooden body (two inharmonic modes) and a click of noise.
        double body =
            std::sin(2.0 * kPi * p1) * std::exp(-t / d->decay) +
            kTickUpperLevel * std::sin(2.0 * kPi * p2) * std::exp(-t / (d->decay * kTickUpperDecay));
        double click = 0.5 * sg_noise_next(&n) * std::exp(-t / 0.0015);
        out[i] += (float)(velocity * (body + click)) * tail_fade(i, length);
    }
}

// ---------------------------------------------------------------- effects

void sg_reverb_init(sg_reverb* r, float feedback, float damp)
{
    r->feedback = feedback;
    r->damp = damp;
    for (int side = 0; side < 2; side++) {
        for (int c = 0; c < SG_REVERB_COMBS; c++) {
            int len = kCombLengths[c] + side * kStereoSpread;
            r->comb[side][c] = (float*)calloc((size_t)len, sizeof(float));
            r->comblen[side][c] = len;
            r->combpos[side][c] = 0;
            r->combstore[side][c] = 0.0f;
        }
        for (int a = 0; a < SG_REVERB_ALLPASSES; a++) {
            int len = kAllpassLengths[a] + side * kStereoSpread;
            r->allpass[side][a] = (float*)calloc((size_t)len, sizeof(float));
            r->allpasslen[side][a] = len;
            r->allpasspos[side][a] = 0;
        }
    }
}

void sg_reverb_free(sg_reverb* r)
{
    for (int side = 0; side < 2; side++) {
        for (int c = 0; c < SG_REVERB_COMBS; c++)
            free(r->comb[side][c]);
        for (int a = 0; a < SG_REVERB_ALLPASSES; a++)
            free(r->allpass[side][a]);
    }
}

void sg_reverb_process(sg_reverb* r, const float* in, float* outl, float* outr, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        float x = in[i] * kReverbInputGain;
        for (int side = 0; side < 2; side++) {
            float acc = 0.0f;
            for (int c = 0; c < SG_REVERB_COMBS; c++) {
                float* buf = r->comb[side][c];
                int p = r->combpos[side][c];
                float y = buf[p];
                r->combstore[side][c] = y * (1.0f - r->damp) + r->combstore[side][c] * r->damp;
                buf[p] = x + r->combstore[side][c] * r->feedback;
                if (++p == r->comblen[side][c])
                    p = 0;
                r->combpos[side][c] = p;
                acc += y;
            }
            for (int a = 0; a < SG_REVERB_ALLPASSES; a++) {
                float* buf = r->allpass[side][a];
                int p = r->allpasspos[side][a];
                float b = buf[p];
                buf[p] = acc + b * 0.5f;
                acc = b - acc;
                if (++p == r->allpasslen[side][a])
                    p = 0;
                r->allpasspos[side][a] = p;
            }
            (side == 0 ? outl : outr)[i] += acc * kReverbOutputGain;
        }
    }
}

void sg_delay_process(const float* in, float* outl, float* outr, size_t n, int delay, float feedback)
{
    std::vector<float> linel((size_t)delay, 0.0f), liner((size_t)delay, 0.0f);
    // One-pole filters: the repeats lose their lows (no mud under the bass)
    // and their highs (each repeat sounds further away).
    const float hpcoef = (float)std::exp(-2.0 * kPi * 180.0 / SG_RATE);
    const float lpcoef = (float)std::exp(-2.0 * kPi * 3500.0 / SG_RATE);
    float hpstate = 0.0f, hpprev = 0.0f, lpl = 0.0f, lpr = 0.0f;
    size_t pos = 0;
    for (size_t i = 0; i < n; i++) {
        float x = in[i];
        float h = hpcoef * (hpstate + x - hpprev);
        hpprev = x;
        hpstate = h;
        float dl = linel[pos], dr = liner[pos];
        lpl = dl + lpcoef * (lpl - dl);
        lpr = dr + lpcoef * (lpr - dr);
        linel[pos] = h + feedback * lpr;
        liner[pos] = feedback * lpl;
        outl[i] += dl;
        outr[i] += dr;
        if (++pos == (size_t)delay)
            pos = 0;
    }
}

// Interpolation taps for the points a quarter, a half and three quarters of
// the way from sample i to i + 1: a Hann-windowed sinc over the samples
// i - 7 .. i + 8, the same kind of 4x oversampling a true-peak meter does.
static const int kPeakTaps = 16;
static const int kPeakFirst = -7;

static const float* peak_taps(void)
{
    static float taps[3][kPeakTaps];
    static bool made = false;
    if (!made) {
        for (int p = 0; p < 3; p++) {
            double frac = (p + 1) / 4.0;
            for (int k = 0; k < kPeakTaps; k++) {
                double t = frac - (k + kPeakFirst);
                double sinc = std::sin(kPi * t) / (kPi * t);
                double window = 0.5 + 0.5 * std::cos(kPi * t / 8.0);
                taps[p][k] = (float)(sinc * window);
            }
        }
        made = true;
    }
    return &taps[0][0];
}

// The largest sum of tap magnitudes over the three points.
static float peak_tap_sum(void)
{
    const float* taps = peak_taps();
    float most = 1.0f;
    for (int p = 0; p < 3; p++) {
        float sum = 0.0f;
        for (int k = 0; k < kPeakTaps; k++)
            sum += std::fabs(taps[p * kPeakTaps + k]);
        most = std::fmax(most, sum);
    }
    return most;
}

float sg_peak_at(const float* x, size_t n, size_t i)
{
    float peak = std::fabs(x[i]);
    if (i + 1 >= n)
        return peak;
    const float* taps = peak_taps();
    for (int p = 0; p < 3; p++) {
        float v = 0.0f;
        for (int k = 0; k < kPeakTaps; k++) {
            long long j = (long long)i + k + kPeakFirst;
            if (j >= 0 && j < (long long)n)
                v += x[j] * taps[p * kPeakTaps + k];
        }
        if (std::fabs(v) > peak)
            peak = std::fabs(v);
    }
    return peak;
}

void sg_limit(float* l, float* r, size_t n, float ceiling, int lookahead, float release)
{
    if (n == 0)
        return;
    const size_t la = lookahead > 0 ? (size_t)lookahead : 1;
    // The gain each sample needs on its own (both sides linked, so the
    // stereo image does not shift).
    std::vector<float> need(n);
    // The interpolated points can exceed the samples around them by at most
    // the sum of the taps' magnitudes: where the loudest sample of a block
    // and its neighbours, times that sum, stays under the ceiling, nothing in
    // the block needs a gain and the interpolation is skipped.
    const size_t block = 64;
    const size_t blocks = (n + block - 1) / block;
    std::vector<float> blockpeak(blocks, 0.0f);
    for (size_t i = 0; i < n; i++) {
        float v = std::fmax(std::fabs(l[i]), std::fabs(r[i]));
        if (v > blockpeak[i / block] || !(v == v))
            blockpeak[i / block] = v == v ? v : INFINITY;
    }
    const float bound = peak_tap_sum();
    for (size_t i = 0; i < n; i++) {
        size_t b = i / block;
        float around = blockpeak[b];
        if (b > 0)
            around = std::fmax(around, blockpeak[b - 1]);
        if (b + 1 < blocks)
            around = std::fmax(around, blockpeak[b + 1]);
        if (around * bound <= ceiling) {
            need[i] = 1.0f;
            continue;
        }
        float p = std::fmax(sg_peak_at(l, n, i), sg_peak_at(r, n, i));
        // The estimates between samples i and i + 1 depend on both: both
        // ends of that interval get the gain.
        need[i] = p > ceiling ? ceiling / p : 1.0f;
    }
    for (size_t i = n - 1; i > 0; i--)
        need[i] = std::fmin(need[i], need[i - 1]);
    // Minimum over the coming window: the gain starts falling lookahead
    // samples before a peak.
    std::vector<float> ahead(n);
    std::deque<size_t> window;
    for (size_t j = n + la - 1; j-- > 0;) {
        if (j < n) {
            while (!window.empty() && need[window.back()] >= need[j])
                window.pop_back();
            window.push_back(j);
        }
        while (!window.empty() && window.front() >= j + la)
            window.pop_front();
        if (j < n)
            ahead[j] = need[window.front()];
    }
    // Recovery with the release time constant; never above what is needed.
    const double rc = 1.0 - std::exp(-1.0 / (release * SG_RATE));
    double g = 1.0;
    for (size_t i = 0; i < n; i++) {
        g = g + (1.0 - g) * rc;
        if (ahead[i] < g)
            g = ahead[i];
        ahead[i] = (float)g;
    }
    // Average over the last lookahead samples: every gain in that window is
    // at most what sample i needs, so the mean is too, and the gain moves
    // smoothly.
    double sum = 0.0;
    for (size_t i = 0; i < n; i++) {
        sum += ahead[i];
        double count = (double)la;
        if (i >= la)
            sum -= ahead[i - la];
        else
            count = (double)(i + 1);
        // Before a full window the missing entries count as the first gain.
        double mean = i >= la ? sum / count : (sum + (double)(la - count) * ahead[0]) / (double)la;
        float gain = (float)mean;
        l[i] *= gain;
        r[i] *= gain;
    }
}
