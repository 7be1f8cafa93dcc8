#pragma once
// Text for the pictures: one type family (DejaVu Sans, from Debian's
// fonts-dejavu packages) rasterized with FreeType into coverage masks.

#include "tools/texgen/texgen_canvas.h"

enum e_face {
    FACE_BOOK,      // DejaVu Sans
    FACE_BOLD,      // DejaVu Sans Bold: titles, the logo
    FACE_CONDBOLD,  // DejaVu Sans Condensed Bold: credits, LED dots
    FACE_LIGHT,     // DejaVu Sans ExtraLight: small lines
    FACE_COUNT
};

enum e_align { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT };

// Finds and opens the faces for the calling thread (each drawing thread
// calls it once, and font_done at its end). Returns false (with a message)
// when a face is missing.
bool font_init();
void font_done();
// Pixel size at which the face's capital H is cap pixels tall.
float font_size_for_cap(e_face face, float cap);
// Advance width of a line of text at a pixel size, with extra tracking
// (pixels between letters).
float font_measure(e_face face, float size, const char* text, float tracking = 0.0f);
// Draws a line of text into a mask, antialiased, baseline at y. x is the
// left edge, the centre or the right edge per align. Returns its width.
float font_draw(s_mask* m, e_face face, float size, const char* text, float x, float y, e_align align,
                float tracking = 0.0f, float value = 1.0f);
// Draws text along a circle around (cx, cy) at radius r (the baseline),
// centred on angle a (radians, 0 = right, growing clockwise). Letters stand
// upright on the outside of the circle when outward is true (read clockwise
// along the top), else on its inside (read along the bottom).
void font_draw_arc(s_mask* m, e_face face, float size, const char* text, float cx, float cy, float r, float a,
                   bool outward, float tracking = 0.0f);
// Renders one character hinted and without antialiasing, the way a dot
// matrix shows it: bits[y * cellw + x] is 1 for a lit dot. The glyph is
// centred in a cell of cellw x cellh with its baseline on row baseline.
void font_draw_mono(e_face face, int size, unsigned ch, int cellw, int cellh, int baseline,
                    std::vector<unsigned char>* bits);
