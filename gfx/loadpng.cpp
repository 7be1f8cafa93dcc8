// PNG loading: file through the core file system, decoding (the show's own
// plain RGB and RGBA files here with libdeflate's inflate, anything else
// through LodePNG), pixels into a bitmap and its texture.

#include "gfx/loadpng.h"

#include <libdeflate.h>
#include <lodepng.h>
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/corefile/corefile.h"
#include "platform/platform_sys.h"

// ---------------------------------------------------------------- constants

// Widest and tallest picture loaded (a texture side every OpenGL 2.0 driver
// of today takes).
static const unsigned kMaxPictureSide = 8192;

static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// ---------------------------------------------------------------- types

// One picture from its file to its decoded pixels. The steps that print are
// kept apart from the work, so a batch can do the work early and on other
// threads and still print as one picture after the other.
struct Picture {
    const char* name;
    bool opened;          // false: the file could not be opened
    unsigned char* file;  // the file's bytes; null when they did not fit in memory
    int size;             // the file's size in bytes
    bool too_large;       // the header claims more than kMaxPictureSide on a side
    unsigned error;       // LodePNG's decoding error, 0 when decoded
    unsigned width, height;
    unsigned char* rgba;  // decoded pixels, rows from the top
};

// A decoding thread's memory for inflated rows, kept from one picture to the
// next.
struct Scratch {
    unsigned char* data;
    size_t capacity;
};

// ---------------------------------------------------------------- internal functions

// Memory for pixels that free() releases. Transparent huge pages: memory
// faulted in 2 MB at a time instead of 4 KB. On this kind of machine a fault
// costs tens of microseconds, and faulting the pictures' memory in small
// pages cost more than decoding them.
static unsigned char* alloc_pixels(size_t bytes)
{
    return (unsigned char*)platform_alloclarge(bytes);
}

static uint32_t be32(const unsigned char* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static unsigned char paeth(int a, int b, int c)
{
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return (unsigned char)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes one row's filter in place; prev is the row above, already undone,
// or null for the first row. false for a filter type PNG does not define.
static bool unfilter_row(unsigned char* row, const unsigned char* prev, int type, size_t bytes, size_t bpp)
{
    switch (type) {
    case 0: return true;
    case 1:
        for (size_t i = bpp; i < bytes; i++)
            row[i] = (unsigned char)(row[i] + row[i - bpp]);
        return true;
    case 2:
        if (prev != nullptr)
            for (size_t i = 0; i < bytes; i++)
                row[i] = (unsigned char)(row[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bytes; i++) {
            int left = i >= bpp ? row[i - bpp] : 0, up = prev != nullptr ? prev[i] : 0;
            row[i] = (unsigned char)(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (size_t i = 0; i < bytes; i++) {
            int left = i >= bpp ? row[i - bpp] : 0, up = prev != nullptr ? prev[i] : 0;
            int upleft = prev != nullptr && i >= bpp ? prev[i - bpp] : 0;
            row[i] = (unsigned char)(row[i] + paeth(left, up, upleft));
        }
        return true;
    }
    return false;
}

// The show's pictures as the picture generator writes the large ones: 8-bit
// RGB or RGBA, not interlaced, one IDAT chunk and nothing else. Such a file
// is decoded here straight into its RGBA memory, without the decoder's
// intermediate copies; every check LodePNG makes of a file like it is made
// here too. Anything else (other colour types, more chunks, any fault)
// returns false and is left to LodePNG, whatever it may say about it.
static bool decode_plain(Picture* p, Scratch* scratch)
{
    const unsigned char* f = p->file;
    const size_t n = (size_t)p->size;
    if (p->size < 8 + 25 + 12 + 12 || memcmp(f, kSignature, 8) != 0)
        return false;
    const unsigned char* chunks[3];  // IHDR, IDAT, IEND
    size_t lengths[3];
    const char* types[3] = {"IHDR", "IDAT", "IEND"};
    size_t at = 8;
    for (int c = 0; c < 3; c++) {
        if (n - at < 12)
            return false;
        size_t length = be32(f + at);
        if (length > n - at - 12 || memcmp(f + at + 4, types[c], 4) != 0)
            return false;
        if (libdeflate_crc32(0, f + at + 4, length + 4) != be32(f + at + 8 + length))
            return false;
        chunks[c] = f + at + 8;
        lengths[c] = length;
        at += length + 12;
    }
    if (at != n || lengths[0] != 13 || lengths[2] != 0)
        return false;
    const unsigned char* h = chunks[0];
    const unsigned width = be32(h), height = be32(h + 4);
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide || h[8] != 8 ||
        (h[9] != 2 && h[9] != 6) || h[10] != 0 || h[11] != 0 || h[12] != 0)
        return false;

    const size_t bpp = h[9] == 6 ? 4 : 3, row = (size_t)width * bpp, expected = (size_t)height * (row + 1);
    if (scratch->capacity < expected) {
        free(scratch->data);
        scratch->data = alloc_pixels(expected);
        scratch->capacity = scratch->data != nullptr ? expected : 0;
        if (scratch->data == nullptr)
            return false;
    }
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (d == nullptr)
        return false;
    size_t used = 0, actual = 0;
    libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, chunks[1], lengths[1], scratch->data, expected, &used, &actual);
    libdeflate_free_decompressor(d);
    // LodePNG reads the checksum from the data's last four bytes and wants
    // exactly the rows' size.
    if (r != LIBDEFLATE_SUCCESS || used != lengths[1] || actual != expected)
        return false;

    unsigned char* rgba = alloc_pixels((size_t)width * height * 4);
    if (rgba == nullptr)
        return false;
    const unsigned char* prev = nullptr;
    for (unsigned y = 0; y < height; y++) {
        unsigned char* line = scratch->data + (size_t)y * (row + 1);
        if (!unfilter_row(line + 1, prev, line[0], row, bpp)) {
            free(rgba);
            return false;
        }
        prev = line + 1;
        unsigned char* out = rgba + (size_t)y * width * 4;
        if (bpp == 4) {
            memcpy(out, line + 1, row);
        } else {
            for (unsigned x = 0; x < width; x++) {
                out[x * 4 + 0] = line[1 + x * 3 + 0];
                out[x * 4 + 1] = line[1 + x * 3 + 1];
                out[x * 4 + 2] = line[1 + x * 3 + 2];
                out[x * 4 + 3] = 255;
            }
        }
    }
    p->width = width;
    p->height = height;
    p->rgba = rgba;
    p->error = 0;
    return true;
}

// Opens and reads the file: the part that goes through the core file system.
static void read_file(Picture* p)
{
    s_corefile file;
    p->opened = corefile_open(p->name, &file, 0) != 0;
    if (!p->opened)
        return;
    p->size = corefile_fsize(&file);
    p->file = (unsigned char*)malloc(p->size > 0 ? (size_t)p->size : 1);
    if (p->file != nullptr && p->size > 0)
        corefile_read(p->file, p->size, 1, &file);
    corefile_close(&file);
}

// Decodes the file's bytes to RGBA, as lodepng_decode32 does. Any thread.
static void decode(Picture* p, Scratch* scratch)
{
    if (!p->opened || p->file == nullptr || decode_plain(p, scratch))
        return;
    size_t insize = p->size > 0 ? (size_t)p->size : 0;
    // The size comes from the picture's header: a file of a few bytes can
    // claim billions of pixels, which the decoder would allocate before it
    // finds the data missing. The show's pictures are far below the limit.
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(&width, &height, &state, p->file, insize);
    lodepng_state_cleanup(&state);
    if (error == 0 && (width > kMaxPictureSide || height > kMaxPictureSide)) {
        p->too_large = true;
        p->width = width;
        p->height = height;
        return;
    }
    p->error = lodepng_decode32(&p->rgba, &p->width, &p->height, p->file, insize);
}

// Prints what happened to the picture and, when it was decoded, makes its
// bitmap and texture. Main thread.
static void finish(Picture* p, s_bitmap* bitmap)
{
    if (!p->opened) {
        printf("- couldn't open file: %s\n", p->name);
        return;
    }
    if (p->file == nullptr) {
        printf("- out of memory reading file: %s (%d bytes)\n", p->name, p->size);
        return;
    }
    // No line break: the decoder's line continues this one.
    printf("pngbuffer loaded: %s, %d", p->name, p->size);
    if (p->too_large) {
        printf("Error loading image: %ux%u pixels, more than %u on a side\n", p->width, p->height,
               kMaxPictureSide);
        return;
    }
    if (p->error != 0) {
        printf("Error loading image: %s\n", lodepng_error_text(p->error));
        return;
    }
    printf("PNG width: %d,height:%d\n", (int)p->width, (int)p->height);
    GFX_CreateBitmap((int)p->width, (int)p->height, bitmap);
    // The decoded bytes R, G, B, A per pixel, rows from the top, are the
    // bitmap's own layout, and their memory is released with free() as the
    // bitmap's is: the bitmap takes them over instead of a copy.
    if (bitmap->pixels != nullptr) {
        free(bitmap->pixels);
        bitmap->pixels = (uint32_t*)p->rgba;
        p->rgba = nullptr;
    }
    GFX_UpdateBitmap(*bitmap);
}

static void release(Picture* p)
{
    free(p->rgba);
    free(p->file);
    p->rgba = nullptr;
    p->file = nullptr;
}

// Threads that decode a batch: one per core. A browser build without
// threads decodes on its one thread.
static unsigned decoder_threads()
{
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;
#else
    return std::max(1u, std::thread::hardware_concurrency());
#endif
}

// ---------------------------------------------------------------- public functions

void LoadBitmapPNG(const char* name, s_bitmap* bitmap)
{
    Picture p = {};
    p.name = name;
    Scratch scratch = {};
    read_file(&p);
    decode(&p, &scratch);
    free(scratch.data);
    finish(&p, bitmap);
    release(&p);
}

void LoadBitmapsPNG(const char* const* names, int count, LoadedPNG loaded, void* user)
{
    std::vector<Picture> pictures((size_t)std::max(count, 0));
    for (int i = 0; i < count; i++) {
        pictures[i].name = names[i];
        read_file(&pictures[i]);
    }

    // Decoders take the next picture in order; this thread decodes too
    // while the picture it needs next is not ready.
    std::atomic<int> next(0);
    std::vector<char> decoded(pictures.size(), 0);  // guarded by lock
    std::mutex lock;
    std::condition_variable ready;
    auto decode_next = [&](Scratch* scratch) {
        int i = next++;
        if (i >= count)
            return false;
        decode(&pictures[i], scratch);
        std::lock_guard<std::mutex> held(lock);
        decoded[i] = 1;
        ready.notify_all();
        return true;
    };
    unsigned cores = decoder_threads();
    std::vector<std::thread> helpers;
    for (unsigned k = 1; k < cores && (int)k < count; k++)
        helpers.emplace_back([&]() {
            Scratch own = {};
            while (decode_next(&own)) {
            }
            free(own.data);
        });

    Scratch own = {};
    for (int i = 0; i < count; i++) {
        for (;;) {
            {
                std::lock_guard<std::mutex> held(lock);
                if (decoded[i])
                    break;
            }
            if (!decode_next(&own)) {
                std::unique_lock<std::mutex> held(lock);
                ready.wait(held, [&]() { return decoded[i] != 0; });
                break;
            }
        }
        s_bitmap fresh = {};
        finish(&pictures[i], &fresh);
        release(&pictures[i]);
        loaded(i, &fresh, user);
    }
    for (std::thread& t : helpers)
        t.join();
    free(own.data);
}
