#pragma once
// The figures of synccheck: how the picture's motion follows the music, and
// where a flash is brightest. The picture's change from one frame to the next
// (mean absolute difference of small grey copies) is set against the music's
// onset strength over the same frame interval (the rise of its RMS, negative
// rises counted as 0) and correlated at lags of a few frames. Pure functions
// on memory; the program (synccheck.cpp) reads the frames and the song.

#include <stddef.h>
#include <stdint.h>

#include <vector>

// ---------------------------------------------------------------- constants

// The grey copy of a frame: 192x108, a tenth of the show's frame each way.
enum { SYNCCHECK_GREYW = 192, SYNCCHECK_GREYH = 108 };
// Lags correlated: -2 .. +2 frames (positive: the picture follows the music).
enum { SYNCCHECK_MAXLAG = 2, SYNCCHECK_LAGS = 2 * SYNCCHECK_MAXLAG + 1 };

// ---------------------------------------------------------------- types

struct s_syncfigures {
    int frames;                  // frame changes measured
    double lag[SYNCCHECK_LAGS];  // correlation at lag -2 .. +2; NAN when a series is flat
    double best;                 // the larger of lag 0 and lag +1 (NAN when both are)
    double meanchange;           // mean of the picture's change, grey levels (0..255)
};

// ---------------------------------------------------------------- the picture

// The grey copy (SYNCCHECK_GREYW x SYNCCHECK_GREYH values, 0..255, rows as
// given) of an RGBA frame of width x height: the BT.709 luma of each pixel,
// averaged over the block of pixels that falls into each cell. Frames
// smaller than the copy repeat their pixels.
void synccheck_grey(const uint8_t* rgba, int width, int height, std::vector<float>* grey);
// Mean absolute difference of two grey copies, grey levels.
double synccheck_change(const std::vector<float>& a, const std::vector<float>& b);
// Mean of a grey copy: how bright the frame is.
double synccheck_brightness(const std::vector<float>& grey);
// Where a flash peaks among per-frame brightnesses: a full flash clips to
// white over a few frames, whose brightness then differs only by the grain.
// Of the run of consecutive frames around the brightest one that come within
// tolerance of it, the middle (a whole index, or half way between two);
// frames gives the run's length. -1 when values is empty.
double synccheck_peak(const std::vector<double>& values, double tolerance, int* frames);
// A flash's frames count as equally bright within this many grey levels.
constexpr double kSynccheckPeakTolerance = 0.5;

// ---------------------------------------------------------------- the music

// The sample frame at which picture frame n of a rendering at fps starts
// (the offline renderer's: n x rate / fps, rounded).
long long synccheck_framestart(long long n, int rate, int fps);
// Onset strength for picture frames first .. first + count - 1: for frame n
// the RMS of the sound between frame n - 1 and frame n (the interval over
// which the picture changed into frame n), less the RMS of the interval
// before, 0 when it fell. stereo: interleaved 16-bit frames (songframes of
// them); sound outside the song counts as silence. RMS on the scale where
// full scale is 1.
std::vector<double> synccheck_onsets(const int16_t* stereo, size_t songframes, int rate, int fps,
                                     long long first, int count);

// ---------------------------------------------------------------- the figures

// Pearson correlation of picture[i + lag] with music[i] over every i where
// both exist and are numbers (NAN entries are left out); NAN when fewer than
// three pairs or either side does not vary.
double synccheck_correlation(const std::vector<double>& picture, const std::vector<double>& music, int lag);
// The figures of a picture's changes against the music's onsets, both
// indexed by frame (change[i]: from frame i - 1 to frame i; NAN where there
// is none, as for the first frame).
void synccheck_figures(const std::vector<double>& change, const std::vector<double>& onset,
                       s_syncfigures* fig);
