#pragma once
// Steady tones in a rendered song: the whistle a listener hears when one
// frequency stands far above the spectrum around it for seconds on end.
// The song is scanned in windows of SG_TONE_WINDOW seconds, SG_TONE_HOP
// seconds apart; in each, every frequency from SG_TONE_LOW to SG_TONE_HIGH Hz
// is compared with the median of the spectrum within SG_TONE_NEIGHBOURS Hz
// of it. A window fails when its largest excess is over SG_TONE_LIMIT dB.

#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------- constants

#define SG_TONE_WINDOW     4.0
#define SG_TONE_HOP        2.0
#define SG_TONE_LOW        4000.0
#define SG_TONE_HIGH       20000.0
#define SG_TONE_NEIGHBOURS 500.0
#define SG_TONE_LIMIT      25.0
// The strongest peaks kept per window, at least this far apart.
#define SG_TONE_PEAKS        3
#define SG_TONE_PEAK_SPACING 100.0

// ---------------------------------------------------------------- types

struct sg_tonepeak {
    double hz;
    double excess;  // dB over the median of its neighbours
    double level;   // dBFS: the level of a sine that would give the same peak
};

struct sg_tonewindow {
    double start;                      // seconds
    sg_tonepeak peaks[SG_TONE_PEAKS];  // strongest first; the first is the window's worst
    int numpeaks;
};

struct sg_tonescan {
    std::vector<sg_tonewindow> windows;
    int failing;   // windows whose worst excess is over SG_TONE_LIMIT
    double worst;  // the largest excess of the song, dB
    double worsthz;
};

// ---------------------------------------------------------------- operations

// Scans frames of interleaved 16-bit stereo at 44100 Hz. The two sides are
// measured apart and their powers averaged, so a tone on one side counts as
// much as one in the middle and nothing cancels. A song shorter than one
// window gives no windows.
void sg_tones_scan(const int16_t* stereo, size_t frames, sg_tonescan* scan);

// In-place radix-2 transform of re + i im (a power of two long), with
// cosines[k] = cos(2 pi k / n) and sines[k] = -sin(2 pi k / n), k < n / 2.
void sg_fft(std::vector<double>* re, std::vector<double>* im, const std::vector<double>& cosines,
            const std::vector<double>& sines);
