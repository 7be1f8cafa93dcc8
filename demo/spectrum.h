#pragma once
// The spectrum bands: the music's energy at eight fixed frequencies,
// measured with the Goertzel recurrence on the mixing pass being heard,
// smoothed over frames and combined into four band levels for the shaders.
//
// Main thread. The analysis reads a copy of the completed pass that the
// listener hears now (Soundsystem_CopyHeardBuffer: the last one, on devices
// whose clock is the mixer's, such as offline rendering's), never a block
// that the mixer is summing, so that the picture answers the music as it
// is heard, not as far ahead as the device holds it.

#include <cstdint>

#define SPECTRUM_NUMFREQUENCIES 8

// ---------------------------------------------------------------- globals

// Smoothed power of each analysed frequency, one entry per row of the
// frequency table.
extern double freq_amplitude[SPECTRUM_NUMFREQUENCIES];
// Band levels of the current frame, each 0..10.
extern float fft_low, fft_middle, fft_middle2, fft_high;
// Running sums of a tenth of fft_low, fft_middle and fft_high per frame,
// advanced by the frame loop; never reset.
extern float absfft_low, absfft_middle, absfft_high;

// ---------------------------------------------------------------- operations

// Goertzel power of frequency (Hz) over the first soundsystem.bufferlength
// values of the last completed pass.
double DetectFrequency(float frequency);
// Updates freq_amplitude and writes the four band levels.
void SplitFrequency(float* low, float* middle, float* middle2, float* high);
// The sound system's variant: angle factor 6.283, divisor 32767, float result.
float Soundsystem_DetectFrequency(float frequency);

// The building blocks, over any block of accumulation values.
// 2 cos(w) rounded to float, w = (frequency / rate, as float) x anglefactor.
float GoertzelCoefficient(float frequency, uint32_t rate, double anglefactor);
// s2^2 + s1^2 - c s1 s2 after running the recurrence over count values,
// each divided by divisor and rounded to float.
double GoertzelPower(const int32_t* values, int count, float coefficient, double divisor);
