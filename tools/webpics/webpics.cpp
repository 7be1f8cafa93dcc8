// webpics STAGE OUT: copies the catalogue's border-clamped pictures from the
// stage folder STAGE to OUT with their outermost texels (columns for a
// picture clamped along S, columns and rows along S and T) made transparent
// black. WebGL has no clamp-to-border; clamped to its edge instead, a
// picture whose edge is transparent black samples what the border colour
// gives (but for the filter's rounding), so the browser's picture matches the
// desktop's except for the colour of that one texel at the picture's edge.
// Prints one line per picture with the texels it changed.

#include <lodepng.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "demo/catalogue.h"

// ---------------------------------------------------------------- constants

enum Wrap { WRAP_KEEP, WRAP_BORDER_ST, WRAP_BORDER_S, WRAP_MIRROR_ST, WRAP_REPEAT_ST, WRAP_EDGE_ST };

struct s_picture {
    const char* file;
    Wrap wrap;
};

#define WEBPICS_ENTRY(file, global, width, height, wrap, generator, variant, kind, fade, cells) {file, wrap},
static const s_picture kPictures[] = {CATALOGUE_PICTURES(WEBPICS_ENTRY)};

// ---------------------------------------------------------------- internal functions

// Clears texel (x, y); true when it was not transparent black already.
static bool clear(unsigned char* rgba, unsigned width, unsigned x, unsigned y)
{
    unsigned char* p = rgba + ((size_t)y * width + x) * 4;
    bool was = p[0] || p[1] || p[2] || p[3];
    p[0] = p[1] = p[2] = p[3] = 0;
    return was;
}

static int convert(const std::string& from, const std::string& to, bool rows)
{
    unsigned char* rgba = nullptr;
    unsigned w = 0, h = 0;
    unsigned error = lodepng_decode32_file(&rgba, &w, &h, from.c_str());
    if (error != 0) {
        printf("webpics: cannot read %s: %s\n", from.c_str(), lodepng_error_text(error));
        return -1;
    }
    int changed = 0;
    for (unsigned y = 0; y < h; y++)
        changed += clear(rgba, w, 0, y) + clear(rgba, w, w - 1, y);
    if (rows)
        for (unsigned x = 0; x < w; x++)
            changed += clear(rgba, w, x, 0) + clear(rgba, w, x, h - 1);
    error = lodepng_encode32_file(to.c_str(), rgba, w, h);
    free(rgba);
    if (error != 0) {
        printf("webpics: cannot write %s: %s\n", to.c_str(), lodepng_error_text(error));
        return -1;
    }
    return changed;
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: webpics STAGE OUT\n");
        return 2;
    }
    for (const s_picture& p : kPictures) {
        if (p.wrap != WRAP_BORDER_ST && p.wrap != WRAP_BORDER_S)
            continue;
        int changed = convert(std::string(argv[1]) + "/" + p.file, std::string(argv[2]) + "/" + p.file,
                              p.wrap == WRAP_BORDER_ST);
        if (changed < 0)
            return 1;
        printf("%s: %d edge texels made transparent\n", p.file, changed);
    }
    return 0;
}
