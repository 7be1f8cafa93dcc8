#pragma once
// The generators of the show's pictures, one function a picture, and the
// catalogue that names them. Each generator draws into a canvas of the
// catalogue's size; arg tells variants of one generator apart.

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

// pictures_title.cpp
void pic_clock(s_canvas* c, int arg);
void pic_mvt(s_canvas* c, int arg);
void pic_mvt2(s_canvas* c, int arg);
void pic_mvtnormal(s_canvas* c, int arg);
void pic_introbg(s_canvas* c, int arg);
void pic_introtext(s_canvas* c, int arg);
void pic_title(s_canvas* c, int arg);
void pic_dot(s_canvas* c, int arg);
void pic_rgbline(s_canvas* c, int arg);
void pic_signature(s_canvas* c, int arg);
void pic_signaturemask(s_canvas* c, int arg);
void pic_sigdate(s_canvas* c, int arg);
void pic_morvelt1(s_canvas* c, int arg);
void pic_morvelt2(s_canvas* c, int arg);
void pic_morveltbg(s_canvas* c, int arg);
void pic_blackbg(s_canvas* c, int arg);
void pic_noise(s_canvas* c, int arg);

// pictures_scenes.cpp
void pic_cables(s_canvas* c, int arg);
void pic_fibres(s_canvas* c, int arg);
void pic_scopeoverlay(s_canvas* c, int arg);
void pic_amplifier(s_canvas* c, int arg);
void pic_ampicon(s_canvas* c, int arg);
void pic_neon(s_canvas* c, int arg);
void pic_hand(s_canvas* c, int arg);
void pic_flare(s_canvas* c, int arg);
void pic_credits(s_canvas* c, int arg);
void pic_grid(s_canvas* c, int arg);
void pic_studio(s_canvas* c, int arg);
void pic_cdlabel(s_canvas* c, int arg);
void pic_cdoverlay(s_canvas* c, int arg);
void pic_ledfont(s_canvas* c, int arg);
void pic_hotoverlay(s_canvas* c, int arg);
void pic_numbers(s_canvas* c, int arg);
void pic_spacebg(s_canvas* c, int arg);
void pic_mountains(s_canvas* c, int arg);
void pic_ground(s_canvas* c, int arg);
