// wavcanon IN OUT: rewrites a 16-bit PCM WAV file (with LIST, fact or cue
// chunks, an 18- or 40-byte "fmt " chunk or the extensible format tag, as
// common tools save it) into the plain 44-byte layout the player reads, with
// its samples unchanged. Exit 0 written, 1 refused or unreadable, 2 usage.

#include <stdio.h>
#include <stdlib.h>

#include "sound/wavlayout.h"

static uint8_t* read_file(const char* name, size_t* size)
{
    FILE* f = fopen(name, "rb");
    if (f == nullptr)
        return nullptr;
    uint8_t* bytes = nullptr;
    if (fseek(f, 0, SEEK_END) == 0) {
        long length = ftell(f);
        if (length >= 0 && fseek(f, 0, SEEK_SET) == 0) {
            bytes = (uint8_t*)malloc((size_t)length + 1);
            if (bytes != nullptr && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
                free(bytes);
                bytes = nullptr;
            }
            *size = (size_t)length;
        }
    }
    fclose(f);
    return bytes;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: wavcanon IN.wav OUT.wav\n");
        return 2;
    }
    size_t size = 0;
    uint8_t* file = read_file(argv[1], &size);
    if (file == nullptr) {
        fprintf(stderr, "wavcanon: cannot read %s\n", argv[1]);
        return 1;
    }
    uint8_t* plain = nullptr;
    size_t plainsize = 0;
    char why[256];
    // The show's clock counts 44100 sample frames a second: music at another
    // rate would run out of step with the pictures.
    s_wavlayout layout;
    if (wavlayout_read(file, size, &layout) && layout.frequency != 44100) {
        fprintf(stderr,
                "wavcanon: %s is sampled at %u Hz; the show plays 44100 Hz: "
                "ffmpeg -i %s -ar 44100 -ac 2 -c:a pcm_s16le fixed.wav\n",
                argv[1], (unsigned)layout.frequency, argv[1]);
        free(file);
        return 1;
    }
    if (!wavlayout_rewrite(file, size, &plain, &plainsize, why, sizeof why)) {
        fprintf(stderr,
                "wavcanon: %s %s; save it as 16-bit PCM, for example: "
                "ffmpeg -i %s -ar 44100 -ac 2 -c:a pcm_s16le fixed.wav\n",
                argv[1], why, argv[1]);
        free(file);
        return 1;
    }
    free(file);
    FILE* out = fopen(argv[2], "wb");
    bool ok = out != nullptr && fwrite(plain, 1, plainsize, out) == plainsize;
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    free(plain);
    if (!ok) {
        fprintf(stderr, "wavcanon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
