// The song renderer: arrangement to note events, voices into the mix buses,
// send effects, master bus and limiter. See songgen_render.h.

#include "tools/songgen/songgen_render.h"

#include "sound/wavfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- constants

static const double kPi = 3.14159265358979323846;
// Voice parameters that need a transcendental function (filter cutoff,
// vibrato, automation, ducking) are updated once per block of this many
// frames: 0.7 ms, far below what the ear follows.
static const int kBlock = 32;
// The limiter looks 1.5 ms ahead and recovers in 80 ms: fast enough not to
// pump audibly, slow enough not to distort the bass.
static const int kLimiterLookahead = 66;
static const float kLimiterRelease = 0.08f;
// Side-chain shape: the duck reaches full depth in 4 ms.
static const double kDuckAttack = 0.004;
// The master bus is high-passed here: no DC or sub-audible rumble reaches
// the limiter.
static const double kMasterHighpass = 18.0;

// ---------------------------------------------------------------- types

struct mixbuses {
    std::vector<float> left, right;  // dry
    std::vector<float> reverb;       // mono sends
    std::vector<float> delay;
    std::vector<float> duck;  // side-chain level per block, 0..1
    // The four audio buffers hold this many samples each and are indexed by absolute song frame.
    // The duck vector is shorter, with one entry per kBlock frames.
    long long frames;
};

// ---------------------------------------------------------------- internal functions

static uint32_t hash32(uint32_t a, uint32_t b)
{
    // Unsigned arithmetic wraps, so the result is well defined and the same on every run. The
    // voices and drums take their seeds from here, and changing a constant changes the noise and
    // the unison phases of the whole song.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Equal-power pan: -1 left, 0 centre (both sides at 1), 1 right.
static void pan_gains(float pan, float* gl, float* gr)
{
    // The clamp matters because render_voice adds the unison spread to the pan: 0.8 + 0.5 gives
    // 1.3. Past the end of the range one cosine or sine turns negative and that side would play
    // inverted.
    if (pan < -1.0f)
        pan = -1.0f;
    if (pan > 1.0f)
        pan = 1.0f;
    // The range -1..1 maps to a quarter turn. In the centre both gains are cos(45 degrees) x sqrt
    // 2 = 1; hard to one side they are 1.414 and 0. The sum of their squares stays 2.
    double a = (pan + 1.0) * kPi / 4.0;
    *gl = (float)(std::cos(a) * std::sqrt(2.0));
    *gr = (float)(std::sin(a) * std::sqrt(2.0));
}

// Finds what a play sounds at a bar counted from the start of its section. It writes *transpose
// only when a pattern covers the bar, so the caller must set it to 0 first. The returned pointer
// belongs to the song or to the static silence.
static const sg_step* step_at(const sg_song* song, const sg_play* play, int bar, int step, int* transpose)
{
    static const sg_step kSilence = sg_step();
    // The refs repeat from the start to fill the section.
    int total = 0;
    // A negative pattern stands for one bar of rest. The refs must add up to at least one bar,
    // because total is the divisor of the next step.
    for (const sg_patternref& r : play->refs)
        total += r.pattern < 0 ? 1 : song->patterns[(size_t)r.pattern].bars;
    // With refs of 2 bars, a rest and 1 bar, total is 4. Bar 6 becomes 2, the first ref takes off
    // 2, and the remaining 0 falls on the rest.
    int b = bar % total;
    for (const sg_patternref& r : play->refs) {
        int bars = r.pattern < 0 ? 1 : song->patterns[(size_t)r.pattern].bars;
        if (b < bars) {
            if (r.pattern < 0)
                return &kSilence;
            *transpose = r.transpose;
            return &song->patterns[(size_t)r.pattern].steps[(size_t)(b * song->stepsperbar + step)];
        }
        b -= bars;
    }
    return &kSilence;
}

// Turns the hits of the side-chain instruments into one level curve for the song. It has to run
// before any voice is rendered, since duck_gain reads the curve for every frame.
static void build_duck(const sg_song* song, const std::vector<sg_event>& events, mixbuses* m)
{
    // The extra block covers a last block that is not full: 100 frames give 3 + 1 blocks.
    size_t blocks = (size_t)(m->frames / kBlock + 1);
    m->duck.assign(blocks, 0.0f);
    // The release is a divisor below, so it is kept at 1 ms or more.
    const double release = song->duckrelease > 0.001f ? song->duckrelease : 0.001;
    for (const sg_event& e : events) {
        if (!song->instruments[(size_t)e.instrument].sidechain)
            continue;
        size_t b0 = (size_t)(e.start / kBlock);
        // After six time constants the level is down to exp(-6), about 0.0025, and the rest of the
        // tail is dropped. A release of 0.2 s gives 1654 blocks.
        size_t span = (size_t)(release * 6.0 * SG_RATE / kBlock) + 1;
        for (size_t b = b0; b < blocks && b < b0 + span; b++) {
            // The level is taken at the middle of the block. A hit can start after the middle of
            // its first block (start 30, middle 16), which makes t negative, and that block is
            // left alone.
            double t = ((double)b * kBlock + kBlock / 2 - (double)e.start) / SG_RATE;
            if (t < 0.0)
                continue;
            double v = t < kDuckAttack ? t / kDuckAttack : std::exp(-(t - kDuckAttack) / release);
            v *= e.velocity;
            // Overlapping hits keep the higher level instead of adding up, so a fast roll ducks no
            // deeper than its strongest hit.
            if (v > m->duck[b])
                m->duck[b] = (float)v;
        }
    }
}

static float duck_gain(const sg_song* song, const sg_instrument* in, const mixbuses* m, long long frame)
{
    if (in->duck <= 0.0f)
        return 1.0f;
    // The level is known at the middle of each block; between those points
    // it is drawn straight, since a gain that stepped every block would
    // click on every kick while the duck falls.
    const double x = ((double)frame - kBlock / 2) / kBlock;
    // Frame 40 gives x = 0.75: a quarter of block 0's level and three quarters of block 1's. Frame
    // 0 gives -0.5, and floor rounds that to block -1 where a plain cast would give 0.
    const long long b = (long long)std::floor(x);
    const double frac = x - (double)b;
    // Blocks before the start and after the end count as level 0, so the interpolation needs no
    // special case at the edges of the song.
    auto at = [m](long long k) { return k >= 0 && (size_t)k < m->duck.size() ? m->duck[(size_t)k] : 0.0f; };
    const double d = at(b) + (at(b + 1) - at(b)) * frac;
    float g = (float)(1.0 - in->duck * song->duckdepth * d);
    // A duck amount times depth above 1 would make the gain negative and invert the signal, so it
    // stops at silence.
    return g < 0.0f ? 0.0f : g;
}

// Renders one note in a single pass: oscillators, sub and noise layers, a filter per side, then
// envelope and ducking, added to the dry buses and the two sends.
static void render_voice(const sg_song* song, const sg_event& e, mixbuses* m)
{
    const sg_instrument* in = &song->instruments[(size_t)e.instrument];
    const double gate = (double)e.gate / SG_RATE;
    // The length includes the release tail. The added frame makes up for the truncation, and a
    // tail that passes the end of the song is cut there.
    long long length = (long long)(sg_adsr_length(&in->amp, gate) * SG_RATE) + 1;
    if (e.start + length > m->frames)
        length = m->frames - e.start;
    if (length <= 0)
        return;

    // The arrays below hold eight entries, so unison must lie in 1..8; it also divides in norm.
    const int n = in->unison;
    sg_osc osc[8];
    float gl[8], gr[8];
    double ratio[8];
    sg_noise noise;
    // The seed depends on start, note and instrument alone, so a note keeps its noise when other
    // events are added or removed.
    sg_noise_seed(&noise, hash32((uint32_t)e.start, (uint32_t)(e.note * 131 + e.instrument)));
    for (int i = 0; i < n; i++) {
        // Spreads the voices evenly over -1..1: three voices sit at -1, 0 and 1. A single voice
        // stays at 0, which also avoids dividing by n - 1 = 0.
        double spreadpos = n > 1 ? 2.0 * i / (n - 1) - 1.0 : 0.0;
        // Detune is the distance in cents between the outermost voices, hence the half: 20 puts
        // them at -10 and +10 cents.
        ratio[i] = std::pow(2.0, spreadpos * in->detune * 0.5 / 1200.0);
        // Free-running phases: unison voices that start in phase cancel
        // and flange at the note's onset.
        osc[i].phase =
            n > 1 ? (double)(hash32((uint32_t)e.start + (uint32_t)i, (uint32_t)e.note) >> 8) / 16777216.0
                  : 0.0;
        pan_gains(in->pan + in->spread * (float)spreadpos, &gl[i], &gr[i]);
    }
    // Detuned voices add in power rather than in amplitude, so dividing by the square root keeps
    // the loudness about level: four voices are each scaled by 0.5.
    const float norm = 1.0f / std::sqrt((float)n);
    sg_osc sub = {0.0, 0.0};
    sg_svf fl, fr;
    sg_svf_reset(&fl);
    sg_svf_reset(&fr);
    const double basehz = sg_note_hz(e.note + 12.0 * in->octave);
    // Makes the cutoff follow the pitch relative to 261.63 Hz. One octave above that, a keytrack
    // of 1 doubles the cutoff, 0.5 raises it by 1.41 and 0 leaves it alone.
    const double keyfactor = std::pow(basehz / 261.63, in->keytrack);
    const long long gateend = e.start + e.gate;

    float ampgain = 0.0f, revsend = 0.0f, delsend = 0.0f;
    // The envelope is exact at block edges and straight between them.
    float env0 = 0.0f, envstep = 0.0f;
    for (long long i = 0; i < length; i++) {
        const long long frame = e.start + i;
        // These blocks count from the start of the note, not from the song's grid as the duck
        // blocks do. Frame 0 is always an edge, so the pitches, coefficients and gains are set
        // before the first sample uses them.
        if (i % kBlock == 0) {
            double t = (double)i / SG_RATE;
            env0 = sg_adsr_level(&in->amp, t, gate);
            envstep = (sg_adsr_level(&in->amp, (double)(i + kBlock) / SG_RATE, gate) - env0) / kBlock;
            // Automation follows the song until the note is released: a tail
            // keeps the values its note ended with.
            long long af = frame < gateend ? frame : gateend - 1;
            // A gate of 0 would put the last held frame before the note itself.
            if (af < e.start)
                af = e.start;
            double vib = 0.0;
            if (in->vibrato > 0.0f) {
                // Vibrato depth is in cents and fades in over the first quarter second, so the
                // note starts on pitch.
                double fadein = t < 0.25 ? t / 0.25 : 1.0;
                vib = in->vibrato * fadein * std::sin(2.0 * kPi * in->vibratorate * t) / 1200.0;
            }
            double hz = basehz * std::pow(2.0, vib);
            for (int k = 0; k < n; k++)
                sg_osc_set(&osc[k], hz * ratio[k]);
            sg_osc_set(&sub, hz * 0.5);
            double fenv = sg_adsr_level(&in->fenvshape, t, gate);
            // The filter envelope works in octaves: an fenv of 2 at envelope level 0.5 doubles the
            // cutoff. Automation and key tracking multiply on top.
            double cutoff = in->cutoff * sg_automation_at(song, e.instrument, SG_PARAM_CUTOFF, af) *
                            keyfactor * std::pow(2.0, in->fenv * fenv);
            // Both sides get the same coefficients but keep their own integrator states, as unison
            // panning makes their inputs differ.
            sg_svf_set(&fl, cutoff, in->resonance);
            sg_svf_set(&fr, cutoff, in->resonance);
            float g = in->gain * e.velocity * sg_automation_at(song, e.instrument, SG_PARAM_GAIN, af);
            ampgain = g;
            revsend = in->reverb * sg_automation_at(song, e.instrument, SG_PARAM_REVERB, af);
            delsend = in->delay * sg_automation_at(song, e.instrument, SG_PARAM_DELAY, af);
        }
        float l = 0.0f, r = 0.0f;
        for (int k = 0; k < n; k++) {
            float v = sg_osc_next(&osc[k], in->wave, in->pulsewidth, &noise);
            l += v * gl[k];
            r += v * gr[k];
        }
        l *= norm;
        r *= norm;
        if (in->sub > 0.0f) {
            // The sub joins after norm, so its level does not depend on the number of unison
            // voices, and before the filter, so the cutoff shapes it too.
            float s = in->sub * sg_osc_next(&sub, SG_WAVE_SINE, 0.5f, nullptr);
            l += s;
            r += s;
        }
        if (in->noise > 0.0f && in->wave != SG_WAVE_NOISE) {
            float s = in->noise * sg_noise_next(&noise);
            l += s;
            r += s;
        }
        l = sg_svf_process(&fl, l, in->filter);
        r = sg_svf_process(&fr, r, in->filter);
        // The envelope runs along its line within the block, while the duck gain is looked up by
        // song frame because its curve is shared by all instruments.
        float env = (env0 + envstep * (float)(i % kBlock)) * ampgain * duck_gain(song, in, m, frame);
        l *= env;
        r *= env;
        m->left[(size_t)frame] += l;
        m->right[(size_t)frame] += r;
        // The sends are taken after envelope and ducking, so the reverb and echo inputs duck along
        // with the dry sound.
        float mono = 0.5f * (l + r);
        m->reverb[(size_t)frame] += mono * revsend;
        m->delay[(size_t)frame] += mono * delsend;
    }
}

// Renders one drum hit into the scratch buffer and mixes it from there. The buffer is handed from
// hit to hit to save allocations.
static void render_hit(const sg_song* song, const sg_event& e, std::vector<float>* scratch, mixbuses* m)
{
    const sg_instrument* in = &song->instruments[(size_t)e.instrument];
    // A hit lasts as long as its instrument says; the event's gate of 0 plays no part.
    long long length = (long long)(in->length * SG_RATE);
    if (e.start + length > m->frames)
        length = m->frames - e.start;
    if (length <= 0)
        return;
    // The drum voices add to what they are given, so the last hit has to be cleared out first.
    scratch->assign((size_t)length, 0.0f);
    float* out = scratch->data();
    uint32_t seed = hash32((uint32_t)e.start, (uint32_t)e.instrument);
    switch (in->kind) {
    case SG_KIND_KICK: sg_kick(&in->drum, out, (int)length, e.velocity, seed); break;
    case SG_KIND_SNARE: sg_snare(&in->drum, out, (int)length, e.velocity, seed); break;
    case SG_KIND_HAT: sg_hat(&in->drum, out, (int)length, e.velocity, seed); break;
    case SG_KIND_CLAP: sg_clap(&in->drum, out, (int)length, e.velocity, seed); break;
    case SG_KIND_SHAKER: sg_shaker(&in->drum, out, (int)length, e.velocity, seed); break;
    default: sg_tick(&in->drum, out, (int)length, e.velocity, seed); break;
    }
    float gl, gr;
    pan_gains(in->pan, &gl, &gr);
    // Automation is read once, at the start of the hit, and holds for its whole length, unlike in
    // render_voice, which reads it every block.
    const float gain = in->gain * sg_automation_at(song, e.instrument, SG_PARAM_GAIN, e.start);
    const float revsend = in->reverb * sg_automation_at(song, e.instrument, SG_PARAM_REVERB, e.start);
    const float delsend = in->delay * sg_automation_at(song, e.instrument, SG_PARAM_DELAY, e.start);
    for (long long i = 0; i < length; i++) {
        const long long frame = e.start + i;
        float v = out[i] * gain * duck_gain(song, in, m, frame);
        m->left[(size_t)frame] += v * gl;
        m->right[(size_t)frame] += v * gr;
        // The sends use the sample before panning, so a hit's place in the stereo field does not
        // change its send level.
        m->reverb[(size_t)frame] += v * revsend;
        m->delay[(size_t)frame] += v * delsend;
    }
}

// ---------------------------------------------------------------- public functions

std::vector<sg_event> sg_song_events(const sg_song* song)
{
    std::vector<sg_event> events;
    const long long step = song->stepframes;
    for (const sg_section& sec : song->sections) {
        for (const sg_play& play : sec.plays) {
            const sg_instrument& in = song->instruments[(size_t)play.instrument];
            const bool drum = in.kind != SG_KIND_SYNTH;
            const int steps = sec.bars * song->stepsperbar;
            // Notes still sounding, as indices into events: a hold ("-")
            // lengthens them, anything else ends them.
            std::vector<size_t> open;
            for (int s = 0; s < steps; s++) {
                int transpose = 0;
                const sg_step* st =
                    step_at(song, &play, s / song->stepsperbar, s % song->stepsperbar, &transpose);
                // Positions are counted in whole steps from the start of the song: bar 4 with 16
                // steps per bar and s = 3 is step 67.
                long long at = ((long long)sec.startbar * song->stepsperbar + s) * step;
                // A hold adds one step to each open note. Drums never open a note, so a hold does
                // nothing for them, and since open starts empty in each play, a hold cannot reach
                // back into the previous section.
                if (st->type == 2) {
                    for (size_t k : open)
                        events[k].gate += step;
                    continue;
                }
                open.clear();
                if (st->type != 1)
                    continue;
                if (drum) {
                    int hits = st->ratchet > 0 ? st->ratchet : 1;
                    for (int h = 0; h < hits; h++) {
                        // Multiplying before dividing keeps rounding from piling up: three hits in
                        // a step of 5000 frames land at 0, 1666 and 3333.
                        sg_event e = {play.instrument, at + step * h / hits, 0, 0, st->velocity};
                        events.push_back(e);
                    }
                    continue;
                }
                for (int k = 0; k < st->numnotes; k++) {
                    sg_event e = {play.instrument, at, step, st->notes[k] + transpose, st->velocity};
                    // An index stays valid when push_back moves the vector's storage; a pointer to
                    // the event would not.
                    open.push_back(events.size());
                    events.push_back(e);
                }
            }
        }
    }
    return events;
}

float sg_automation_at(const sg_song* song, int instrument, int param, long long frame)
{
    const long long bar = sg_bar_frames(song);
    float value = 1.0f;
    for (const sg_automation& a : song->automations) {
        if (a.instrument != instrument || a.param != param)
            continue;
        long long f0 = a.bar0 * bar, f1 = a.bar1 * bar, hold = a.holdbar * bar;
        // The ramp applies from f0 up to but not including hold. There is no early exit, so when
        // several entries cover a frame the last in the list wins.
        if (frame < f0 || frame >= hold)
            continue;
        // Testing the end first lets a ramp of zero length jump straight to its target without
        // dividing by zero. A ramp from 0.5 to 1 over bars 4 to 8 gives 0.75 at bar 6.
        if (frame >= f1)
            value = a.to;
        else
            value = (float)(a.from + (a.to - a.from) * (double)(frame - f0) / (double)(f1 - f0));
    }
    return value;
}

void sg_render_song(const sg_song* song, std::vector<int16_t>* samples)
{
    mixbuses m;
    m.frames = sg_song_frames(song);
    const size_t n = (size_t)m.frames;
    m.left.assign(n, 0.0f);
    m.right.assign(n, 0.0f);
    m.reverb.assign(n, 0.0f);
    m.delay.assign(n, 0.0f);

    std::vector<sg_event> events = sg_song_events(song);
    // The duck curve needs the complete event list, because a kick late in the list can duck a
    // note that is rendered before it.
    build_duck(song, events, &m);
    std::vector<float> scratch;
    for (const sg_event& e : events) {
        if (song->instruments[(size_t)e.instrument].kind == SG_KIND_SYNTH)
            render_voice(song, e, &m);
        else
            render_hit(song, e, &scratch, &m);
    }

    // The returns join the dry buses: the reverb first, then the echoes.
    // Both effects are linear, so each return level scales its send.
    for (size_t i = 0; i < n; i++) {
        m.reverb[i] *= song->reverbreturn;
        m.delay[i] *= song->delayreturn;
    }
    sg_reverb rv;
    sg_reverb_init(&rv, song->reverbsize, song->reverbdamp);
    sg_reverb_process(&rv, m.reverb.data(), m.left.data(), m.right.data(), n);
    sg_reverb_free(&rv);
    // The echo time is a whole number of steps, which keeps the repeats in time with the song.
    sg_delay_process(m.delay.data(), m.left.data(), m.right.data(), n, song->delaysteps * song->stepframes,
                     song->delayfeedback);

    // Master: high-pass, gain, limiter.
    const float hp = (float)std::exp(-2.0 * kPi * kMasterHighpass / SG_RATE);
    float pl = 0.0f, pr = 0.0f, sl = 0.0f, sr = 0.0f;
    for (size_t i = 0; i < n; i++) {
        float xl = m.left[i], xr = m.right[i];
        // Only the change of the input enters, so a constant offset dies away. pl and pr must keep
        // the unfiltered input, which is lost once the bus is overwritten below.
        sl = hp * (sl + xl - pl);
        sr = hp * (sr + xr - pr);
        pl = xl;
        pr = xr;
        m.left[i] = sl * song->mastergain;
        m.right[i] = sr * song->mastergain;
    }
    // Converts the ceiling from decibels to amplitude: -1 dB gives 0.891. The limiter has to come
    // after the master gain, or the gain would lift peaks past the ceiling again.
    const float ceiling = (float)std::pow(10.0, song->ceiling / 20.0);
    sg_limit(m.left.data(), m.right.data(), n, ceiling, kLimiterLookahead, kLimiterRelease);

    samples->resize(2 * n);
    for (size_t i = 0; i < n; i++) {
        float v[2] = {m.left[i], m.right[i]};
        for (int c = 0; c < 2; c++) {
            // Whatever a voice did, a sample that is not a number is silence,
            // never an undefined conversion.
            double s = std::isfinite(v[c]) ? std::nearbyint((double)v[c] * 32767.0) : 0.0;
            // Both ends stop at 32767, so -32768 is never written and the scale stays symmetric.
            if (s > 32767.0)
                s = 32767.0;
            if (s < -32767.0)
                s = -32767.0;
            (*samples)[2 * i + (size_t)c] = (int16_t)s;
        }
    }
}

int sg_wav_write(const char* path, const int16_t* samples, uint32_t frames, int channels, int rate)
{
    // Written under a temporary name and renamed: a build that stops half
    // way never leaves a short file that looks finished.
    const std::string temp = std::string(path) + ".part";
    bool ok = wavfile_write(temp.c_str(), samples, frames, channels, rate) != 0;
    if (ok && rename(temp.c_str(), path) != 0)
        ok = false;
    // A failed write or rename leaves no partial file behind.
    if (!ok)
        remove(temp.c_str());
    return ok ? 1 : 0;
}

int sg_wav_read(const char* path, std::vector<int16_t>* samples, std::string* error)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = std::string(path) + ": cannot read the file";
        return 0;
    }
    unsigned char h[44], want[44];
    bool ok = fread(h, 1, sizeof h, f) == sizeof h;
    // Every field but the sizes must be the ones this tool writes.
    uint32_t data =
        ok ? (uint32_t)h[40] | (uint32_t)h[41] << 8 | (uint32_t)h[42] << 16 | (uint32_t)h[43] << 24 : 0;
    // Builds the header expected for this size and compares it byte by byte. The size is rounded
    // down to whole stereo frames of 4 bytes, so 10 bytes build a header for 8.
    wavfile_header(want, 2, 16, SG_RATE, data / 4u * 4u);
    if (!ok || memcmp(h, want, sizeof h) != 0) {
        fclose(f);
        *error = std::string(path) + ": not a 16-bit stereo 44100 Hz WAV with the canonical header";
        return 0;
    }
    std::vector<unsigned char> bytes(data);
    // Bytes that follow the declared data are not read, and a size of 0 passes and gives an empty
    // result.
    ok = fread(bytes.data(), 1, data, f) == data;
    fclose(f);
    if (!ok) {
        *error = std::string(path) + ": the file is shorter than its header says";
        return 0;
    }
    samples->resize(data / 2);
    // Joining the bytes by hand works on a host of either byte order. Going through uint16_t
    // brings the sign back: FF FF is 65535 and becomes -1.
    for (size_t i = 0; i < samples->size(); i++)
        (*samples)[i] = (int16_t)(uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return 1;
}
