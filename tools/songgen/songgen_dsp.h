#pragma once
// The synthesizer's building blocks: band-limited oscillators, noise,
// envelopes, the resonant filter, the drum voices, the send effects and the
// master limiter. Everything works on 44100 Hz float samples and is
// deterministic: no clocks, no global random state, no fused arithmetic.

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- constants

#define SG_RATE 44100

enum {
    SG_WAVE_SAW = 0,
    SG_WAVE_SQUARE = 1,
    SG_WAVE_TRIANGLE = 2,
    SG_WAVE_SINE = 3,
    SG_WAVE_NOISE = 4,
};

enum {
    SG_FILTER_LOWPASS = 0,
    SG_FILTER_BANDPASS = 1,
    SG_FILTER_HIGHPASS = 2,
};

// ---------------------------------------------------------------- types

// Phase accumulator in cycles (0..1).
struct sg_osc {
    double phase;
    double inc;  // cycles per sample: frequency / SG_RATE
};

// xorshift32 noise; one per voice, seeded from the note, so a note sounds
// the same whatever else plays.
struct sg_noise {
    uint32_t state;
};

// Attack and release in seconds; the decay falls to the sustain level in
// about `decay` seconds.
struct sg_adsr {
    float attack, decay, sustain, release;
};

// Topology-preserving state-variable filter (two poles, 12 dB per octave).
struct sg_svf {
    double ic1, ic2;       // integrator states
    double a1, a2, a3, k;  // coefficients from sg_svf_set
};

// Drum voice settings; each kind reads the fields it names.
struct sg_drum {
    float freq;       // kick: start pitch; snare: body pitch; tick: pitch; hat: centre of the
                      // upper band; clap, shaker: filter centre
    float freq_end;   // kick: end pitch
    float sweep;      // kick: pitch fall time constant, seconds
    float decay;      // main amplitude decay, seconds (hat: of the upper band)
    float noise;      // snare: noise level against the body; kick: click level; hat: noise
                      // against the metal
    float drive;      // kick: soft saturation amount (1 = none)
    float metal;      // hat: pitch of the lowest of the six square oscillators, Hz
    float body;       // hat: centre of the lower band, Hz (0: no lower band)
    float bodydecay;  // hat: decay of the lower band, seconds
    float jitter;     // hat, tick: how far each hit detunes each partial, as a fraction
    float glide;      // hat: how far the partials fall over a hit, as a fraction
    float ring;       // hat: share of the ring-modulated pairs in the metal, 0..1
    float resonance;  // hat, shaker: resonance of the (upper) band, 0..1
    float attack;     // shaker: rise time of the shake, seconds
    float grains;     // shaker: beads striking the shell per second
};

// Freeverb-style stereo reverb: eight damped combs and four allpasses per side.
#define SG_REVERB_COMBS     8
#define SG_REVERB_ALLPASSES 4
struct sg_reverb {
    float* comb[2][SG_REVERB_COMBS];
    int comblen[2][SG_REVERB_COMBS];
    int combpos[2][SG_REVERB_COMBS];
    float combstore[2][SG_REVERB_COMBS];
    float* allpass[2][SG_REVERB_ALLPASSES];
    int allpasslen[2][SG_REVERB_ALLPASSES];
    int allpasspos[2][SG_REVERB_ALLPASSES];
    float feedback;  // comb feedback: the room size
    float damp;      // 0 bright .. 1 dark
};

// ---------------------------------------------------------------- pitch and oscillators

// Equal temperament, A4 (note 69) = 440 Hz.
double sg_note_hz(double note);

void sg_osc_set(sg_osc* o, double hz);
// One sample of the wave at the current phase, then the phase advances.
// Saw and square are polyBLEP-corrected, so their steps do not alias.
float sg_osc_next(sg_osc* o, int wave, float pulsewidth, sg_noise* noise);
// The same waves without band limiting (reference for tests).
float sg_osc_next_naive(sg_osc* o, int wave, float pulsewidth);

void sg_noise_seed(sg_noise* n, uint32_t seed);
// Uniform in -1..1.
float sg_noise_next(sg_noise* n);

// ---------------------------------------------------------------- envelope

// Level at t seconds after note-on for a gate of gate seconds: linear attack,
// exponential decay to sustain, release to exactly 0 at gate + release.
float sg_adsr_level(const sg_adsr* e, double t, double gate);
// Seconds after note-on at which the level is 0 for good.
double sg_adsr_length(const sg_adsr* e, double gate);

// ---------------------------------------------------------------- filter

void sg_svf_reset(sg_svf* f);
// cutoff in Hz (clamped to 20 .. 0.45 x rate), resonance 0..1 (0.98 at most).
void sg_svf_set(sg_svf* f, double cutoff, double resonance);
float sg_svf_process(sg_svf* f, float x, int type);

// ---------------------------------------------------------------- drums

// Each renders length samples of one hit (mono) into out, adding.
void sg_kick(const sg_drum* d, float* out, int length, float velocity, uint32_t seed);
void sg_snare(const sg_drum* d, float* out, int length, float velocity, uint32_t seed);
// Metal: six detuned square oscillators (and their ring-modulated pairs)
// and noise, through an upper and a lower band, each with its own decay.
// Every hit detunes the oscillators anew and they may fall in pitch over the
// hit, so repeated hits never pile up on one frequency.
void sg_hat(const sg_drum* d, float* out, int length, float velocity, uint32_t seed);
void sg_clap(const sg_drum* d, float* out, int length, float velocity, uint32_t seed);
void sg_tick(const sg_drum* d, float* out, int length, float velocity, uint32_t seed);
// Beads in a shell: band-passed noise in grains, swelling in over attack.
void sg_shaker(const sg_drum* d, float* out, int length, float velocity, uint32_t seed);

// ---------------------------------------------------------------- effects

// feedback is the room size (0.7 .. 0.98), damp 0..1.
void sg_reverb_init(sg_reverb* r, float feedback, float damp);
void sg_reverb_free(sg_reverb* r);
// Reads the mono send in[0..n) and adds the wet stereo signal to outl, outr.
void sg_reverb_process(sg_reverb* r, const float* in, float* outl, float* outr, size_t n);

// Ping-pong echo of the mono send: the first repeat on the left, then
// alternating, each repeat scaled by feedback and darkened. Adds to outl, outr.
void sg_delay_process(const float* in, float* outl, float* outr, size_t n, int delay, float feedback);

// Look-ahead peak limiter on a stereo pair, in place: the gain reaches its
// value before the peak arrives (lookahead samples), so no sample and no
// half-way point between samples exceeds ceiling; it recovers with the
// release time constant (seconds).
void sg_limit(float* l, float* r, size_t n, float ceiling, int lookahead, float release);
// The largest of |x[i]| and the windowed-sinc estimates of |x| a quarter, a
// half and three quarters of the way to i + 1: the peak that the limiter
// holds under its ceiling, so that the peaks between samples (what a
// true-peak meter sees) stay under it as well.
float sg_peak_at(const float* x, size_t n, size_t i);
