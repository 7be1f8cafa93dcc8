/*
 * Reduces pictures and sound to per-frame numbers and measures how well they move together. RGBA
 * frames become small grey copies, two copies give one change value, and 16-bit stereo samples
 * give one onset value per picture frame. synccheck_figures then correlates the two series, which
 * must share the same frame index. The functions keep no state between calls; results go back by
 * value or through the caller's pointers.
 */
#include "tools/synccheck/synccheck_analysis.h"

#include <math.h>

#include <algorithm>

// ---------------------------------------------------------------- internal functions

static double rms(const int16_t* stereo, size_t songframes, long long begin, long long end)
{
    if (end <= begin)
        return 0;
    double sum = 0;
    for (long long f = std::max(begin, 0LL); f < end && f < (long long)songframes; f++) {
        // Both channels are averaged before squaring, so sound in opposite phase cancels out.
        double m = ((double)stereo[2 * f] + (double)stereo[2 * f + 1]) / (2.0 * 32768.0);
        sum += m * m;
    }
    // Divides by the whole interval, not by the frames read: with half of it outside the song, the
    // mean square halves.
    return sqrt(sum / (double)(end - begin));
}

// ---------------------------------------------------------------- the picture

void synccheck_grey(const uint8_t* rgba, int width, int height, std::vector<float>* grey)
{
    // Filled before the size check, so an empty frame still yields a full-sized black copy.
    grey->assign((size_t)SYNCCHECK_GREYW * SYNCCHECK_GREYH, 0.0f);
    if (width <= 0 || height <= 0)
        return;
    for (int gy = 0; gy < SYNCCHECK_GREYH; gy++) {
        int y0 = (int)((long long)gy * height / SYNCCHECK_GREYH);
        // At least one row per cell, or the average would divide by zero: at height 54, cell 0
        // spans 0 to 0 and is widened to row 0.
        int y1 = std::max(y0 + 1, (int)((long long)(gy + 1) * height / SYNCCHECK_GREYH));
        for (int gx = 0; gx < SYNCCHECK_GREYW; gx++) {
            int x0 = (int)((long long)gx * width / SYNCCHECK_GREYW);
            int x1 = std::max(x0 + 1, (int)((long long)(gx + 1) * width / SYNCCHECK_GREYW));
            double sum = 0;
            for (int y = y0; y < y1; y++) {
                const uint8_t* p = rgba + ((size_t)y * width + x0) * 4;
                for (int x = x0; x < x1; x++, p += 4)
                    sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            }
            (*grey)[(size_t)gy * SYNCCHECK_GREYW + gx] = (float)(sum / ((double)(y1 - y0) * (x1 - x0)));
        }
    }
}

double synccheck_change(const std::vector<float>& a, const std::vector<float>& b)
{
    size_t n = std::min(a.size(), b.size());
    if (n == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < n; i++)
        sum += fabs((double)a[i] - (double)b[i]);
    return sum / (double)n;
}

double synccheck_brightness(const std::vector<float>& grey)
{
    if (grey.empty())
        return 0;
    double sum = 0;
    for (float v : grey)
        sum += v;
    return sum / (double)grey.size();
}

double synccheck_peak(const std::vector<double>& values, double tolerance, int* frames)
{
    *frames = 0;
    if (values.empty())
        return -1;
    size_t best = 0;
    for (size_t i = 1; i < values.size(); i++)
        if (values[i] > values[best])
            best = i;
    // Neighbours are held against the peak, not each other, so a slow fade cannot stretch the run.
    // With 10, 254.8, 255, 254.7, 90 and tolerance 0.5 the run is 1 to 3, giving 2.
    const double floor = values[best] - tolerance;
    size_t first = best, last = best;
    while (first > 0 && values[first - 1] >= floor)
        first--;
    while (last + 1 < values.size() && values[last + 1] >= floor)
        last++;
    *frames = (int)(last - first + 1);
    return 0.5 * (double)(first + last);
}

// ---------------------------------------------------------------- the music

long long synccheck_framestart(long long n, int rate, int fps)
{
    // Computed from n each time, so rounding never accumulates: 44100 Hz at 24 fps gives 1838,
    // then 3675.
    return llround((double)n * rate / fps);
}

std::vector<double> synccheck_onsets(const int16_t* stereo, size_t songframes, int rate, int fps,
                                     long long first, int count)
{
    std::vector<double> onset((size_t)std::max(count, 0), 0.0);
    // level(n): the sound between frame n - 1 and frame n.
    auto level = [&](long long n) {
        return rms(stereo, songframes, synccheck_framestart(n - 1, rate, fps),
                   synccheck_framestart(n, rate, fps));
    };
    // The first entry needs the level before it; for first = 0 both intervals precede the song, so
    // that onset is 0.
    double before = level(first - 1);
    for (int i = 0; i < count; i++) {
        double now = level(first + i);
        onset[(size_t)i] = std::max(0.0, now - before);
        before = now;
    }
    return onset;
}

// ---------------------------------------------------------------- the figures

double synccheck_correlation(const std::vector<double>& picture, const std::vector<double>& music, int lag)
{
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    long n = 0;
    for (long i = 0; i < (long)music.size(); i++) {
        long j = i + lag;
        if (j < 0 || j >= (long)picture.size())
            continue;
        double x = picture[(size_t)j], y = music[(size_t)i];
        // A single NAN would spoil every sum, so the pair is dropped whole.
        if (isnan(x) || isnan(y))
            continue;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        n++;
    }
    if (n < 3)
        return NAN;
    // These are n times the variances; the factor cancels in the final ratio. For 1, 2, 3: 14 - 36
    // / 3 = 2.
    double vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
    // A series that does not vary (to rounding) has no correlation.
    if (vx <= 1e-12 * (sxx + 1e-300) || vy <= 1e-12 * (syy + 1e-300))
        return NAN;
    return (sxy - sx * sy / n) / sqrt(vx * vy);
}

void synccheck_figures(const std::vector<double>& change, const std::vector<double>& onset,
                       s_syncfigures* fig)
{
    fig->frames = 0;
    double sum = 0;
    for (double c : change)
        if (!isnan(c)) {
            sum += c;
            fig->frames++;
        }
    fig->meanchange = fig->frames > 0 ? sum / fig->frames : NAN;
    for (int k = 0; k < SYNCCHECK_LAGS; k++)
        fig->lag[k] = synccheck_correlation(change, onset, k - SYNCCHECK_MAXLAG);
    double l0 = fig->lag[SYNCCHECK_MAXLAG], l1 = fig->lag[SYNCCHECK_MAXLAG + 1];
    // std::max returns its first argument when a comparison involves NAN, so a NAN l0 would hide a
    // valid l1.
    fig->best = isnan(l0) ? l1 : isnan(l1) ? l0 : std::max(l0, l1);
}
