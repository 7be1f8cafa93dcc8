// WAV reader and writer for the canonical 44-byte PCM layout.

#include "sound/loadwav.h"

#include "core/corefile/corefile.h"
#include "sound/wavfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- constants

static const uint32_t kHeaderSize = WAVFILE_HEADER_SIZE;
static const uint16_t kFormatPcm = 1;

// ---------------------------------------------------------------- internal functions

static uint16_t get16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static uint32_t get32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Checks the header of a whole file image and fills the record. The format
// fields are stored before the format tag is judged, so a refused file can
// still leave them set.
static int parse(const uint8_t* file, uint32_t filesize, s_sound* s)
{
    if (filesize < kHeaderSize || memcmp(file, "RIFF", 4) != 0 || memcmp(file + 8, "WAVE", 4) != 0) {
        printf("No WAV file");
        return 0;
    }
    if (memcmp(file + 12, "fmt", 3) != 0)
        return 0;

    uint16_t formattag = get16(file + 20);
    s->channels = get16(file + 22);
    s->frequency = get32(file + 24);
    s->bits = get16(file + 34);
    uint16_t blockalign = get16(file + 32);
    if (formattag != kFormatPcm) {
        printf("Not PCM signed");
        return 0;
    }
    if (memcmp(file + 36, "data", 4) != 0)
        return 0;
    // The frame count divides by it.
    if (blockalign == 0)
        return 0;

    // A data size beyond the end of the file is cut to what the file holds.
    uint32_t size = get32(file + 40);
    if (size > filesize - kHeaderSize)
        size = filesize - kHeaderSize;
    printf("alloc buffer, size: %d", (int)size);
    s->size = size;
    s->data = size ? malloc(size) : nullptr;
    if (s->data)
        memcpy(s->data, file + kHeaderSize, size);
    s->samples = size / blockalign;
    return 1;
}

// ---------------------------------------------------------------- public functions

int Soundsystem_LoadWAV(const char* name, s_sound* s)
{
    s_corefile handle;
    memset(&handle, 0, sizeof(handle));
    if (!corefile_open(name, &handle, 0))
        return 0;
    if (handle.size <= 0) {
        corefile_close(&handle);
        printf("No WAV file");
        return 0;
    }
    uint32_t filesize = (uint32_t)handle.size;
    uint8_t* file = (uint8_t*)malloc(filesize);
    if (!file) {
        corefile_close(&handle);
        return 0;
    }
    corefile_read(file, (int)filesize, 1, &handle);
    corefile_close(&handle);

    int result = parse(file, filesize, s);
    free(file);
    return result;
}

int Soundsystem_SaveWAV(const char* name, s_sound* s)
{
    uint32_t size = s->data ? s->size : 0;
    uint8_t* file = (uint8_t*)calloc(1, size + kHeaderSize);
    if (!file)
        return 1;

    uint32_t channels = s->channels & 0xFF;
    uint32_t bits = s->bits & 0xFF;
    uint32_t datasize = s->samples * channels * (bits / 8);
    wavfile_header(file, (int)channels, (int)bits, (int)s->frequency, datasize);
    if (size)
        memcpy(file + kHeaderSize, s->data, size);

    corefile_savebuffer(name, file, (int)(size + kHeaderSize));
    free(file);
    return 1;
}
