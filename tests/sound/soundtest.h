#pragma once
// Fixtures shared by the sound tests.

#include "sound/coresound.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// The sound system on the manual device: no mixing pass runs unless the test
// completes a buffer or calls the mixer. Closes on destruction.
struct ManualSoundSystem {
    explicit ManualSoundSystem(unsigned channels = 2);
    ~ManualSoundSystem();
};

// A record with the given samples (16-bit values, or bytes for 8-bit data),
// interleaved by frame, at the given rate; volume 255, centre gains 128,
// not looping, not playing. Release with Soundsystem_DeleteSound.
void MakeSound(s_sound* s, int channels, int bits, const std::vector<int>& samples, int frequency = 44100);

// One mixing pass of `frames` frames in the output format of soundsystem;
// returns the output samples (16-bit values, or bytes for 8-bit output).
std::vector<int> Mix(int frames);

// A canonical 44-byte-header WAV image.
struct WavSpec {
    std::string riff = "RIFF", wave = "WAVE", fmt = "fmt ", data = "data";
    int formattag = 1, channels = 1, rate = 44100, bits = 16;
    int blockalign = -1;    // -1: channels x bits / 8
    int64_t datasize = -1;  // -1: the payload's size
    std::vector<unsigned char> payload;
};
std::string MakeWav(const WavSpec& spec);

// Runs f with standard output captured; returns what it printed.
template <typename F> std::string CaptureOutput(F f);

std::string StartCapture();
std::string EndCapture();

template <typename F> std::string CaptureOutput(F f)
{
    StartCapture();
    f();
    return EndCapture();
}

}  // namespace soundtest
