// The spectrum bands of the frame loop.

#include "demo/spectrum.h"

#include "sound/coresound.h"

#include <cmath>

// ---------------------------------------------------------------- constants

// Not 2 pi: the bands were tuned with these factors.
static const double kAngleFactor = 6.283136;
static const double kSoundsystemAngleFactor = 6.283;
static const double kDivisor = 32768.0;
static const double kSoundsystemDivisor = 32767.0;
// Single precision on purpose: the scale the band levels were set with.
static const float kPowerScale = 0.000001f;
static const double kBandMax = 10.0;
// Room for bufferlength values: 1024 frames of stereo before the driver
// sets 512.
static const int kMaxValues = 2048;

// The analysis frequencies, in the order of freq_amplitude. The recurrence
// runs over the mixer's interleaved stereo values, two a frame, at the
// sound system's frame rate: so each entry answers to music at twice the
// number written here (the "120 Hz" entry hears 240 Hz, the "6 Hz" one
// 12 Hz). The bands were tuned with these numbers as they stand.
static const float kFrequencies[SPECTRUM_NUMFREQUENCIES] = {
    6.0f,    24.0f,    // low
    120.0f,  280.0f,   // middle
    330.0f,  660.0f,   // middle2
    4400.0f, 3520.0f,  // high
};

// ---------------------------------------------------------------- module state

double freq_amplitude[SPECTRUM_NUMFREQUENCIES];
float fft_low, fft_middle, fft_middle2, fft_high;
float absfft_low, absfft_middle, absfft_high;

// The block being analysed: a copy of the mixer's last completed pass.
static int32_t g_block[kMaxValues];

// ---------------------------------------------------------------- internal functions

// Copies the pass being heard; returns how many values to analyse.
static int takeblock(void)
{
    int n = soundsystem.bufferlength;
    if (n > kMaxValues)
        n = kMaxValues;
    if (n <= 0)
        return 0;
    return Soundsystem_CopyHeardBuffer(g_block, n);
}

static float clampband(double v)
{
    if (v < 0.0)
        v = 0.0;
    if (v > kBandMax)
        v = kBandMax;
    return (float)v;
}

// ---------------------------------------------------------------- public functions

float GoertzelCoefficient(float frequency, uint32_t rate, double anglefactor)
{
    float ratio = frequency / (float)rate;
    double w = (double)ratio * anglefactor;
    return (float)(2.0 * cos(w));
}

double GoertzelPower(const int32_t* values, int count, float coefficient, double divisor)
{
    float s1 = 0.0f, s2 = 0.0f;
    for (int i = 0; i < count; i++) {
        float x = (float)(values[i] / divisor);
        float s0 = (float)((double)coefficient * s1 + x - s2);
        s2 = s1;
        s1 = s0;
    }
    return (double)s2 * s2 + (double)s1 * s1 - (double)coefficient * s1 * s2;
}

double DetectFrequency(float frequency)
{
    int n = takeblock();
    if (soundsystem.frequency == 0)
        return 0.0;
    float c = GoertzelCoefficient(frequency, soundsystem.frequency, kAngleFactor);
    return GoertzelPower(g_block, n, c, kDivisor);
}

float Soundsystem_DetectFrequency(float frequency)
{
    int n = takeblock();
    if (soundsystem.frequency == 0)
        return 0.0f;
    float c = GoertzelCoefficient(frequency, soundsystem.frequency, kSoundsystemAngleFactor);
    return (float)GoertzelPower(g_block, n, c, kSoundsystemDivisor);
}

void SplitFrequency(float* low, float* middle, float* middle2, float* high)
{
    // One copy for all eight measurements, so they see the same block.
    int n = takeblock();
    for (int k = 0; k < SPECTRUM_NUMFREQUENCIES; k++) {
        double power = 0.0;
        if (soundsystem.frequency != 0) {
            float c = GoertzelCoefficient(kFrequencies[k], soundsystem.frequency, kAngleFactor);
            power = GoertzelPower(g_block, n, c, kDivisor);
        }
        freq_amplitude[k] = (freq_amplitude[k] + power * (double)kPowerScale) / 2.0;
    }
    *low = clampband((freq_amplitude[0] + freq_amplitude[1]) / 2.0);
    *middle = clampband((freq_amplitude[2] + freq_amplitude[3]) / 2.0);
    *middle2 = clampband((freq_amplitude[4] + freq_amplitude[5]) / 2.0);
    // The sum of the two high entries, not their mean.
    *high = clampband(freq_amplitude[6] + freq_amplitude[7]);
}
