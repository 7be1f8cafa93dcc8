// Writing WAV files.

#include "sound/wavfile.h"

#include <stdio.h>
#include <string.h>

#include <vector>

// ---------------------------------------------------------------- constants

static const uint16_t kFormatPCM = 1;
// Samples converted and written at a time.
static const size_t kChunkSamples = 65536;

// ---------------------------------------------------------------- internal functions

static void put16(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// The low half goes first and put16 keeps just the low 16 bits of what it gets, so the order is
// little-endian on any host: 0x00012345 is stored as 45 23 01 00.
static void put32(unsigned char* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// ---------------------------------------------------------------- public functions

void wavfile_header(unsigned char h[WAVFILE_HEADER_SIZE], int channels, int bits, int rate, uint32_t datasize)
{
    const uint32_t frame = (uint32_t)channels * (uint32_t)(bits / 8);
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the tag and the size field themselves: 44 - 8 = 36 header bytes,
    // plus the data.
    put32(h + 4, 36 + datasize);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, kFormatPCM);
    put16(h + 22, (uint32_t)channels);
    put32(h + 24, (uint32_t)rate);
    // Bytes per second: 44100 Hz in 16-bit stereo has 4-byte frames, so 176400.
    put32(h + 28, (uint32_t)rate * frame);
    put16(h + 32, frame);
    put16(h + 34, (uint32_t)bits);
    memcpy(h + 36, "data", 4);
    put32(h + 40, datasize);
}

int wavfile_write(const char* path, const int16_t* samples, uint64_t frames, int channels, int rate)
{
    const uint64_t total = frames * (uint64_t)channels;
    unsigned char h[WAVFILE_HEADER_SIZE];
    wavfile_header(h, channels, 16, rate, (uint32_t)(total * 2));
    FILE* f = fopen(path, "wb");
    if (f == nullptr)
        return 0;
    bool ok = fwrite(h, 1, sizeof h, f) == sizeof h;
    std::vector<unsigned char> bytes(2 * kChunkSamples);
    // A short write clears ok and ends the loop. The last round takes what is left: 70000 samples
    // go out as 65536, then 4464.
    for (uint64_t at = 0; ok && at < total; at += kChunkSamples) {
        size_t count = total - at < kChunkSamples ? (size_t)(total - at) : kChunkSamples;
        for (size_t i = 0; i < count; i++)
            put16(&bytes[2 * i], (uint16_t)samples[at + i]);
        ok = fwrite(bytes.data(), 1, 2 * count, f) == 2 * count;
    }
    // Buffered bytes may reach the disk only at the close, so a failure here also makes the result
    // 0.
    if (fclose(f) != 0)
        ok = false;
    return ok ? 1 : 0;
}
