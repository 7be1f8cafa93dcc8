// Read-back frames turned upright.

#include "demo/frameflip.h"

#include <stddef.h>

void frame_upright_rgb(const unsigned char* rgba, int width, int height, unsigned char* rgb)
{
    for (int y = 0; y < height; y++) {
        // The cast makes the whole offset multiply in size_t, so large frames don't overflow int.
        // With height 3, y = 0 reads row 2 and y = 2 reads row 0.
        const unsigned char* src = rgba + (size_t)(height - 1 - y) * width * 4;
        unsigned char* dst = rgb + (size_t)y * width * 3;
        for (int x = 0; x < width; x++) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
}
