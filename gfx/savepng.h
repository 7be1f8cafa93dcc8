#pragma once
// PNG files from 8-bit pixels: the show's generated pictures and the frames
// of offline rendering. No OpenGL: tools link it without a window.
// Any thread; calls share no state.

// How a file is written.
enum {
    // The show's pictures: written once at build time and read at every
    // start-up, so size matters; the colour type is the smallest that holds
    // the pixels exactly.
    SAVEPNG_PICTURE = 0,
    // Rendered frames: written by the hundred thousand, so speed matters;
    // the colour type is the one of the pixels given.
    SAVEPNG_FRAME = 1
};

// Writes width x height pixels of channels bytes each (3: R, G, B; 4: R, G,
// B, A), rows from the top, as the PNG file path. Returns 0 when written, a
// LodePNG error code (lodepng_error_text names it) when the pixels could not
// be encoded, or -1 when the file could not be written. Prints nothing.
int SavePNG(const char* path, const unsigned char* pixels, int width, int height, int channels, int how);
