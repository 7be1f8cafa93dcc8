// PNG encoding: LodePNG lays out the file; for frames, libdeflate compresses.

#include "gfx/savepng.h"

#include <libdeflate.h>
#include <lodepng.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

// ---------------------------------------------------------------- constants

// libdeflate's fastest level: a 1920x1080 frame in about 40 ms, and smaller
// than LodePNG's own deflate with a short window (which took about 300 ms).
static const int kFrameLevel = 1;
// The Sub filter on every row: a rendered frame's neighbours in a row are
// alike, and one fixed filter costs a fraction of trying all five per row
// for files a few percent larger.
static const unsigned char kFrameFilter = 1;

// ---------------------------------------------------------------- internal functions

// LodePNG's zlib hook: the whole filtered image as one zlib stream.
static unsigned deflate_fast(unsigned char** out, size_t* outsize, const unsigned char* in, size_t insize,
                             const LodePNGCompressSettings* settings)
{
    (void)settings;
    libdeflate_compressor* c = libdeflate_alloc_compressor(kFrameLevel);
    if (c == NULL)
        return 83;  // LodePNG's "memory allocation failed"
    size_t bound = libdeflate_zlib_compress_bound(c, insize);
    unsigned char* buffer = (unsigned char*)malloc(bound);
    size_t size = buffer != NULL ? libdeflate_zlib_compress(c, in, insize, buffer, bound) : 0;
    libdeflate_free_compressor(c);
    if (size == 0) {
        free(buffer);
        return 83;
    }
    *out = buffer;
    *outsize = size;
    return 0;
}

// ---------------------------------------------------------------- public functions

int SavePNG(const char* path, const unsigned char* pixels, int width, int height, int channels, int how)
{
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = channels == 3 ? LCT_RGB : LCT_RGBA;
    state.info_raw.bitdepth = 8;
    std::vector<unsigned char> filters;
    if (how == SAVEPNG_FRAME) {
        state.info_png.color.colortype = state.info_raw.colortype;
        state.info_png.color.bitdepth = 8;
        state.encoder.auto_convert = 0;
        filters.assign((size_t)height, kFrameFilter);
        state.encoder.filter_strategy = LFS_PREDEFINED;
        state.encoder.predefined_filters = filters.data();
        state.encoder.zlibsettings.custom_zlib = deflate_fast;
    } else {
        // A short window without lazy matching encodes three to four times
        // faster than LodePNG's defaults and costs about 5 % in file size:
        // the dithered pictures hold few long repeats anyway.
        state.encoder.zlibsettings.windowsize = 256;
        state.encoder.zlibsettings.nicematch = 32;
        state.encoder.zlibsettings.lazymatching = 0;
    }
    unsigned char* png = NULL;
    size_t size = 0;
    unsigned error = lodepng_encode(&png, &size, pixels, (unsigned)width, (unsigned)height, &state);
    lodepng_state_cleanup(&state);
    if (error != 0) {
        free(png);
        return (int)error;
    }
    FILE* f = fopen(path, "wb");
    bool ok = f != NULL && fwrite(png, 1, size, f) == size;
    if (f != NULL && fclose(f) != 0)
        ok = false;
    free(png);
    return ok ? 0 : -1;
}
