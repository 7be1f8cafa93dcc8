#pragma once
// The generators of the show's pictures, one function a picture, declared
// from the catalogue that names them (demo/catalogue.h). Each generator
// draws into a canvas of the catalogue's size; arg tells variants of one
// generator apart.

#include "demo/catalogue.h"
#include "tools/texgen/texgen_canvas.h"

typedef void (*t_picture_fn)(s_canvas* c, int arg);

// How a picture's four channels are meant: decides dithering and how the
// review sheet shows it.
enum e_kind {
    KIND_LAYER,   // premultiplied colour, A = coverage
    KIND_OPAQUE,  // A = 255 everywhere
    KIND_DATA,    // exact values (atlases, masks, noise, normals): no dither
};

struct s_picture {
    const char* name;
    int width, height;
    t_picture_fn fn;
    int arg;
    e_kind kind;
    // Free-standing layers fade to nothing over this many pixels at their
    // border, so that a glow never ends in a hard line where the player
    // clamps the texture to its transparent border.
    int fade = 0;
    // An atlas stacks this many cells of height / cells rows, top to
    // bottom: the generator draws cell k with arg + k, and each is faded,
    // premultiplied and dithered as a picture of its own would be.
    int cells = 1;
};

extern const s_picture texgen_pictures[];
extern const int texgen_numpictures;

// The palette of the whole show.
#define PAL_GROUND_DEEP 0x05070f
#define PAL_GROUND      0x0b1430
#define PAL_CYAN        0x20e8ff
#define PAL_MAGENTA     0xff2bd6
#define PAL_AMBER       0xffb040
#define PAL_TEXT        0xeafcff

// Shared pieces.
// Coverage of the group's emblem: a ring with an M-shaped waveform inside.
void logo_emblem(s_mask* m, float cx, float cy, float r);
// Vertical colour gradient over a coverage mask (over operator).
void paint_vgrad(s_canvas* c, const s_mask& m, s_rgb top, s_rgb bottom, float y0, float y1, float alpha);
// A copy of m blurred and added as light of colour col.
void paint_glow(s_canvas* c, const s_mask& m, float sigma, s_rgb col, float gain, float alphagain);

// The generators, one declaration for each picture line of the catalogue
// (a generator drawing several variants is declared once for each); their
// definitions are in pictures_title.cpp and pictures_scenes.cpp.
#define TEXGEN_DECLARE_GENERATOR(file, global, width, height, wrap, generator, ...) \
    void generator(s_canvas* c, int arg);
CATALOGUE_PICTURES(TEXGEN_DECLARE_GENERATOR)
#undef TEXGEN_DECLARE_GENERATOR
