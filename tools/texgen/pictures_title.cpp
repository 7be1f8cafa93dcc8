// Pictures of the opening and closing scenes: clock, logo, intro cards and
// title, the signature, the outro, and the plain data pictures.

#include "tools/texgen/texgen_font.h"
#include "tools/texgen/texgen_pictures.h"

#include <algorithm>
#include <cmath>

// Draws the show's opening and closing pictures, one pic_ function for each, onto a canvas that
// make_cell in texgen.cpp hands over. Most build coverage masks from rings, segments, discs and
// text, lay a blurred copy down as glow, then paint the crisp shape over it in a flat colour or
// gradient, so the order of paint calls is the stacking order. The others compute each pixel from
// a formula. Colour is kept premultiplied by alpha throughout. Positions are mostly absolute
// pixels, so a new size in the catalogue needs new numbers here. Nothing is kept between calls,
// and grain, stars and noise come from hashes of position or index, so a picture comes out the
// same in any order of drawing.
static const float kPi = 3.14159265f;

// ---- shared pieces ----

void logo_emblem(s_mask* m, float cx, float cy, float r)
{
    // Every measure is a fraction of r, so the clock-sized and the logo-sized emblem keep the same
    // proportions.
    mask_ring(m, cx, cy, r * 0.92f, r * 0.07f);
    // The M drawn as one waveform: a signal that becomes the letter.
    std::vector<float> w = {
        cx - r * 0.80f, cy + r * 0.05f, cx - r * 0.60f,
        cy + r * 0.05f, cx - r * 0.45f, cy - r * 0.45f,
        cx - r * 0.22f, cy + r * 0.12f, cx,
        cy - r * 0.20f, cx + r * 0.22f, cy + r * 0.12f,
        cx + r * 0.45f, cy - r * 0.45f, cx + r * 0.60f,
        cy + r * 0.05f, cx + r * 0.80f, cy + r * 0.05f,
    };
    // The list holds x, y pairs, though its rows break in the middle of some: nine points,
    // mirrored about cx, with y growing downwards. With r = 170 and cy = 256 the two peaks lie at
    // y = 179.5.
    mask_polyline(m, w, r * 0.075f, false);
    // The legs of the M, so the letter reads.
    mask_segment(m, cx - r * 0.45f, cy - r * 0.45f, cx - r * 0.45f, cy + r * 0.50f, r * 0.075f);
    // Both legs start exactly on a peak of the wave and share its width, so the joints show no
    // step. Moving a peak in the list means moving its leg too.
    mask_segment(m, cx + r * 0.45f, cy - r * 0.45f, cx + r * 0.45f, cy + r * 0.50f, r * 0.075f);
}

// Paints the mask with a vertical gradient, composited over what the canvas already holds. Rows at
// or above y0 take the top colour, rows at or below y1 the bottom one; with y0 = 90 and y1 = 420,
// row 255 gets an even mix. y0 and y1 must differ, and the mask must have the canvas's size,
// because it is indexed by the canvas's width.
void paint_vgrad(s_canvas* c, const s_mask& m, s_rgb top, s_rgb bottom, float y0, float y1, float alpha)
{
    for (int y = 0; y < c->h; y++) {
        s_rgb col = rgb_mix(top, bottom, clamp01((y - y0) / (y1 - y0)));
        for (int x = 0; x < c->w; x++) {
            float a = clamp01(m.v[(size_t)y * c->w + x] * alpha);
            if (a <= 0.0f)
                continue;
            float* p = canvas_at(c, x, y);
            // The canvas colour already contains its alpha, so only the new colour is multiplied
            // by a. Painting a = 0.5 over a pixel of alpha 0.4 leaves alpha 0.5 + 0.4 * 0.5 = 0.7.
            p[0] = col.r * a + p[0] * (1.0f - a);
            p[1] = col.g * a + p[1] * (1.0f - a);
            p[2] = col.b * a + p[2] * (1.0f - a);
            p[3] = a + p[3] * (1.0f - a);
        }
    }
}

// Adds a blurred copy of the mask as light. The caller's mask stays sharp, so the same one can be
// painted crisply afterwards; called after that, the glow would lie on top of the shape and tint
// it.
void paint_glow(s_canvas* c, const s_mask& m, float sigma, s_rgb col, float gain, float alphagain)
{
    s_mask g = m;
    mask_blur(&g, sigma);
    canvas_add(c, g, col, gain, alphagain);
}

// Largest pixel size not above the one for cap height that keeps the text
// within maxw.
static float fit_size(e_face face, float cap, const char* text, float maxw, float tracking = 0)
{
    // Measures once at the size wanted for the cap height and shrinks in proportion if that is too
    // wide: text 1200 wide at size 200 with maxw 600 comes back as 100. Text that fits is never
    // enlarged.
    float size = font_size_for_cap(face, cap);
    float w = font_measure(face, size, text, tracking);
    return w > maxw ? size * maxw / w : size;
}

// ---- clock ----

void pic_clock(s_canvas* c, int)
{
    // The face is written straight into the pixels, replacing what is there, so it has to come
    // before all the compositing further down.
    const float cx = 512, cy = 512, R = 500;
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    s_rgb deep = rgb_hex(PAL_GROUND_DEEP), ground = rgb_hex(PAL_GROUND);
    // Face: a dark glass disc, lighter towards the top-left.
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float r = std::hypot(dx, dy);
            // Coverage falls from 1 to 0 over one pixel across the edge: 1 at r = 499.5, a half at
            // 500, 0 at 500.5. This smooths the outline without oversampling.
            float cov = clamp01(0.5f - (r - R));
            if (cov <= 0)
                continue;
            float t = clamp01(r / R);
            // Falls along the diagonal: about 0.85 at the top-left of the rim, 0.5 in the centre,
            // 0.15 at the bottom-right.
            float light = clamp01(0.5f - (dx + dy) / (4 * R));
            // Squaring t keeps the middle of the dial even and gathers the darkening near the rim:
            // halfway out, only a quarter of the deep colour is mixed in.
            s_rgb col = rgb_mix(ground, deep, t * t);
            col = rgb_mix(col, rgb_hex(0x18264a), light * 0.35f);
            float* p = canvas_at(c, x, y);
            p[0] = col.r * cov;
            p[1] = col.g * cov;
            p[2] = col.b * cov;
            p[3] = cov;
        }
    s_mask rim = mask_make(c->w, c->h);
    mask_ring(&rim, cx, cy, R - 8, 2.5f);
    mask_ring(&rim, cx, cy, R - 24, 0.8f, 0.6f);
    s_mask ticks = mask_make(c->w, c->h), hours = mask_make(c->w, c->h);
    for (int i = 0; i < 60; i++) {
        // The quarter turn taken off puts i = 0 at the top. Since y grows downwards, rising angles
        // run clockwise, so i = 15 points right, to three o'clock.
        float a = i * 2 * kPi / 60 - kPi / 2;
        float ca = std::cos(a), sa = std::sin(a);
        // Hour bars and minute ticks end on the same circle, radius 462. They go into separate
        // masks because they get different colours and only the hours glow.
        if (i % 5 == 0)
            mask_segment(&hours, cx + ca * 418, cy + sa * 418, cx + ca * 462, cy + sa * 462, 5.0f);
        else
            mask_segment(&ticks, cx + ca * 448, cy + sa * 448, cx + ca * 462, cy + sa * 462, 1.6f);
    }
    s_mask numerals = mask_make(c->w, c->h);
    float size = font_size_for_cap(FACE_BOLD, 56);
    for (int h = 1; h <= 12; h++) {
        float a = h * 2 * kPi / 12 - kPi / 2;
        char txt[4];
        snprintf(txt, sizeof txt, "%d", h);
        // The 28 is half the cap height of 56. It lowers the baseline so that the digits, not
        // their feet, are centred on the circle of radius 362: the 3 has its baseline at y = 540
        // for a middle at 512.
        font_draw(&numerals, FACE_BOLD, size, txt, cx + std::cos(a) * 362, cy + std::sin(a) * 362 + 28,
                  ALIGN_CENTER);
    }
    s_mask brand = mask_make(c->w, c->h);
    font_draw(&brand, FACE_LIGHT, font_size_for_cap(FACE_LIGHT, 22), "MORVELT", cx, 652, ALIGN_CENTER, 9.0f);
    mask_ring(&brand, cx, cy, 130, 1.0f, 0.45f);
    mask_disc(&brand, cx, cy, 14);

    paint_glow(c, rim, 10, cyan, 1.2f, 0.0f);
    canvas_over(c, rim, rgb_mix(cyan, rgb_hex(0xffffff), 0.3f), 1.0f);
    canvas_over(c, ticks, rgb_mix(cyan, rgb_hex(0xffffff), 0.2f), 0.9f);
    paint_glow(c, hours, 6, cyan, 1.0f, 0.0f);
    canvas_over(c, hours, rgb_hex(PAL_TEXT), 1.0f);
    // The twelve o'clock bar in magenta: the start of the song.
    s_mask twelve = mask_make(c->w, c->h);
    // The same bar as i = 0 in the loop above, so it covers the pale one exactly, provided it is
    // painted after the hours.
    mask_segment(&twelve, cx, cy - 418, cx, cy - 462, 5.0f);
    paint_glow(c, twelve, 8, magenta, 1.5f, 0.0f);
    canvas_over(c, twelve, rgb_mix(magenta, rgb_hex(0xffffff), 0.3f), 1.0f);
    paint_glow(c, numerals, 5, cyan, 0.6f, 0.0f);
    canvas_over(c, numerals, rgb_hex(PAL_TEXT), 1.0f);
    canvas_over(c, brand, rgb_mix(cyan, rgb_hex(0xffffff), 0.4f), 0.8f);
    // The rim's glow ends with the dial: nothing outside radius 505.
    s_mask dial = mask_make(c->w, c->h);
    mask_disc(&dial, cx, cy, 504.5f);
    // Must stay the last step, since it trims what is already painted; a glow added later would
    // spill past the dial again.
    canvas_multiply(c, dial);
}

// ---- logo ----

struct s_logo {
    // Two masks of the same size, one for the emblem and one for the lettering. The three logo
    // pictures all start from them, which keeps fill, halo and normals aligned pixel for pixel.
    s_mask emblem, word;
};

static s_logo logo_masks(int w, int h)
{
    s_logo l = {mask_make(w, h), mask_make(w, h)};
    logo_emblem(&l.emblem, 236, 256, 170);
    // The word starts at x = 440 and may be 540 wide, so it ends near 980 at the latest. The limit
    // on width may make the caps lower than 120.
    float size = fit_size(FACE_BOLD, 120, "MORVELT", 540);
    font_draw(&l.word, FACE_BOLD, size, "MORVELT", 440, 300, ALIGN_LEFT);
    return l;
}

void pic_mvt(s_canvas* c, int)
{
    s_logo l = logo_masks(c->w, c->h);
    s_mask all = l.emblem;
    // Takes the larger coverage of the two instead of their sum, so overlapping parts cannot
    // exceed full coverage.
    mask_max(&all, l.word);
    paint_vgrad(c, all, rgb_hex(0xffffff), rgb_mix(rgb_hex(PAL_CYAN), rgb_hex(0xffffff), 0.45f), 90, 420,
                1.0f);
}

void pic_mvt2(s_canvas* c, int)
{
    s_logo l = logo_masks(c->w, c->h);
    s_mask all = l.emblem;
    mask_max(&all, l.word);
    s_mask halo = all;
    // The blur leaves only about half the coverage along a straight outline, so the gain of 2.2
    // brings the halo back to full strength there before it fades. The logo is cut out last, so
    // that this picture holds the light around the letters and pic_mvt the letters themselves.
    mask_blur(&halo, 18);
    mask_scale(&halo, 2.2f);
    mask_cut(&halo, all);
    // Magenta on the left, cyan on the right, like the show's two lights.
    s_canvas glow = canvas_make(c->w, c->h);
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float v = clamp01(halo.v[(size_t)y * c->w + x]);
            s_rgb col = rgb_mix(rgb_hex(PAL_MAGENTA), rgb_hex(PAL_CYAN), x / (float)c->w);
            float* p = canvas_at(&glow, x, y);
            // The gain can push the halo above 1, so v was clamped first; colour and alpha use the
            // same v and stay a valid premultiplied pair.
            p[0] = col.r * v;
            p[1] = col.g * v;
            p[2] = col.b * v;
            p[3] = v;
        }
    canvas_over_canvas(c, glow);
}

void pic_mvtnormal(s_canvas* c, int)
{
    s_logo l = logo_masks(c->w, c->h);
    s_mask height = l.emblem;
    mask_max(&height, l.word);
    s_mask inner = height;
    mask_blur(&inner, 5);
    // Bevel: the blur rounds the edges, the coverage keeps the outline.
    // Heights below one step of the alpha byte are ground, so that the
    // normals are flat wherever A reads 0.
    for (size_t i = 0; i < height.v.size(); i++) {
        // The blurred copy is low near an outline and high deep inside a stroke, which gives the
        // slope. Full height is reached where it gets to 0.8, so broad strokes have a flat top.
        // Multiplying by the sharp coverage keeps the height at zero outside the letters.
        height.v[i] = height.v[i] * smoothstep01(0.0f, 0.8f, inner.v[i]);
        if (height.v[i] < 0.5f / 255.0f)
            height.v[i] = 0.0f;
    }
    const float strength = 9.0f;
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            // Reads outside the picture return the nearest edge pixel, so the differences below
            // work on the border without a special case.
            auto H = [&](int xx, int yy) {
                xx = std::max(0, std::min(c->w - 1, xx));
                yy = std::max(0, std::min(c->h - 1, yy));
                return height.v[(size_t)yy * c->w + xx];
            };
            // Central difference over two pixels, hence the 0.5. A height rising by 0.1 per pixel
            // gives gx = 0.9, a normal leaning left by 0.9 / 1.345 = 0.67, and a stored red of
            // about 0.17. A larger strength makes the bevel look steeper.
            float gx = (H(x + 1, y) - H(x - 1, y)) * 0.5f * strength;
            float grow = (H(x, y + 1) - H(x, y - 1)) * 0.5f * strength;
            // Normal y points to the top of the picture, against the rows.
            float nx = -gx, ny = grow, nz = 1.0f;
            float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            float* p = canvas_at(c, x, y);
            // Packs components of -1 .. 1 into 0 .. 1. Flat ground becomes 0.5, 0.5, 1.
            p[0] = nx / len * 0.5f + 0.5f;
            p[1] = ny / len * 0.5f + 0.5f;
            p[2] = nz / len * 0.5f + 0.5f;
            // Alpha carries the height itself, so one texture gives both the normal and the shape.
            p[3] = clamp01(H(x, y));
        }
}

// ---- intro ----

void pic_introbg(s_canvas* c, int)
{
    s_rgb deep = rgb_hex(PAL_GROUND_DEEP), ground = rgb_hex(PAL_GROUND);
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    // The clouds are soft: drawn at half size and scaled up, which keeps the
    // picture quick to make.
    const int hw = c->w / 2, hh = c->h / 2;
    std::vector<s_rgb> half((size_t)hw * hh);
    for (int y = 0; y < hh; y++)
        for (int x = 0; x < hw; x++) {
            // One unit of noise spans 160 half-size pixels, so 320 in the finished picture.
            float u = (x + 0.5f) / 160.0f, v = (y + 0.5f) / 160.0f;
            // Domain warp: clouds drawn through a slowly bent space.
            float wx = fbm_turned(u * 0.5f, v * 0.5f, 4, 7) - 0.5f;
            // Another offset and seed than for wx, so the two bends are unrelated; with equal ones
            // the space would only shift along a diagonal. Taking off 0.5 lets the warp push both
            // ways.
            float wy = fbm_turned(u * 0.5f + 5.2f, v * 0.5f + 1.3f, 4, 8) - 0.5f;
            float n1 = fbm_turned(u + wx * 2.2f, v + wy * 2.2f, 6, 11);
            float n2 = fbm_turned(u * 1.2f - wy * 1.8f + 3.0f, v * 1.2f + wx * 1.8f, 6, 23);
            // Lighter towards the bottom: with n1 at 0.5, t runs from 0.25 in the top row to
            // nearly 0.7 in the last, and the clouds shift it either way.
            float t = clamp01(0.25f + (y / (float)hh) * 0.45f + (n1 - 0.5f) * 0.5f);
            s_rgb col = rgb_mix(deep, ground, t);
            float cy1 = smoothstep01(0.44f, 0.8f, n1), mg = smoothstep01(0.48f, 0.84f, n2);
            // Thin bright filaments where the clouds fold.
            float fil = std::exp(-std::fabs(n1 - 0.6f) * 40.0f) * cy1 * 0.6f;
            // Light is added to the ground colour, not mixed with it. The filament term peaks at
            // n1 = 0.6 and drops to about a third once n1 is 0.025 away, which is what makes the
            // lines thin.
            col.r += cyan.r * (cy1 * 0.14f + fil * 0.1f) + magenta.r * mg * 0.13f;
            col.g += cyan.g * (cy1 * 0.14f + fil * 0.1f) + magenta.g * mg * 0.13f;
            col.b += cyan.b * (cy1 * 0.14f + fil * 0.1f) + magenta.b * mg * 0.13f;
            half[(size_t)y * hw + x] = col;
        }
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            // Lines up pixel centres of the two sizes: x = 5 lands at 2.25, a quarter of the way
            // from sample 2 to sample 3. The upper limit stays just below hw - 1 so that ix + 1 is
            // still inside the row; fy does the same for iy + 1.
            float fx = std::max(0.0f, std::min(hw - 1.001f, x * 0.5f - 0.25f));
            float fy = std::max(0.0f, std::min(hh - 1.001f, y * 0.5f - 0.25f));
            int ix = (int)fx, iy = (int)fy;
            float tx = fx - ix, ty = fy - iy;
            const s_rgb& a = half[(size_t)iy * hw + ix];
            const s_rgb& b = half[(size_t)iy * hw + ix + 1];
            const s_rgb& d = half[(size_t)(iy + 1) * hw + ix];
            const s_rgb& e = half[(size_t)(iy + 1) * hw + ix + 1];
            s_rgb col = rgb_mix(rgb_mix(a, b, tx), rgb_mix(d, e, tx), ty);
            // Faint fine grain.
            float g = (hashf(x, y, 31) - 0.5f) * 0.012f;
            float* p = canvas_at(c, x, y);
            // One grain value for all three channels, so it changes brightness and not hue.
            p[0] = col.r + g;
            p[1] = col.g + g;
            p[2] = col.b + g;
            p[3] = 1.0f;
        }
    // A few faint distant points of light.
    s_mask stars = mask_make(c->w, c->h);
    for (int i = 0; i < 260; i++) {
        // The second argument gives each star separate values for x, y and brightness from the one
        // index.
        float x = hashf(i, 1, 77) * c->w, y = hashf(i, 2, 77) * c->h;
        float b = hashf(i, 3, 77);
        // Brightness grows with the square of b, so faint stars outnumber bright ones: b = 0.5
        // gives 0.375, b = 1 gives 0.75.
        mask_disc(&stars, x, y, 0.6f + b * 0.9f, 0.25f + 0.5f * b * b);
    }
    canvas_add(c, stars, rgb_mix(cyan, rgb_hex(0xffffff), 0.6f), 0.6f, 0.0f);
}

// A line of text with a soft glow of its colour, centred.
static void text_card(s_canvas* c, e_face face, float cap, const char* text, float tracking, float baseline,
                      s_rgb col, s_rgb glow)
{
    s_mask m = mask_make(c->w, c->h);
    // Room for the glow at both ends: the card fades out before its edges.
    float size = fit_size(face, cap, text, c->w - 160.0f, tracking);
    font_draw(&m, face, size, text, c->w * 0.5f, baseline, ALIGN_CENTER, tracking);
    // The blur follows the cap height asked for, 8.8 pixels for 110 and 4.8 for 60, so small
    // lettering is not drowned in its glow.
    paint_glow(c, m, cap * 0.08f, glow, 0.9f, 0.5f);
    canvas_over(c, m, col, 1.0f);
}

void pic_introtext(s_canvas* c, int arg)
{
    // The argument picks the card, and any value other than 0 or 1 gives the third. make_cell adds
    // the cell's number to it, so one catalogue entry can stack the cards as an atlas. Each
    // baseline is 128 plus half the cap height asked for, which centres the line on y = 128.
    s_rgb white = rgb_hex(PAL_TEXT), cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    if (arg == 0)
        text_card(c, FACE_BOLD, 110, "MORVELT", 12, 128 + 55, white, cyan);
    else if (arg == 1)
        text_card(c, FACE_LIGHT, 60, "PRESENTS", 28, 128 + 30, white, magenta);
    else
        text_card(c, FACE_CONDBOLD, 70, "THE LIFE OF A SONG", 10, 128 + 35, white, cyan);
}

void pic_title(s_canvas* c, int)
{
    const char* title = "OSKAVELDE";
    s_mask m = mask_make(c->w, c->h);
    // As large as the width allows (caps about 150 px), centred on y = 192.
    float size = fit_size(FACE_BOLD, 190, title, 1360, 8);
    // Recovers the cap height that the fitted size really gives, by dividing by the size for a cap
    // of one pixel. It relies on size and cap height being proportional. The baseline then goes
    // half of it below 192.
    float cap = size / font_size_for_cap(FACE_BOLD, 1.0f);
    font_draw(&m, FACE_BOLD, size, title, 768, 192 + cap * 0.5f, ALIGN_CENTER, 8);
    s_mask line = mask_make(c->w, c->h);
    mask_segment(&line, 240, 320, 1296, 320, 1.5f);
    // The wide magenta glow goes first and the narrow cyan one on it, so the colour turns from
    // cyan near the letters to magenta further out.
    paint_glow(c, m, 14, rgb_hex(PAL_MAGENTA), 0.7f, 0.5f);
    paint_glow(c, m, 4, rgb_hex(PAL_CYAN), 0.6f, 0.5f);
    paint_vgrad(c, m, rgb_hex(0xffffff), rgb_mix(rgb_hex(PAL_CYAN), rgb_hex(0xffffff), 0.35f), 100, 290,
                1.0f);
    paint_glow(c, line, 4, rgb_hex(PAL_CYAN), 1.0f, 0.5f);
    canvas_over(c, line, rgb_hex(PAL_TEXT), 0.9f);
}

void pic_dot(s_canvas* c, int)
{
    const float sigma = 34.0f;
    // The bell curve's value 128 pixels from the centre, about 0.0008. Subtracting it and
    // rescaling makes the dot reach exactly 0 there and still 1 in the middle; otherwise the
    // square's border could show as a faint step under additive drawing. Corners would go negative
    // and are clamped.
    float edge = std::exp(-128.0f * 128.0f / (2 * sigma * sigma));
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float dx = x + 0.5f - 128, dy = y + 0.5f - 128;
            float v = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            v = clamp01((v - edge) / (1 - edge));
            float* p = canvas_at(c, x, y);
            p[0] = p[1] = p[2] = p[3] = v;
        }
}

void pic_rgbline(s_canvas* c, int)
{
    // Centre lines of the red, green and blue lines, in that order, three pixels apart. The halves
    // match pixel centres, so each peak falls on one row: 29, 32 and 35.
    const float rows[3] = {29.5f, 32.5f, 35.5f};
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float fade = smoothstep01(0, 128, x + 0.5f) * smoothstep01(0, 128, c->w - x - 0.5f);
            float* p = canvas_at(c, x, y);
            float a = 0;
            for (int k = 0; k < 3; k++) {
                float d = y + 0.5f - rows[k];
                // A narrow core plus a weak, wide tail. Three pixels away about 0.25 is left, so
                // neighbouring colours run into each other. The peak is 1.3.
                float v = std::exp(-d * d / (2 * 1.3f * 1.3f)) + 0.3f * std::exp(-std::fabs(d) / 6);
                p[k] = v * fade;
                // Alpha follows the brightest channel before the fade, so the fade is applied to
                // it just once, below.
                a = std::max(a, v);
            }
            p[3] = clamp01(a * fade);
        }
}

// ---- signature ----

// The signature's pen path: strokes of control points in a 1024 x 512
// picture, written in this order.
static std::vector<std::vector<float>> signature_strokes()
{
    std::vector<std::vector<float>> strokes = {
        // M, o and r in one line. The r is a stem down to the baseline with
        // a short arm flicked up off it, and the pen lifts there: an arm
        // that ran on into the v's first stroke would close an arch, and the
        // word would read "Monvelt".
        {80, 345, 105, 250, 125, 150, 140, 200, 160, 300, 180, 210, 205, 150, 218, 230, 232, 330, 252, 318,
         270, 290, 285, 268, 305, 280, 300, 325, 278, 330, 268, 300, 290, 272, 320, 278, 332, 262, 335, 296,
         337, 330, 339, 300, 348, 280, 360, 270, 374, 270},
        // "velt"
        {390, 268, 396, 290, 404, 330, 418, 300, 432, 272, 446, 300, 470, 290, 466, 268, 448, 275, 444, 310,
         465, 332, 492, 318, 515, 250, 535, 150, 525, 128, 510, 160, 512, 260, 525, 330, 548, 322, 562, 260,
         574, 185, 572, 260, 576, 322, 592, 333, 618, 315},
        // the t's cross
        {548, 232, 578, 228, 612, 222},
        // underline flourish
        {96, 392, 240, 404, 420, 400, 620, 380, 760, 350, 850, 326},
    };
    // Scale the sketch (x 80 .. 850, y 128 .. 404) to fill the picture,
    // keeping the pen's glow inside it.
    for (auto& s : strokes)
        for (size_t i = 0; i < s.size(); i += 2) {
            // Moves the middle of the sketch, 465, 266, to the middle of the picture and enlarges
            // it by 1.14: x then runs from about 73 to 951 and y from 99 to 413. Changed control
            // points must be checked against these margins.
            s[i] = 512 + (s[i] - 465) * 1.14f;
            s[i + 1] = 256 + (s[i + 1] - 266) * 1.14f;
        }
    return strokes;
}

// One sample of the pen: where it is, when it gets there as a share of the whole signature, and
// how hard it presses.
struct s_penpoint {
    float x, y, order, pressure;
};

// Pen samples along every stroke; order runs 0 .. 1 over the inked length.
static std::vector<s_penpoint> signature_path()
{
    // Two passes are needed: order is a share of the total length, which is known only after all
    // strokes have been turned into points.
    std::vector<std::vector<float>> pts;
    float total = 0;
    for (auto& s : signature_strokes()) {
        pts.push_back(spline_points(s, 0.5f));
        auto& p = pts.back();
        for (size_t i = 2; i + 1 < p.size(); i += 2)
            total += std::hypot(p[i] - p[i - 2], p[i + 1] - p[i - 1]);
    }
    std::vector<s_penpoint> out;
    float run = 0;
    for (auto& p : pts) {
        float len = 0;
        for (size_t i = 2; i + 1 < p.size(); i += 2)
            len += std::hypot(p[i] - p[i - 2], p[i + 1] - p[i - 1]);
        float here = 0;
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            if (i >= 2)
                here += std::hypot(p[i] - p[i - 2], p[i + 1] - p[i - 1]);
            // s is the place within this stroke, while order spans all of them. Pressure starts at
            // 0, is released from over the first 4 percent, and drops to 30 percent of the swell
            // over the last 15. A stroke without length keeps s at 0 instead of dividing by zero.
            float s = len > 0 ? here / len : 0;
            // Pressure: light touch at both ends of a stroke, a slow swell.
            float pressure = smoothstep01(0, 0.04f, s) * (1 - 0.7f * smoothstep01(0.85f, 1, s)) *
                             (0.75f + 0.25f * std::sin(here * 0.02f));
            // Lifting the pen takes no time, as run counts inked length only. With strokes of 600,
            // 300 and 100, the middle of the second has order 0.75.
            out.push_back({p[i], p[i + 1], (run + here) / total, pressure});
        }
        run += len;
    }
    return out;
}

static float pen_radius(float pressure)
{
    // From 2 pixels at no pressure to 6.5 at full. The ink and its mask both use this, so they
    // stay in step.
    return 2.0f + 4.5f * pressure;
}

void pic_signature(s_canvas* c, int)
{
    s_mask ink = mask_make(c->w, c->h);
    for (const s_penpoint& p : signature_path())
        mask_disc(&ink, p.x, p.y, pen_radius(p.pressure));
    s_rgb amber = rgb_hex(PAL_AMBER);
    paint_glow(c, ink, 10, amber, 0.8f, 0.4f);
    canvas_over(c, ink, amber, 1.0f);
    // A thinner, paler line along the middle of the ink, at 35 percent of its radius, makes the
    // stroke look lit from within.
    s_mask core = mask_make(c->w, c->h);
    for (const s_penpoint& p : signature_path())
        mask_disc(&core, p.x, p.y, pen_radius(p.pressure) * 0.35f, 0.8f);
    canvas_over(c, core, rgb_hex(0xfff0d0), 0.8f);
}

void pic_signaturemask(s_canvas* c, int)
{
    // The mask reaches past the ink so that the glow beside a stroke also has an order and can
    // appear along with it.
    const float reach = 6.0f;
    // An order of 2 lies above any real one and marks pixels the pen has not reached. The first
    // sample to touch such a pixel wins the comparison below.
    std::vector<float> order((size_t)c->w * c->h, 2.0f), pressure((size_t)c->w * c->h, 0.0f);
    for (const s_penpoint& p : signature_path()) {
        float r = pen_radius(p.pressure) + reach;
        // Visits only the square around the sample, cut to the picture; the distance test then
        // narrows it to a disc.
        for (int y = std::max(0, (int)(p.y - r)); y <= std::min(c->h - 1, (int)(p.y + r)); y++)
            for (int x = std::max(0, (int)(p.x - r)); x <= std::min(c->w - 1, (int)(p.x + r)); x++) {
                if (std::hypot(x + 0.5f - p.x, y + 0.5f - p.y) > r)
                    continue;
                size_t i = (size_t)y * c->w + x;
                // The first time the pen passes a pixel decides its order.
                if (p.order < order[i]) {
                    order[i] = p.order;
                    pressure[i] = p.pressure;
                }
            }
    }
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            size_t i = (size_t)y * c->w + x;
            float* px = canvas_at(c, x, y);
            if (order[i] > 1.0f)
                continue;
            // Order is split over two channels as a 16-bit number, since one byte would give only
            // 256 steps: 0.5 becomes 32768, stored as red 128 and green 0. A reader must join both
            // bytes again, and dither or blending between pixels would spoil the low one.
            unsigned v = (unsigned)std::lround(clamp01(order[i]) * 65535.0f);
            px[0] = (v >> 8) / 255.0f;
            px[1] = (v & 255) / 255.0f;
            px[2] = clamp01(pressure[i]);
            px[3] = 1.0f;
        }
}

void pic_sigdate(s_canvas* c, int)
{
    s_mask m = mask_make(c->w, c->h);
    font_draw(&m, FACE_LIGHT, font_size_for_cap(FACE_LIGHT, 48), "12.10.2024", 256, 64 + 24, ALIGN_CENTER, 6);
    paint_glow(c, m, 4, rgb_hex(PAL_AMBER), 0.9f, 0.4f);
    canvas_over(c, m, rgb_mix(rgb_hex(PAL_AMBER), rgb_hex(0xffffff), 0.35f), 1.0f);
}

// ---- outro ----

void pic_morvelt1(s_canvas* c, int)
{
    s_mask m = mask_make(c->w, c->h);
    float size = fit_size(FACE_BOLD, 170, "MORVELT", 940, 10);
    font_draw(&m, FACE_BOLD, size, "MORVELT", 512, 256 + 60, ALIGN_CENTER, 10);
    // The small line has a mask of its own because its colour and glow differ from the wordmark's.
    s_mask sub = mask_make(c->w, c->h);
    font_draw(&sub, FACE_LIGHT, font_size_for_cap(FACE_LIGHT, 30), "thank you for watching", 512, 395,
              ALIGN_CENTER, 4);
    paint_glow(c, m, 16, rgb_hex(PAL_MAGENTA), 0.6f, 0.4f);
    paint_glow(c, m, 5, rgb_hex(PAL_CYAN), 0.5f, 0.4f);
    paint_vgrad(c, m, rgb_hex(0xffffff), rgb_mix(rgb_hex(PAL_CYAN), rgb_hex(0xffffff), 0.4f), 150, 330, 1.0f);
    paint_glow(c, sub, 3, rgb_hex(PAL_CYAN), 0.6f, 0.3f);
    canvas_over(c, sub, rgb_hex(PAL_TEXT), 0.95f);
}

void pic_morvelt2(s_canvas* c, int)
{
    s_mask m = mask_make(c->w, c->h);
    // Radius 205 about 256 leaves some 50 pixels on each side for the widest glow to fade out.
    logo_emblem(&m, 256, 256, 205);
    paint_glow(c, m, 14, rgb_hex(PAL_MAGENTA), 0.8f, 0.5f);
    paint_glow(c, m, 4, rgb_hex(PAL_CYAN), 0.5f, 0.5f);
    paint_vgrad(c, m, rgb_hex(0xffffff), rgb_mix(rgb_hex(PAL_CYAN), rgb_hex(0xffffff), 0.4f), 40, 470, 1.0f);
}

void pic_morveltbg(s_canvas* c, int)
{
    s_rgb deep = rgb_hex(PAL_GROUND_DEEP), ground = rgb_hex(PAL_GROUND);
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    // The horizon lies 440 pixels of the show above its bottom, where the
    // outro's rays and sparks start: above the wordmark, which stands on the
    // dark ground below it.
    const float hx = 480, hy = 320;
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            s_rgb col = rgb_mix(deep, ground, smoothstep01(0, hy, fy) * 0.9f);
            // Below the horizon the colour returns to the deep tone. The mix starts at zero there,
            // so no seam shows.
            if (fy > hy)
                col = rgb_mix(col, deep, smoothstep01(hy, c->h, fy));
            float dy = fy - hy;
            float band = std::exp(-dy * dy / (2 * 14.0f * 14.0f));
            // A broad haze on the horizon, centred on hx, while the band above it runs along the
            // full width at equal strength.
            float wide = std::exp(-dy * dy / (2 * 70.0f * 70.0f)) *
                         std::exp(-(fx - hx) * (fx - hx) / (2 * 380.0f * 380.0f));
            float side = clamp01(fx / c->w);
            s_rgb glow = rgb_mix(magenta, cyan, side);
            float ang = std::atan2(fy - hy, fx - hx);
            // Above the horizon the angle covers half a turn, which gives nine rays; the inner
            // sine makes their widths uneven.
            float rays = 0.5f + 0.5f * std::sin(ang * 18.0f + std::sin(ang * 5.0f) * 2.0f);
            float raymask = fy < hy ? std::exp(-std::hypot(fx - hx, fy - hy) / 420.0f) : 0.0f;
            // At the middle of the horizon the three parts add up to 0.64 at most, so the glow
            // colour never goes in at full strength.
            float k = band * 0.35f + wide * 0.22f + rays * raymask * 0.07f;
            col.r += glow.r * k;
            col.g += glow.g * k;
            col.b += glow.b * k;
            float* p = canvas_at(c, x, y);
            p[0] = col.r;
            p[1] = col.g;
            p[2] = col.b;
            p[3] = 1.0f;
        }
}

void pic_blackbg(s_canvas* c, int)
{
    canvas_fill(c, {0, 0, 0});
}

void pic_noise(s_canvas* c, int)
{
    // Each channel has its own seed, giving four unrelated noises in one picture. The top byte of
    // the hash divided by 255 rounds back to the same byte, so the stored values are even over 0
    // .. 255.
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++)
            for (int k = 0; k < 4; k++)
                canvas_at(c, x, y)[k] = (hash3(x, y, 9000 + k) >> 24) / 255.0f;
}
