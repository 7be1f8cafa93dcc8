// PNG encoding. Pictures: LodePNG, which picks the smallest colour type.
// Frames: written here, with one fixed filter and libdeflate, into memory
// each writing thread keeps from one frame to the next.

#include "gfx/savepng.h"

#include <libdeflate.h>
#include <lodepng.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// ---------------------------------------------------------------- constants

// libdeflate's fastest level: a 1920x1080 frame in about 40 ms, and smaller
// than LodePNG's own deflate with a short window (which took about 300 ms).
static const int kFrameLevel = 1;
// The Sub filter on every row: a rendered frame's neighbours in a row are
// alike, and one fixed filter costs a fraction of trying all five per row
// for files a few percent larger.
static const unsigned char kFrameFilter = 1;
static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// LodePNG's code for a failed allocation, for the one way a frame can fail
// to encode.
static const int kOutOfMemory = 83;

// ---------------------------------------------------------------- types

// A writing thread's memory for frames: fresh memory for every frame cost
// more in page faults than the compression.
struct FrameWorkspace {
    libdeflate_compressor* compressor = nullptr;
    std::vector<unsigned char> filtered, compressed;
    ~FrameWorkspace() { libdeflate_free_compressor(compressor); }
};

// ---------------------------------------------------------------- internal functions

static void put32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// The chunk's CRC over its type and data.
static uint32_t chunk_crc(const char* type, const unsigned char* data, size_t size)
{
    uint32_t crc = (uint32_t)libdeflate_crc32(0, type, 4);
    // libdeflate takes a null buffer as a request for its initial value.
    return size > 0 ? (uint32_t)libdeflate_crc32(crc, data, size) : crc;
}

static int save_frame(const char* path, const unsigned char* pixels, int width, int height, int channels)
{
    static thread_local FrameWorkspace ws;
    if (ws.compressor == nullptr)
        ws.compressor = libdeflate_alloc_compressor(kFrameLevel);
    if (ws.compressor == nullptr)
        return kOutOfMemory;

    const size_t row = (size_t)width * channels, bpp = (size_t)channels;
    ws.filtered.resize((size_t)height * (row + 1));
    for (int y = 0; y < height; y++) {
        const unsigned char* in = pixels + (size_t)y * row;
        unsigned char* out = &ws.filtered[(size_t)y * (row + 1)];
        out[0] = kFrameFilter;
        memcpy(out + 1, in, bpp);
        for (size_t i = bpp; i < row; i++)
            out[1 + i] = (unsigned char)(in[i] - in[i - bpp]);
    }
    ws.compressed.resize(libdeflate_zlib_compress_bound(ws.compressor, ws.filtered.size()));
    size_t size = libdeflate_zlib_compress(ws.compressor, ws.filtered.data(), ws.filtered.size(),
                                           ws.compressed.data(), ws.compressed.size());
    if (size == 0)
        return kOutOfMemory;

    // Signature, header chunk, and the image data chunk's length and type.
    unsigned char head[8 + 25 + 8];
    memcpy(head, kSignature, 8);
    put32(head + 8, 13);
    memcpy(head + 12, "IHDR", 4);
    put32(head + 16, (uint32_t)width);
    put32(head + 20, (uint32_t)height);
    head[24] = 8;                        // bits per channel
    head[25] = channels == 3 ? 2 : 6;    // RGB or RGBA
    head[26] = head[27] = head[28] = 0;  // deflate, adaptive filters, not interlaced
    put32(head + 29, chunk_crc("IHDR", head + 16, 13));
    put32(head + 33, (uint32_t)size);
    memcpy(head + 37, "IDAT", 4);
    // The image data chunk's CRC, then the end chunk.
    unsigned char tail[4 + 12];
    put32(tail, chunk_crc("IDAT", ws.compressed.data(), size));
    put32(tail + 4, 0);
    memcpy(tail + 8, "IEND", 4);
    put32(tail + 12, chunk_crc("IEND", tail, 0));

    FILE* f = fopen(path, "wb");
    if (f == nullptr)
        return -1;
    bool ok = fwrite(head, 1, sizeof head, f) == sizeof head &&
              fwrite(ws.compressed.data(), 1, size, f) == size &&
              fwrite(tail, 1, sizeof tail, f) == sizeof tail;
    if (fclose(f) != 0)
        ok = false;
    return ok ? 0 : -1;
}

static int save_picture(const char* path, const unsigned char* pixels, int width, int height, int channels)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = channels == 3 ? LCT_RGB : LCT_RGBA;
    state.info_raw.bitdepth = 8;
    // A short window without lazy matching encodes three to four times
    // faster than LodePNG's defaults and costs about 5 % in file size: the
    // dithered pictures hold few long repeats anyway.
    state.encoder.zlibsettings.windowsize = 256;
    state.encoder.zlibsettings.nicematch = 32;
    state.encoder.zlibsettings.lazymatching = 0;
    unsigned char* png = nullptr;
    size_t size = 0;
    unsigned error = lodepng_encode(&png, &size, pixels, (unsigned)width, (unsigned)height, &state);
    lodepng_state_cleanup(&state);
    if (error != 0) {
        free(png);
        return (int)error;
    }
    FILE* f = fopen(path, "wb");
    bool ok = f != nullptr && fwrite(png, 1, size, f) == size;
    if (f != nullptr && fclose(f) != 0)
        ok = false;
    free(png);
    return ok ? 0 : -1;
}

// ---------------------------------------------------------------- public functions

int SavePNG(const char* path, const unsigned char* pixels, int width, int height, int channels, int how)
{
    if (how == SAVEPNG_FRAME)
        return save_frame(path, pixels, width, height, channels);
    return save_picture(path, pixels, width, height, channels);
}
