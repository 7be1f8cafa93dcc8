#pragma once
// The layouts WAV files come in, beside the one the player reads. Common
// tools write more than the plain 44-byte layout: a "LIST" chunk before the
// data (ffmpeg), "fact", "cue " or other chunks, a "fmt " chunk of 18 or 40
// bytes, the extensible format tag. This module walks a file's chunks,
// says why a file is not in the plain layout, and rewrites a 16-bit PCM file
// into it with its samples unchanged. Any thread; no state.

#include <stddef.h>
#include <stdint.h>

// What a file holds, as far as its chunks tell.
struct s_wavlayout {
    int riff;       // 1 when the file begins "RIFF" .... "WAVE"
    int formattag;  // from "fmt ": 1 PCM, 0xFFFE extensible, 0 when there is no "fmt "
    int pcm;        // 1 when the samples are integer PCM (also inside the extensible tag)
    int channels;
    uint32_t frequency;
    int bits;
    uint32_t fmtsize;   // size of the "fmt " chunk
    size_t dataoffset;  // where the samples begin; 0 when there is no "data" chunk
    uint32_t datasize;  // bytes of samples (cut to what the file holds)
    int between;        // chunks between "fmt " and "data"
    char betweenid[5];  // the first of them, e.g. "LIST"
    int fmtfirst;       // 1 when "fmt " is the first chunk
};

// Reads the chunks of the file's bytes. Returns 1 when the file is a RIFF
// WAVE file with a "fmt " and a "data" chunk, else 0 (layout says how far it
// got).
int wavlayout_read(const uint8_t* file, size_t size, s_wavlayout* layout);
// 1 when the file is already in the plain 44-byte PCM layout.
int wavlayout_plain(const s_wavlayout* layout);
// Why the file is not in the plain 16-bit PCM layout, as words that follow
// the file's name ("has a LIST chunk between \"fmt \" and \"data\""), or
// "is in the plain layout".
void wavlayout_explain(const uint8_t* file, size_t size, char* why, size_t whysize);
// Rewrites a 16-bit PCM file of one or two channels into the plain layout:
// out receives a new buffer (release with free) of outsize bytes. Returns 1,
// or 0 with the reason in why (the file is not 16-bit PCM, has no samples...).
int wavlayout_rewrite(const uint8_t* file, size_t size, uint8_t** out, size_t* outsize, char* why,
                      size_t whysize);
