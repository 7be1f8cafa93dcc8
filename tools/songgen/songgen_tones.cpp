// Steady tones in a rendered song. See songgen_tones.h.

#include "tools/songgen/songgen_tones.h"

#include <algorithm>
#include <cmath>

#include "tools/songgen/songgen_dsp.h"

// ---------------------------------------------------------------- constants

static const double kPi = 3.14159265358979323846;
// The window (176400 frames) is zero-padded to the next power of two: bins
// 0.17 Hz apart, so a tone held for the whole window lands in one or two.
static const int kFftBits = 18;
static const size_t kFftSize = (size_t)1 << kFftBits;
// The median is taken around centres this far apart and used for every bin
// nearest each centre: a 25 Hz shift of a 1000 Hz neighbourhood changes the
// median by nothing that matters, and it is 6000 times less work.
static const double kCentreStep = 50.0;
// Power below this (about -150 dBFS) counts as silence: a silent window
// has no tones rather than an undefined excess.
static const double kSilence = 1e-15;

// ---------------------------------------------------------------- internal functions

void sg_fft(std::vector<double>* re, std::vector<double>* im, const std::vector<double>& cosines,
                const std::vector<double>& sines)
{
    const size_t n = re->size();
    double* xr = re->data();
    double* xi = im->data();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(xr[i], xr[j]);
            std::swap(xi[i], xi[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len >> 1, stride = n / len;
        for (size_t at = 0; at < n; at += len) {
            for (size_t k = 0; k < half; k++) {
                const double c = cosines[k * stride], s = sines[k * stride];
                const size_t a = at + k, b = a + half;
                const double tr = xr[b] * c - xi[b] * s;
                const double ti = xr[b] * s + xi[b] * c;
                xr[b] = xr[a] - tr;
                xi[b] = xi[a] - ti;
                xr[a] += tr;
                xi[a] += ti;
            }
        }
    }
}

static void keep_peak(sg_tonewindow* w, const sg_tonepeak& p)
{
    // Peaks closer than the spacing are one tone: the larger stands for it.
    for (int i = 0; i < w->numpeaks; i++)
        if (std::fabs(w->peaks[i].hz - p.hz) < SG_TONE_PEAK_SPACING && w->peaks[i].excess >= p.excess)
            return;
    int kept = 0;
    for (int i = 0; i < w->numpeaks; i++)
        if (std::fabs(w->peaks[i].hz - p.hz) >= SG_TONE_PEAK_SPACING)
            w->peaks[kept++] = w->peaks[i];
    w->numpeaks = kept;
    int at = w->numpeaks;
    while (at > 0 && w->peaks[at - 1].excess < p.excess)
        at--;
    if (at >= SG_TONE_PEAKS)
        return;
    int last = w->numpeaks < SG_TONE_PEAKS ? w->numpeaks : SG_TONE_PEAKS - 1;
    for (int j = last; j > at; j--)
        w->peaks[j] = w->peaks[j - 1];
    w->peaks[at] = p;
    if (w->numpeaks < SG_TONE_PEAKS)
        w->numpeaks++;
}

// ---------------------------------------------------------------- public functions

void sg_tones_scan(const int16_t* stereo, size_t frames, sg_tonescan* scan)
{
    scan->windows.clear();
    scan->failing = 0;
    scan->worst = 0.0;
    scan->worsthz = 0.0;
    const size_t window = (size_t)(SG_TONE_WINDOW * SG_RATE);
    const size_t hop = (size_t)(SG_TONE_HOP * SG_RATE);
    if (frames < window)
        return;

    std::vector<double> cosines(kFftSize / 2), sines(kFftSize / 2), hann(window);
    for (size_t k = 0; k < kFftSize / 2; k++) {
        cosines[k] = std::cos(2.0 * kPi * (double)k / (double)kFftSize);
        sines[k] = -std::sin(2.0 * kPi * (double)k / (double)kFftSize);
    }
    double wsum = 0.0;
    for (size_t i = 0; i < window; i++) {
        hann[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * (double)i / (double)window);
        wsum += hann[i];
    }
    // A full-scale sine peaks at (wsum / 2)^2 in its side's power.
    const double fullscale = (wsum / 2.0) * (wsum / 2.0);
    const double binhz = (double)SG_RATE / (double)kFftSize;
    const size_t lo = (size_t)std::ceil(SG_TONE_LOW / binhz);
    const size_t hi = std::min((size_t)(SG_TONE_HIGH / binhz), kFftSize / 2 - 1);
    const size_t reach = (size_t)(SG_TONE_NEIGHBOURS / binhz);
    const size_t centres = (size_t)((SG_TONE_HIGH - SG_TONE_LOW) / kCentreStep) + 1;

    std::vector<double> re(kFftSize), im(kFftSize), power(kFftSize / 2 + 1), medians(centres), scratch;
    for (size_t start = 0; start + window <= frames; start += hop) {
        // Left in the real part, right in the imaginary: one transform
        // gives both sides, separated by their symmetry below.
        for (size_t i = 0; i < window; i++) {
            re[i] = hann[i] * stereo[2 * (start + i)] / 32768.0;
            im[i] = hann[i] * stereo[2 * (start + i) + 1] / 32768.0;
        }
        std::fill(re.begin() + (long)window, re.end(), 0.0);
        std::fill(im.begin() + (long)window, im.end(), 0.0);
        sg_fft(&re, &im, cosines, sines);
        const size_t from = lo > reach ? lo - reach : 1;
        const size_t to = std::min(hi + reach, kFftSize / 2 - 1);
        for (size_t k = from; k <= to; k++) {
            const size_t m = kFftSize - k;
            const double lr = 0.5 * (re[k] + re[m]), li = 0.5 * (im[k] - im[m]);
            const double rr = 0.5 * (im[k] + im[m]), ri = 0.5 * (re[m] - re[k]);
            power[k] = 0.5 * (lr * lr + li * li + rr * rr + ri * ri) / fullscale;
        }
        for (size_t c = 0; c < centres; c++) {
            const double hz = SG_TONE_LOW + kCentreStep * (double)c;
            const size_t centre = (size_t)(hz / binhz + 0.5);
            const size_t a = centre > reach + from ? centre - reach : from;
            const size_t b = std::min(centre + reach, to);
            scratch.assign(power.begin() + (long)a, power.begin() + (long)b + 1);
            std::nth_element(scratch.begin(), scratch.begin() + (long)(scratch.size() / 2), scratch.end());
            medians[c] = scratch[scratch.size() / 2];
        }
        sg_tonewindow w = sg_tonewindow();
        w.start = (double)start / SG_RATE;
        // Only local maxima are peaks: the skirt of a tone is the same tone.
        for (size_t k = lo; k <= hi; k++) {
            if (power[k] < power[k - 1] || power[k] < power[k + 1])
                continue;
            const double hz = (double)k * binhz;
            size_t c = (size_t)((hz - SG_TONE_LOW) / kCentreStep + 0.5);
            if (c >= centres)
                c = centres - 1;
            sg_tonepeak p;
            p.hz = hz;
            p.excess = 10.0 * std::log10((power[k] + kSilence) / (medians[c] + kSilence));
            p.level = 10.0 * std::log10(power[k] + kSilence);
            keep_peak(&w, p);
        }
        if (w.numpeaks > 0) {
            if (w.peaks[0].excess > SG_TONE_LIMIT)
                scan->failing++;
            if (w.peaks[0].excess > scan->worst) {
                scan->worst = w.peaks[0].excess;
                scan->worsthz = w.peaks[0].hz;
            }
        }
        scan->windows.push_back(w);
    }
}
