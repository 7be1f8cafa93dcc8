// PNG loading: file through the core file system, decoding through LodePNG,
// pixels into a bitmap and its texture.

#include "gfx/loadpng.h"

#include <lodepng.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/corefile/corefile.h"

// ---------------------------------------------------------------- constants

// Widest and tallest picture loaded (a texture side every OpenGL 2.0 driver
// of today takes).
static const unsigned kMaxPictureSide = 8192;

// ---------------------------------------------------------------- public functions

void LoadBitmapPNG(const char* name, s_bitmap* bitmap)
{
    s_corefile file;
    if (!corefile_open(name, &file, 0)) {
        printf("- couldn't open file: %s\n", name);
        return;
    }
    int size = corefile_fsize(&file);
    unsigned char* buffer = (unsigned char*)malloc(size > 0 ? (size_t)size : 1);
    if (buffer == NULL) {
        corefile_close(&file);
        printf("- out of memory reading file: %s (%d bytes)\n", name, size);
        return;
    }
    if (size > 0)
        corefile_read(buffer, size, 1, &file);
    corefile_close(&file);
    // No line break: the decoder's line continues this one.
    printf("pngbuffer loaded: %s, %d", name, size);

    // The size comes from the picture's header: a file of a few bytes can
    // claim billions of pixels, which the decoder would allocate before it
    // finds the data missing. The show's pictures are far below the limit.
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(&width, &height, &state, buffer, size > 0 ? (size_t)size : 0);
    lodepng_state_cleanup(&state);
    if (error == 0 && (width > kMaxPictureSide || height > kMaxPictureSide)) {
        printf("Error loading image: %ux%u pixels, more than %u on a side\n", width, height, kMaxPictureSide);
        free(buffer);
        return;
    }

    unsigned char* decoded = NULL;
    error = lodepng_decode32(&decoded, &width, &height, buffer, size > 0 ? (size_t)size : 0);
    if (error != 0) {
        printf("Error loading image: %s\n", lodepng_error_text(error));
        free(decoded);
        free(buffer);
        return;
    }
    printf("PNG width: %d,height:%d\n", (int)width, (int)height);

    GFX_CreateBitmap((int)width, (int)height, bitmap);
    const unsigned char* p = decoded;
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++, p += 4) {
            unsigned colour = ((unsigned)p[3] << 24) + ((unsigned)p[0] << 16) + ((unsigned)p[1] << 8) + p[2];
            GFX_DrawPixel((int)x, (int)y, (int)colour, *bitmap);
        }
    }
    GFX_UpdateBitmap(*bitmap);

    free(decoded);
    free(buffer);
}
