// The song's report: spectrum, loudness and peaks. See songgen_report.h.

#include "tools/songgen/songgen_report.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/songgen/songgen_dsp.h"
#include "tools/songgen/songgen_tones.h"

// ---------------------------------------------------------------- constants

static const double kPi = 3.14159265358979323846;
// 8192 points at 44100 Hz put the bins 5.4 Hz apart, fine enough to give the lowest octave several
// bins.
static const int kFftBits = 13;
static const size_t kFftSize = (size_t)1 << kFftBits;
// Hann windows that overlap by half add up to a constant, so sounds count alike wherever they fall
// between two windows.
static const size_t kFftHop = kFftSize / 2;
// The loudness scale: a full-scale 1 kHz sine on one side reads -3.01 LUFS.
static const double kLoudnessOffset = -0.691;
// Gates of the integrated loudness: the first is a fixed level in LUFS, the second is relative to
// the mean of the windows that pass the first.
static const double kAbsoluteGate = -70.0;
static const double kRelativeGate = -10.0;

// Indexed by octave number, so the order must match octave_centre.
const char* const sg_octave_names[SG_OCTAVES] = {"63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};

// ---------------------------------------------------------------- internal functions

static double octave_centre(int o)
{
    // The centres are exact powers of two around 1 kHz, so the octave labelled 63 is centred on
    // 62.5 Hz.
    return 1000.0 * std::pow(2.0, o - SG_OCTAVE_1K);
}

static double db(double power)
{
    // Zero power has no logarithm; it gets the same marker value that stands for silence in the
    // loudness functions.
    return power > 0.0 ? 10.0 * std::log10(power) : SG_SILENT_LUFS;
}

static void format(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void format(std::string* out, const char* fmt, ...)
{
    // One call adds at most 511 characters and cuts off the rest, so longer text has to be split
    // over several calls.
    char line[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    *out += line;
}

static void lufs_text(char* buf, size_t size, double lufs)
{
    // The silence marker prints as -inf in the same seven columns, which keeps the table aligned.
    if (lufs <= SG_SILENT_LUFS)
        snprintf(buf, size, "%7s", "-inf");
    else
        snprintf(buf, size, "%7.1f", lufs);
}

// ---------------------------------------------------------------- K-weighting

void sg_kweight_init(sg_kweight* k, double rate)
{
    // Clears the filter memory as well, so a new measurement must start with this call.
    memset(k, 0, sizeof *k);
    // The head's shelf: about +4 dB above 1.7 kHz.
    {
        const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
        // The tangent corrects for the frequency warping of the bilinear transform, so the corner
        // stays in place at any sample rate.
        const double kk = std::tan(kPi * f0 / rate);
        const double vh = std::pow(10.0, gain / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + kk / q + kk * kk;
        // With these coefficients the gain is 1 at 0 Hz and vh, about 1.585, at half the sample
        // rate.
        k->b[0][0] = (vh + vb * kk / q + kk * kk) / a0;
        k->b[0][1] = 2.0 * (kk * kk - vh) / a0;
        k->b[0][2] = (vh - vb * kk / q + kk * kk) / a0;
        k->a[0][0] = 1.0;
        k->a[0][1] = 2.0 * (kk * kk - 1.0) / a0;
        k->a[0][2] = (1.0 - kk / q + kk * kk) / a0;
    }
    // The high-pass that leaves out what the ear barely hears as loud.
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double kk = std::tan(kPi * f0 / rate);
        const double a0 = 1.0 + kk / q + kk * kk;
        // The double zero at 0 Hz removes any constant offset. The numerator is not divided by a0,
        // so the passband gain is a0 itself, about 1.005 at 44100 Hz.
        k->b[1][0] = 1.0;
        k->b[1][1] = -2.0;
        k->b[1][2] = 1.0;
        k->a[1][0] = 1.0;
        k->a[1][1] = 2.0 * (kk * kk - 1.0) / a0;
        k->a[1][2] = (1.0 - kk / q + kk * kk) / a0;
    }
}

// Runs the sample through the shelf and then the high-pass. The memory in k carries over between
// calls, so each channel needs its own sg_kweight and its samples in order.
double sg_kweight_process(sg_kweight* k, double x)
{
    for (int s = 0; s < 2; s++) {
        const double y = k->b[s][0] * x + k->z[s][0];
        // z[s][0] takes the old z[s][1], so these two updates cannot be swapped.
        k->z[s][0] = k->b[s][1] * x - k->a[s][1] * y + k->z[s][1];
        k->z[s][1] = k->b[s][2] * x - k->a[s][2] * y;
        x = y;
    }
    return x;
}

// ---------------------------------------------------------------- loudness

void sg_loudness_blocks(const int16_t* stereo, size_t frames, double scale, std::vector<double>* blocks)
{
    // The filters run on across block borders. Restarting them per block would add a transient to
    // every block.
    sg_kweight side[2];
    sg_kweight_init(&side[0], SG_RATE);
    sg_kweight_init(&side[1], SG_RATE);
    // Frames after the last whole block are left out.
    const size_t n = frames / SG_LOUDNESS_BLOCK;
    blocks->assign(n, 0.0);
    const double unit = scale / 32768.0;
    for (size_t b = 0; b < n; b++) {
        double sum = 0.0;
        for (size_t i = b * SG_LOUDNESS_BLOCK; i < (b + 1) * SG_LOUDNESS_BLOCK; i++) {
            for (int c = 0; c < 2; c++) {
                const double y = sg_kweight_process(&side[c], stereo[2 * i + (size_t)c] * unit);
                // The two sides are added, not averaged. A full-scale sine on one side has a mean
                // square of 0.5, or -3.01 dB, and the same sine on both sides reads 3 dB more.
                sum += y * y;
            }
        }
        (*blocks)[b] = sum / SG_LOUDNESS_BLOCK;
    }
}

double sg_lufs(double meansquare)
{
    return meansquare > 0.0 ? kLoudnessOffset + 10.0 * std::log10(meansquare) : SG_SILENT_LUFS;
}

double sg_integrated_lufs(const std::vector<double>& blocks)
{
    std::vector<double> windows;
    // The windows move on by one block at a time and overlap. With fewer blocks than one window
    // there are none, and the result is the silence marker.
    for (size_t e = SG_MOMENTARY_BLOCKS; e <= blocks.size(); e++) {
        double sum = 0.0;
        for (size_t b = e - SG_MOMENTARY_BLOCKS; b < e; b++)
            sum += blocks[b];
        windows.push_back(sum / SG_MOMENTARY_BLOCKS);
    }
    double sum = 0.0;
    size_t count = 0;
    for (double w : windows) {
        if (sg_lufs(w) > kAbsoluteGate) {
            // Averages are taken over mean squares; averaging the decibel values would give too
            // little weight to the loud windows.
            sum += w;
            count++;
        }
    }
    if (count == 0)
        return SG_SILENT_LUFS;
    // If the windows above the fixed gate average -14 LUFS, those at or below -24 are dropped in
    // the second pass, so quiet passages do not pull the result down.
    const double gate = sg_lufs(sum / (double)count) + kRelativeGate;
    double kept = 0.0;
    count = 0;
    for (double w : windows) {
        const double l = sg_lufs(w);
        if (l > kAbsoluteGate && l > gate) {
            kept += w;
            count++;
        }
    }
    return count ? sg_lufs(kept / (double)count) : SG_SILENT_LUFS;
}

// end is exclusive and must lie between SG_SHORTTERM_BLOCKS and blocks.size(), because the
// unsigned subtraction would wrap below that.
double sg_shortterm_lufs(const std::vector<double>& blocks, size_t end)
{
    double sum = 0.0;
    for (size_t b = end - SG_SHORTTERM_BLOCKS; b < end; b++)
        sum += blocks[b];
    return sg_lufs(sum / SG_SHORTTERM_BLOCKS);
}

double sg_median_shortterm_lufs(const std::vector<double>& blocks, size_t from, size_t to)
{
    // Window ends, in blocks: a window ending at e covers [e - 30, e).
    const size_t first = (from + SG_LOUDNESS_BLOCK - 1) / SG_LOUDNESS_BLOCK;
    // The start is rounded up and the end down, so only blocks that lie wholly in the range count.
    const size_t last = std::min(to / SG_LOUDNESS_BLOCK, blocks.size());
    std::vector<double> values;
    // Prefers windows that lie entirely inside the range, so that the music before it has no
    // influence.
    for (size_t e = first + SG_SHORTTERM_BLOCKS; e <= last; e++)
        values.push_back(sg_shortterm_lufs(blocks, e));
    // A range shorter than a window falls back to windows that end inside it and reach back before
    // it. Blocks 50 to 60 give the ten windows ending at 51 to 60; the lower bound keeps a window
    // from starting before the song.
    if (values.empty()) {
        for (size_t e = std::max(first + 1, (size_t)SG_SHORTTERM_BLOCKS); e <= last; e++)
            values.push_back(sg_shortterm_lufs(blocks, e));
    }
    if (values.empty())
        return SG_SILENT_LUFS;
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

// ---------------------------------------------------------------- peaks

double sg_true_peak_db(const int16_t* stereo, size_t frames, double scale)
{
    // sg_peak_at reads neighbouring samples of one channel, so the stereo data is first separated.
    // One buffer serves both sides in turn.
    std::vector<float> side(frames);
    float peak = 0.0f;
    for (int c = 0; c < 2; c++) {
        for (size_t i = 0; i < frames; i++)
            side[i] = (float)(stereo[2 * i + (size_t)c] * scale / 32768.0);
        for (size_t i = 0; i < frames; i++)
            peak = std::fmax(peak, sg_peak_at(side.data(), frames, i));
    }
    return peak > 0.0f ? 20.0 * std::log10((double)peak) : SG_SILENT_LUFS;
}

size_t sg_clipped_samples(const int16_t* stereo, size_t frames)
{
    size_t n = 0;
    // The renderer clamps at 32767 either way, so samples at those values count as clipped. The
    // two sides count separately.
    for (size_t i = 0; i < 2 * frames; i++)
        n += stereo[i] >= 32767 || stereo[i] <= -32767;
    return n;
}

// ---------------------------------------------------------------- spectrum

void sg_spectrum_add(const int16_t* stereo, size_t from, size_t to, sg_spectrum* s)
{
    static std::vector<double> cosines, sines, hann;
    // The tables are built on the first call and kept. hann serves as the flag.
    if (hann.empty()) {
        cosines.resize(kFftSize / 2);
        sines.resize(kFftSize / 2);
        hann.resize(kFftSize);
        for (size_t k = 0; k < kFftSize / 2; k++) {
            cosines[k] = std::cos(2.0 * kPi * (double)k / (double)kFftSize);
            // The minus sign gives the forward transform, which uses exp(-i x).
            sines[k] = -std::sin(2.0 * kPi * (double)k / (double)kFftSize);
        }
        for (size_t i = 0; i < kFftSize; i++)
            hann[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * (double)i / (double)kFftSize);
    }
    const double binhz = (double)SG_RATE / (double)kFftSize;
    int band[kFftSize / 2 + 1];
    for (size_t k = 0; k <= kFftSize / 2; k++) {
        // -1 marks a bin outside the octaves, such as those below 44.2 Hz.
        band[k] = -1;
        const double hz = (double)k * binhz;
        for (int o = 0; o < SG_OCTAVES; o++) {
            const double c = octave_centre(o);
            // Each octave includes its lower edge and excludes its upper one, so no bin falls into
            // two. The 1 kHz octave runs from 707 to 1414 Hz.
            if (hz >= c / std::sqrt(2.0) && hz < c * std::sqrt(2.0))
                band[k] = o;
        }
    }
    std::vector<double> re(kFftSize), im(kFftSize);
    double weighted = 0.0;
    // Only whole windows are used: a range shorter than one adds nothing, and a remainder at the
    // end is skipped.
    for (size_t start = from; start + kFftSize <= to; start += kFftHop) {
        for (size_t i = 0; i < kFftSize; i++) {
            // The left side goes in as the real part and the right as the imaginary part, so one
            // transform serves both.
            re[i] = hann[i] * stereo[2 * (start + i)] / 32768.0;
            im[i] = hann[i] * stereo[2 * (start + i) + 1] / 32768.0;
        }
        sg_fft(&re, &im, cosines, sines);
        for (size_t k = 1; k <= kFftSize / 2; k++) {
            // The spectrum of a real signal is mirrored, which lets bin k and its mirror m (1 and
            // 8191) be combined to separate the sides again: lr, li are the left, rr, ri the
            // right.
            const size_t m = (kFftSize - k) % kFftSize;
            const double lr = 0.5 * (re[k] + re[m]), li = 0.5 * (im[k] - im[m]);
            const double rr = 0.5 * (im[k] + im[m]), ri = 0.5 * (re[m] - re[k]);
            // Powers are added per side, so material in opposite phase on the two sides does not
            // cancel. Bin 0, the constant offset, is left out by the loop.
            const double p = lr * lr + li * li + rr * rr + ri * ri;
            if (band[k] >= 0)
                s->octave[band[k]] += p;
            // The centroid weighs each bin by its magnitude.
            weighted += std::sqrt(p) * (double)k * binhz;
            s->centroidweight += std::sqrt(p);
        }
        s->windows++;
    }
    // All the sums add to what s already holds, so it must be zeroed before its first use and may
    // then collect several ranges.
    s->centroidsum += weighted;
}

double sg_spectrum_relative(const sg_spectrum* s, int o)
{
    if (s->octave[SG_OCTAVE_1K] <= 0.0 || s->octave[o] <= 0.0)
        return SG_SILENT_LUFS;
    // Both octaves cover the same number of windows, so the ratio needs no normalising.
    return db(s->octave[o] / s->octave[SG_OCTAVE_1K]);
}

double sg_spectrum_level(const sg_spectrum* s, int o)
{
    if (s->windows == 0 || s->octave[o] <= 0.0)
        return SG_SILENT_LUFS;
    // Parseval: a window's one-sided bin powers add up to half its length
    // times the sum of its squared, windowed samples.
    double w2 = 0.0;
    for (size_t i = 0; i < kFftSize; i++) {
        const double h = 0.5 - 0.5 * std::cos(2.0 * kPi * (double)i / (double)kFftSize);
        // The sum for this window is 3/8 of its length, 3072. It makes up for the energy that the
        // windowing takes away.
        w2 += h * h;
    }
    // A full-scale sine on both sides has a summed mean square of 0.5 + 0.5 = 1, which comes out
    // here as 0 dB.
    return db(2.0 * s->octave[o] / ((double)kFftSize * w2 * (double)s->windows));
}

double sg_spectrum_centroid(const sg_spectrum* s)
{
    return s->centroidweight > 0.0 ? s->centroidsum / s->centroidweight : 0.0;
}

// ---------------------------------------------------------------- the report

static void spectrum_row(std::string* out, const char* label, const sg_spectrum* s, double stfile)
{
    format(out, "%-10s", label);
    for (int o = 0; o < SG_OCTAVES; o++)
        format(out, " %6.1f", sg_spectrum_relative(s, o));
    char a[16], b[16];
    lufs_text(a, sizeof a, stfile);
    // A median without gates simply shifts with the playback gain, so the played value follows by
    // adding decibels. The silence marker is passed on unshifted so that it still prints as -inf.
    lufs_text(b, sizeof b, stfile <= SG_SILENT_LUFS ? stfile : stfile + 20.0 * std::log10(SG_PLAYED_SCALE));
    format(out, " %8.0f %s %s\n", sg_spectrum_centroid(s), a, b);
}

std::string sg_report(const int16_t* stereo, size_t frames, const std::vector<long long>& eventstarts)
{
    std::string out;
    std::vector<double> blocks, played;
    sg_loudness_blocks(stereo, frames, 1.0, &blocks);
    // The integrated loudness needs its own measurement at the played level: its fixed gate does
    // not move with the gain, so different windows may pass.
    sg_loudness_blocks(stereo, frames, SG_PLAYED_SCALE, &played);

    format(&out, "song: %zu frames (%.2f s)\n", frames, (double)frames / SG_RATE);
    format(&out,
           "octave levels (dB against the 1 kHz octave), spectral centroid (Hz), median short-term loudness "
           "(LUFS, file and as played)\n");
    format(&out, "%-10s", "");
    for (int o = 0; o < SG_OCTAVES; o++)
        format(&out, " %6s", sg_octave_names[o]);
    format(&out, " %8s %7s %7s\n", "centroid", "st", "played");

    sg_spectrum whole = sg_spectrum();
    sg_spectrum_add(stereo, 0, frames, &whole);
    spectrum_row(&out, "song", &whole, sg_median_shortterm_lufs(blocks, 0, frames));
    // Each event reaches to the start of the next one, so the starts must be in ascending order
    // and the last one only closes the row before it.
    for (size_t e = 0; e + 1 < eventstarts.size(); e++) {
        // Starts past the end of the song are cut to its length; an event beyond it gets an empty
        // range.
        const size_t from = (size_t)std::min<long long>(eventstarts[e], (long long)frames);
        const size_t to = (size_t)std::min<long long>(eventstarts[e + 1], (long long)frames);
        sg_spectrum s = sg_spectrum();
        sg_spectrum_add(stereo, from, to, &s);
        char label[32];
        snprintf(label, sizeof label, "event %zu", e);
        spectrum_row(&out, label, &s, sg_median_shortterm_lufs(blocks, from, to));
    }

    format(&out, "the song's 1 kHz octave: %.1f dB (a full-scale sine on both sides: 0 dB)\n",
           sg_spectrum_level(&whole, SG_OCTAVE_1K));
    // The goals of a natural tilt, on the whole song.
    double worst = 0.0;
    int worstoctave = 0;
    for (int o = 0; o <= SG_OCTAVE_1K + 2; o++) {
        const double here = sg_spectrum_relative(&whole, o);
        // The lowest octave has only an upper neighbour. Elsewhere the step is taken from the
        // average: levels of -2, 0 and -6 dB give 0 - (-4) = +4 dB.
        const double around = o == 0 ? sg_spectrum_relative(&whole, 1)
                                     : 0.5 * (sg_spectrum_relative(&whole, o - 1) +
                                              sg_spectrum_relative(&whole, o + 1));
        // Compares sizes but keeps the sign, so the report shows whether the octave sticks out or
        // falls short. On a tie the lower octave stays.
        if (std::fabs(here - around) > std::fabs(worst)) {
            worst = here - around;
            worstoctave = o;
        }
    }
    format(&out, "tilt: 8k %.1f dB, 16k %.1f dB against 1k; largest step from the neighbours' average "
                 "(63 Hz to 4 kHz) %+.1f dB at %s\n",
           sg_spectrum_relative(&whole, SG_OCTAVE_1K + 3), sg_spectrum_relative(&whole, SG_OCTAVE_1K + 4), worst,
           sg_octave_names[worstoctave]);

    char a[16], b[16];
    lufs_text(a, sizeof a, sg_integrated_lufs(blocks));
    lufs_text(b, sizeof b, sg_integrated_lufs(played));
    format(&out, "integrated loudness: file %s LUFS, as played %s LUFS\n", a, b);
    format(&out, "true peak: file %.2f dBTP, as played %.2f dBTP; clipped samples %zu\n",
           sg_true_peak_db(stereo, frames, 1.0), sg_true_peak_db(stereo, frames, SG_PLAYED_SCALE),
           sg_clipped_samples(stereo, frames));
    return out;
}

int sg_report_events(const char* path, long long unitframes, std::vector<long long>* starts, std::string* error)
{
    FILE* f = fopen(path, "r");
    if (!f) {
        *error = std::string(path) + ": cannot read the file";
        return 0;
    }
    // The old contents go only once the file is open, so a failed open leaves the caller's list as
    // it was.
    starts->clear();
    char line[256];
    while (fgets(line, sizeof line, f)) {
        int index = 0;
        long long start = 0;
        // Lines of another form are skipped. The number after the word must be there but is not
        // used; the start is counted in units, so 16 with unitframes 5000 is frame 80000.
        if (sscanf(line, " event %d %lld", &index, &start) == 2)
            starts->push_back(start * unitframes);
    }
    fclose(f);
    // sg_report takes neighbouring starts as ranges, so the order of the lines in the file must
    // not matter.
    std::sort(starts->begin(), starts->end());
    if (starts->empty()) {
        *error = std::string(path) + ": no event lines";
        return 0;
    }
    return 1;
}
