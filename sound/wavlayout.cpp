// Walking a WAV file's chunks, and the rewrite into the plain layout.

#include "sound/wavlayout.h"

#include "sound/wavfile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------- constants

static const uint32_t kPlainHeader = WAVFILE_HEADER_SIZE;
static const int kTagPcm = 1;
static const int kTagExtensible = 0xFFFE;

// ---------------------------------------------------------------- internal functions

static uint32_t get16(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

static uint32_t get32(const uint8_t* p)
{
    return get16(p) | (get16(p + 2) << 16);
}

// ---------------------------------------------------------------- public functions

int wavlayout_read(const uint8_t* file, size_t size, s_wavlayout* layout)
{
    // Fields the walk never reaches stay 0, which wavlayout_explain reads as absent. It also
    // leaves the fifth byte of betweenid as the terminator after four bytes are copied in.
    memset(layout, 0, sizeof *layout);
    if (size < 12 || memcmp(file, "RIFF", 4) != 0 || memcmp(file + 8, "WAVE", 4) != 0)
        return 0;
    layout->riff = 1;
    bool seenfmt = false;
    int chunks = 0;
    // Chunks are padded to an even size.
    for (size_t at = 12; at + 8 <= size; chunks++) {
        const uint8_t* chunk = file + at;
        uint32_t length = get32(chunk + 4);
        size_t body = at + 8;
        // Cannot wrap below zero: the loop condition guarantees that the eight header bytes lie
        // within the file.
        size_t room = size - body;
        // Only the first "fmt " chunk is read; a later one falls through to the last branch and
        // counts as a chunk in between.
        if (memcmp(chunk, "fmt ", 4) == 0 && !seenfmt) {
            seenfmt = true;
            layout->fmtfirst = chunks == 0;
            layout->fmtsize = length;
            // Both the declared length and the bytes present must cover the 16 read here;
            // otherwise the format fields stay 0.
            if (length >= 16 && room >= 16) {
                const uint8_t* f = file + body;
                layout->formattag = (int)get16(f);
                layout->channels = (int)get16(f + 2);
                layout->frequency = get32(f + 4);
                layout->bits = (int)get16(f + 14);
                layout->pcm = layout->formattag == kTagPcm;
                // The extensible format names its real format in the first
                // two bytes of its sub-format.
                if (layout->formattag == kTagExtensible && length >= 40 && room >= 40)
                    layout->pcm = get16(f + 24) == (uint32_t)kTagPcm;
            }
        } else if (memcmp(chunk, "data", 4) == 0) {
            // The first "data" chunk ends the walk, so later chunks are never seen. If no "fmt "
            // came before it, the result is 0 although the offset and size are set.
            layout->dataoffset = body;
            layout->datasize = length <= room ? length : (uint32_t)room;
            return seenfmt;
        } else if (seenfmt) {
            if (layout->between == 0)
                memcpy(layout->betweenid, chunk, 4);
            layout->between++;
        }
        // Tested before the step below, so that a huge declared length cannot carry the offset
        // past the file or wrap it.
        if (length > room)
            break;
        // A chunk of 5 bytes at offset 12 has its body at 20 and a pad byte at 25, so the next
        // chunk starts at 26.
        at = body + length + (length & 1);
    }
    return 0;
}

int wavlayout_plain(const s_wavlayout* layout)
{
    // With "fmt " first and 16 bytes long, the samples start at 12 + 8 + 16 + 8 = 44. Neither the
    // sample width nor the channel count is tested here.
    return layout->riff && layout->fmtfirst && layout->fmtsize == 16 && layout->formattag == kTagPcm &&
           layout->between == 0 && layout->dataoffset == kPlainHeader;
}

// The first matching test gives the reason, so the order matters: what makes wavlayout_rewrite
// refuse a file comes first, then the differences in layout that a rewrite removes.
void wavlayout_explain(const uint8_t* file, size_t size, char* why, size_t whysize)
{
    s_wavlayout l;
    int whole = wavlayout_read(file, size, &l);
    if (!l.riff)
        snprintf(why, whysize, "is not a WAV file (it does not begin with \"RIFF\" and \"WAVE\")");
    else if (l.formattag == 0)
        snprintf(why, whysize, "has no \"fmt \" chunk");
    else if (!whole)
        snprintf(why, whysize, "has no \"data\" chunk after its \"fmt \" chunk");
    else if (!l.pcm)
        snprintf(why, whysize, "does not hold integer PCM samples (format tag 0x%04X)", l.formattag);
    else if (l.bits != 16)
        snprintf(why, whysize, "holds %d-bit samples, not 16-bit", l.bits);
    else if (!l.fmtfirst)
        snprintf(why, whysize, "has a chunk before its \"fmt \" chunk");
    else if (l.between > 0)
        snprintf(why, whysize, "has %s %s chunk between \"fmt \" and \"data\"",
                 l.between == 1 ? "a" : "more than one,", l.betweenid);
    else if (l.formattag == kTagExtensible)
        snprintf(why, whysize, "is in the extensible format (tag 0xFFFE), not plain PCM (tag 1)");
    else if (l.fmtsize != 16)
        snprintf(why, whysize, "has a \"fmt \" chunk of %u bytes, not 16", (unsigned)l.fmtsize);
    else
        snprintf(why, whysize, "is in the plain layout");
}

// On each failure out stays null and outsize 0, so the caller has a buffer to free only after a 1.
int wavlayout_rewrite(const uint8_t* file, size_t size, uint8_t** out, size_t* outsize, char* why,
                      size_t whysize)
{
    *out = nullptr;
    *outsize = 0;
    s_wavlayout l;
    if (!wavlayout_read(file, size, &l) || !l.pcm || l.bits != 16) {
        // The conditions that lead here are among the first tests of wavlayout_explain, so why
        // receives one of those reasons.
        wavlayout_explain(file, size, why, whysize);
        return 0;
    }
    if (l.channels != 1 && l.channels != 2) {
        snprintf(why, whysize, "has %d channels; the player plays one or two", l.channels);
        return 0;
    }
    // A stereo frame takes 4 bytes, so 1003 bytes of data are cut to 1000 below.
    uint32_t blockalign = (uint32_t)l.channels * 2;
    // Whole sample frames only.
    uint32_t datasize = l.datasize - l.datasize % blockalign;
    if (datasize == 0) {
        snprintf(why, whysize, "holds no samples");
        return 0;
    }
    uint8_t* plain = (uint8_t*)malloc(kPlainHeader + (size_t)datasize);
    if (plain == nullptr) {
        snprintf(why, whysize, "is too large to rewrite here (out of memory)");
        return 0;
    }
    // The header is built anew, not copied, so a file with the extensible tag comes out with tag 1
    // and a 16-byte "fmt " chunk.
    wavfile_header(plain, l.channels, 16, (int)l.frequency, datasize);
    // Stays inside the input because wavlayout_read cut the data size to the bytes present.
    memcpy(plain + kPlainHeader, file + l.dataoffset, datasize);
    *out = plain;
    *outsize = kPlainHeader + (size_t)datasize;
    return 1;
}
