#pragma once
// The one WAV layout the engine and its tools write: the canonical 44-byte
// header (RIFF, a 16-byte "fmt " chunk, the "data" chunk right after it)
// before PCM samples. No other module: tools link it on its own. Any thread.

#include <stdint.h>

enum { WAVFILE_HEADER_SIZE = 44 };

// Fills the header for datasize bytes of integer PCM with the given
// channels, bits per sample and rate.
void wavfile_header(unsigned char header[WAVFILE_HEADER_SIZE], int channels, int bits, int rate,
                    uint32_t datasize);
// Writes 16-bit samples (interleaved, channels per frame) as the WAV file
// path, little-endian whatever the host. Returns 1, or 0 when the file
// cannot be written (a partial file may be left).
int wavfile_write(const char* path, const int16_t* samples, uint64_t frames, int channels, int rate);
