#pragma once
// A rendered song measured the way a mix engineer judges it: the long-term
// spectrum in octave bands against the 1 kHz octave, the spectral centroid,
// the loudness (K-weighted, gated, in LUFS: short-term over 3 s windows and
// integrated over the file) and the true peak (4x oversampled).
//
// All figures take interleaved 16-bit stereo at SG_RATE. The loudness and
// the peak take a scale, so the song can be measured as the show's mixer
// plays it (its centre pan gives each side SG_PLAYED_SCALE of the file).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------- constants

// Octave bands centred on 1000 * 2^k Hz, k = -4..4 (named 63 Hz to 16 kHz).
#define SG_OCTAVES   9
#define SG_OCTAVE_1K 4
// The loudness meter's block: 100 ms; the momentary window is 4 blocks,
// the short-term window 30.
#define SG_LOUDNESS_BLOCK     4410
#define SG_MOMENTARY_BLOCKS   4
#define SG_SHORTTERM_BLOCKS   30
// The show's mixer at centre pan: each side carries 127/256 of the sound.
#define SG_PLAYED_SCALE (127.0 / 256.0)
// One unit of the show's timing script, in sample frames.
#define SG_UNIT_FRAMES 6016
// Loudness of silence (no block above the absolute gate), LUFS.
#define SG_SILENT_LUFS -200.0

extern const char* const sg_octave_names[SG_OCTAVES];

// ---------------------------------------------------------------- types

// Power per octave (both sides summed, arbitrary but common units) and the
// magnitude-weighted mean frequency of a stretch of the song.
struct sg_spectrum {
    double octave[SG_OCTAVES];
    double centroidsum;     // magnitude times frequency, over every bin
    double centroidweight;  // magnitude, over every bin
    long windows;          // analysis windows that went into it
};

// The K-weighting filter of one side: a high shelf (+4 dB above about
// 1.7 kHz, the head's effect) followed by a high-pass near 38 Hz.
struct sg_kweight {
    double b[2][3], a[2][3];  // two biquads, a[.][0] == 1
    double z[2][2];           // their states (transposed direct form II)
};

// ---------------------------------------------------------------- operations

void sg_kweight_init(sg_kweight* k, double rate);
double sg_kweight_process(sg_kweight* k, double x);

// The K-weighted mean square of each 100 ms block of the song, the two
// sides summed, with the samples scaled by scale first. A last partial
// block is dropped.
void sg_loudness_blocks(const int16_t* stereo, size_t frames, double scale, std::vector<double>* blocks);
// Loudness in LUFS of a mean square (SG_SILENT_LUFS for none).
double sg_lufs(double meansquare);
// Integrated loudness of blocks: 400 ms windows every 100 ms, gated at
// -70 LUFS and then 10 LU under the loudness of what passed that gate.
double sg_integrated_lufs(const std::vector<double>& blocks);
// Short-term loudness (3 s) of the window of blocks ending before block
// end (end >= SG_SHORTTERM_BLOCKS).
double sg_shortterm_lufs(const std::vector<double>& blocks, size_t end);
// Median short-term loudness of the windows that lie within frames
// [from, to); when the stretch is shorter than a window, of the windows
// that end in it. SG_SILENT_LUFS when there is none.
double sg_median_shortterm_lufs(const std::vector<double>& blocks, size_t from, size_t to);

// The true peak of the song, scaled, in dBTP: the largest of the samples
// and three interpolated points between each pair (4x oversampling).
double sg_true_peak_db(const int16_t* stereo, size_t frames, double scale);
// Samples at or beyond the 16-bit rails (+-32767 or -32768).
size_t sg_clipped_samples(const int16_t* stereo, size_t frames);

// Accumulates the long-term spectrum of frames [from, to): Hann windows of
// 8192 frames every 4096, powers of both sides averaged.
void sg_spectrum_add(const int16_t* stereo, size_t from, size_t to, sg_spectrum* s);
// dB of octave o against the 1 kHz octave.
double sg_spectrum_relative(const sg_spectrum* s, int o);
// The mean power of octave o in dB against a full-scale sine on both sides.
double sg_spectrum_level(const sg_spectrum* s, int o);
// The centroid of what was accumulated, Hz.
double sg_spectrum_centroid(const sg_spectrum* s);

// The song's report as text: whole song and each event (event starts in
// sample frames, ascending; the last entry is the end of the last event).
std::string sg_report(const int16_t* stereo, size_t frames, const std::vector<long long>& eventstarts);

// Event starts in frames from a timing script (its `event` lines: index,
// start in script units of unitframes each). Returns 0 with the reason in
// *error when the file cannot be read.
int sg_report_events(const char* path, long long unitframes, std::vector<long long>* starts, std::string* error);
