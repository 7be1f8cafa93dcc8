// Pictures of the middle scenes: fibres and cables, the scope and the
// amplifier, neon and hands, credits, the CD studio, the LED display and
// the flight through space.

#include "tools/texgen/texgen_font.h"
#include "tools/texgen/texgen_pictures.h"

#include <algorithm>
#include <cmath>

static const float kPi = 3.14159265f;

// ---- helpers ----

static void put(s_canvas* c, int x, int y, s_rgb col, float a)
{
    float* p = canvas_at(c, x, y);
    p[0] = col.r;
    p[1] = col.g;
    p[2] = col.b;
    p[3] = a;
}

static void over_px(s_canvas* c, int x, int y, s_rgb col, float a)
{
    if (a <= 0.0f)
        return;
    float* p = canvas_at(c, x, y);
    p[0] = col.r * a + p[0] * (1 - a);
    p[1] = col.g * a + p[1] * (1 - a);
    p[2] = col.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

static void add_px(s_canvas* c, int x, int y, s_rgb col, float v, float alphagain)
{
    float* p = canvas_at(c, x, y);
    p[0] += col.r * v;
    p[1] += col.g * v;
    p[2] += col.b * v;
    p[3] = std::min(1.0f, p[3] + v * alphagain);
}

static s_rgb white()
{
    return {1, 1, 1};
}

// Cosine palette through cyan, magenta and amber for iridescence.
static s_rgb sheen(float t)
{
    return {0.55f + 0.45f * std::cos(2 * kPi * (t + 0.00f)), 0.55f + 0.45f * std::cos(2 * kPi * (t + 0.33f)),
            0.55f + 0.45f * std::cos(2 * kPi * (t + 0.67f))};
}

// ---- fibres and cables ----

void pic_cables(s_canvas* c, int)
{
    struct s_cable {
        float y0, y1, y2, y3, r;
        unsigned body;
    };
    const s_cable cables[] = {
        {470, 620, 300, 420, 22, 0x1a2540}, {120, -40, 260, 90, 18, 0x1c1f3a},
        {520, 400, 620, 520, 26, 0x141c30}, {60, 200, 40, 170, 14, 0x22284a},
        {400, 560, 560, 470, 16, 0x1d2a44}, {160, 60, 120, -10, 20, 0x181c34},
    };
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    int i = 0;
    for (const s_cable& k : cables) {
        std::vector<float> pts = bezier_points(-60, k.y0, 340, k.y1, 700, k.y2, 1084, k.y3, 1.0f);
        s_mask dist = path_distance(c->w, c->h, pts, k.r + 24);
        // A soft shadow first, so each cable lifts off the ones behind it.
        s_mask shadow = mask_make(c->w, c->h);
        for (size_t p = 0; p < dist.v.size(); p++)
            shadow.v[p] = clamp01((k.r + 6 - dist.v[p]) / 12.0f);
        mask_blur(&shadow, 6);
        canvas_over(c, shadow, {0, 0, 0}, 0.55f);
        s_rgb body = rgb_hex(k.body);
        s_rgb rimcol = (i % 3 == 1) ? magenta : cyan;
        for (int y = 0; y < c->h; y++)
            for (int x = 0; x < c->w; x++) {
                float d = dist.v[(size_t)y * c->w + x];
                float cov = clamp01(k.r - d + 0.5f);
                if (cov <= 0)
                    continue;
                float t = clamp01(d / k.r);
                float n = std::sqrt(1 - t * t);
                s_rgb col = rgb_scale(body, 0.35f + 0.9f * n);
                float specular = std::pow(n, 18.0f) * 0.35f;
                float rim = smoothstep01(0.65f, 1.0f, t) * 0.55f;
                col.r += specular + rimcol.r * rim;
                col.g += specular + rimcol.g * rim;
                col.b += specular + rimcol.b * rim;
                over_px(c, x, y, col, cov);
            }
        i++;
    }
}

void pic_fibres(s_canvas* c, int)
{
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    for (int i = 0; i < 40; i++) {
        float y0 = hashf(i, 1, 31) * c->h, y3 = hashf(i, 2, 31) * c->h;
        float ym = 288 + (hashf(i, 3, 31) - 0.5f) * 90;
        std::vector<float> pts = bezier_points(-20, y0, 330, ym + (y0 - 288) * 0.25f, 690,
                                               ym + (y3 - 288) * 0.25f, 1044, y3, 1.0f);
        s_mask dist = path_distance(c->w, c->h, pts, 16);
        s_rgb col = (i % 3 == 0) ? magenta : cyan;
        float bright = 0.55f + 0.45f * hashf(i, 4, 31);
        for (int y = 0; y < c->h; y++)
            for (int x = 0; x < c->w; x++) {
                float d = dist.v[(size_t)y * c->w + x];
                if (d >= 16)
                    continue;
                float core = std::exp(-d * d / (2 * 0.8f * 0.8f));
                float glow = std::exp(-d / 3.5f) * 0.35f * (1 - d / 16);
                s_rgb lit = rgb_mix(col, white(), core * 0.6f);
                add_px(c, x, y, lit, (core * 0.9f + glow) * bright, 1.0f);
            }
    }
}

// ---- scope and amplifier ----

void pic_scopeoverlay(s_canvas* c, int)
{
    const float x0 = 80, y0 = 60, x1 = 1200, y1 = 660;
    s_rgb phosphor = rgb_mix(rgb_hex(PAL_CYAN), rgb_hex(0x40ffb0), 0.3f);
    s_mask screen = mask_make(c->w, c->h);
    mask_roundbox(&screen, x0, y0, x1, y1, 28);
    // Bezel: everything outside the screen, dark with a lit inner edge.
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float s = screen.v[(size_t)y * c->w + x];
            float shade = 0.05f + 0.05f * (1 - y / (float)c->h);
            s_rgb col = rgb_mix(rgb_hex(PAL_GROUND_DEEP), rgb_hex(PAL_GROUND), shade * 4);
            put(c, x, y, rgb_scale(col, 1 - s), 1 - s);
            // Inside the screen: the tube darkens towards its corners.
            if (s > 0) {
                float dx = (x + 0.5f - 640) / 560, dy = (y + 0.5f - 360) / 300;
                float v = clamp01((dx * dx + dy * dy - 0.55f) * 0.5f) * s;
                over_px(c, x, y, {0, 0, 0}, v);
            }
        }
    s_mask edge = mask_make(c->w, c->h);
    mask_roundbox_outline(&edge, x0, y0, x1, y1, 28, 1.5f);
    paint_glow(c, edge, 3, rgb_hex(PAL_CYAN), 0.5f, 0.2f);
    canvas_over(c, edge, rgb_mix(rgb_hex(PAL_CYAN), white(), 0.3f), 0.6f);
    // Graticule: 10 x 8 divisions, ticks on the centre axes.
    s_mask grid = mask_make(c->w, c->h), axes = mask_make(c->w, c->h);
    const float gx0 = 100, gx1 = 1180, gy0 = 72, gy1 = 648;
    for (int i = 0; i <= 10; i++) {
        float x = gx0 + (gx1 - gx0) * i / 10;
        mask_segment(i == 5 ? &axes : &grid, x, gy0, x, gy1, 0.6f);
    }
    for (int i = 0; i <= 8; i++) {
        float y = gy0 + (gy1 - gy0) * i / 8;
        mask_segment(i == 4 ? &axes : &grid, gx0, y, gx1, y, 0.6f);
    }
    for (int i = 0; i <= 50; i++) {
        float x = gx0 + (gx1 - gx0) * i / 50;
        mask_segment(&axes, x, 360 - 6, x, 360 + 6, 0.6f);
    }
    for (int i = 0; i <= 40; i++) {
        float y = gy0 + (gy1 - gy0) * i / 40;
        mask_segment(&axes, 640 - 6, y, 640 + 6, y, 0.6f);
    }
    canvas_add(c, grid, phosphor, 0.35f, 0.35f);
    canvas_add(c, axes, phosphor, 0.6f, 0.6f);
    // Glass: a broad reflection across the upper left.
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float s = screen.v[(size_t)y * c->w + x];
            if (s <= 0)
                continue;
            float band = x * 0.5f + y;
            float r = smoothstep01(180, 260, band) * (1 - smoothstep01(300, 420, band));
            add_px(c, x, y, white(), r * 0.06f * s, 0.5f);
        }
    s_mask labels = mask_make(c->w, c->h);
    float sz = font_size_for_cap(FACE_BOOK, 14);
    font_draw(&labels, FACE_BOOK, sz, "CH1  2 V/div", 100, 690, ALIGN_LEFT, 2);
    font_draw(&labels, FACE_BOOK, sz, "TIME  5 ms/div", 1180, 690, ALIGN_RIGHT, 2);
    font_draw(&labels, FACE_LIGHT, font_size_for_cap(FACE_LIGHT, 16), "MORVELT  SCOPE", 640, 40, ALIGN_CENTER,
              8);
    canvas_over(c, labels, rgb_mix(phosphor, white(), 0.4f), 0.85f);
}

void pic_amplifier(s_canvas* c, int)
{
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    s_mask panel = mask_make(c->w, c->h);
    mask_roundbox(&panel, 16, 96, 1008, 416, 28);
    // Brushed metal, dark blue.
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float a = panel.v[(size_t)y * c->w + x];
            if (a <= 0)
                continue;
            float brush = fbm(x / 240.0f, y * 1.7f, 3, 501);
            float t = (y - 96) / 320.0f;
            s_rgb col = rgb_mix(rgb_hex(0x1c2740), rgb_hex(0x0b1020), t);
            col = rgb_scale(col, 0.85f + 0.3f * brush);
            put(c, x, y, rgb_scale(col, a), a);
        }
    s_mask edge = mask_make(c->w, c->h);
    mask_roundbox_outline(&edge, 17, 97, 1007, 415, 27, 1.2f);
    paint_vgrad(c, edge, rgb_hex(0x7da0c8), rgb_hex(0x1a2438), 96, 416, 0.8f);
    // VU meter window with its scale.
    s_mask win = mask_make(c->w, c->h);
    mask_roundbox(&win, 60, 150, 360, 360, 14);
    canvas_over(c, win, rgb_hex(0x05070f), 0.95f);
    s_mask winedge = mask_make(c->w, c->h);
    mask_roundbox_outline(&winedge, 60, 150, 360, 360, 14, 1.0f);
    canvas_over(c, winedge, cyan, 0.5f);
    // The meter's pivot sits below the window; its scale arc stays inside.
    const float vx = 210, vy = 400, vr = 165;
    s_mask scale = mask_make(c->w, c->h), hot = mask_make(c->w, c->h);
    mask_arc(&scale, vx, vy, vr, 1.2f, -kPi * 0.78f, -kPi * 0.35f);
    mask_arc(&hot, vx, vy, vr, 2.5f, -kPi * 0.35f, -kPi * 0.22f);
    for (int i = 0; i <= 12; i++) {
        float a = -kPi * 0.78f + (kPi * 0.56f) * i / 12;
        float l = (i % 3 == 0) ? 16 : 9;
        mask_segment(a > -kPi * 0.35f ? &hot : &scale, vx + std::cos(a) * vr, vy + std::sin(a) * vr,
                     vx + std::cos(a) * (vr - l), vy + std::sin(a) * (vr - l), 1.2f);
    }
    font_draw(&scale, FACE_BOLD, font_size_for_cap(FACE_BOLD, 20), "VU", vx, 318, ALIGN_CENTER, 2);
    paint_glow(c, scale, 3, cyan, 0.6f, 0.0f);
    canvas_over(c, scale, rgb_mix(cyan, white(), 0.4f), 0.9f);
    paint_glow(c, hot, 3, magenta, 0.8f, 0.0f);
    canvas_over(c, hot, rgb_mix(magenta, white(), 0.3f), 0.95f);
    s_mask needle = mask_make(c->w, c->h);
    mask_segment(&needle, vx + std::cos(-kPi * 0.64f) * 50, vy + std::sin(-kPi * 0.64f) * 50,
                 vx + std::cos(-kPi * 0.64f) * (vr + 6), vy + std::sin(-kPi * 0.64f) * (vr + 6), 1.3f);
    canvas_over(c, needle, rgb_hex(0xfff4e0), 0.9f);
    // Icon sockets and knobs.
    const float kx[3] = {520, 680, 840};
    const char* names[3] = {"GAIN", "TONE", "LEVEL"};
    for (int i = 0; i < 3; i++) {
        s_mask sock = mask_make(c->w, c->h);
        mask_disc(&sock, kx[i], 190, 58);
        canvas_over(c, sock, rgb_hex(0x05070f), 0.9f);
        s_mask ring = mask_make(c->w, c->h);
        mask_ring(&ring, kx[i], 190, 58, 1.5f);
        paint_glow(c, ring, 4, i == 1 ? magenta : cyan, 0.6f, 0.0f);
        canvas_over(c, ring, rgb_mix(i == 1 ? magenta : cyan, white(), 0.2f), 0.8f);
        for (int y = 330 - 54; y <= 330 + 54; y++)
            for (int x = (int)kx[i] - 54; x <= (int)kx[i] + 54; x++) {
                float dx = x + 0.5f - kx[i], dy = y + 0.5f - 330;
                float r = std::hypot(dx, dy);
                float cov = clamp01(52 - r + 0.5f);
                if (cov <= 0)
                    continue;
                float lit = clamp01(0.5f - (dx + dy) / 150.0f);
                float grooves = 0.9f + 0.1f * std::cos(std::atan2(dy, dx) * 48);
                s_rgb col = rgb_scale(rgb_mix(rgb_hex(0x0d1322), rgb_hex(0x4a5a78), lit * lit),
                                      grooves * (r > 44 ? 0.8f : 1.0f));
                over_px(c, x, y, col, cov);
            }
        float a = -kPi * 0.5f + (i - 1) * 0.9f;
        s_mask mark = mask_make(c->w, c->h);
        mask_segment(&mark, kx[i] + std::cos(a) * 18, 330 + std::sin(a) * 18, kx[i] + std::cos(a) * 42,
                     330 + std::sin(a) * 42, 2.5f);
        canvas_over(c, mark, rgb_mix(cyan, white(), 0.5f), 1.0f);
        s_mask label = mask_make(c->w, c->h);
        font_draw(&label, FACE_BOOK, font_size_for_cap(FACE_BOOK, 11), names[i], kx[i], 402, ALIGN_CENTER, 3);
        canvas_over(c, label, rgb_hex(0x9fb4d0), 0.9f);
    }
    // The maker's name on one line over the meter, clear of the icons that
    // the scene draws over the sockets.
    s_mask brand = mask_make(c->w, c->h);
    float wide = font_draw(&brand, FACE_BOLD, font_size_for_cap(FACE_BOLD, 20), "MORVELT", 62, 136, ALIGN_LEFT, 6);
    font_draw(&brand, FACE_LIGHT, font_size_for_cap(FACE_LIGHT, 12), "AMPLIFIER", 62 + wide + 14, 136, ALIGN_LEFT,
              6);
    canvas_over(c, brand, rgb_hex(0xb8c8e0), 0.85f);
    s_mask led = mask_make(c->w, c->h);
    mask_disc(&led, 960, 330, 7);
    paint_glow(c, led, 8, magenta, 2.0f, 0.2f);
    canvas_over(c, led, rgb_mix(magenta, white(), 0.5f), 1.0f);
}

// Signed distance to a heart: two round lobes of radius sqrt(2) / 4 about
// (+-0.25, 0.75) over straight flanks meeting at the origin. y points up;
// the heart spans y = 0 .. about 1.1.
static float heart_sd(float px, float py)
{
    px = std::fabs(px);
    if (py + px > 1.0f)
        return std::hypot(px - 0.25f, py - 0.75f) - std::sqrt(2.0f) / 4.0f;
    float m = std::max(px + py, 0.0f) * 0.5f;
    float d = std::min(std::hypot(px, py - 1.0f), std::hypot(px - m, py - m));
    return d * (px - py > 0 ? 1.0f : -1.0f);
}

void pic_ampicon(s_canvas* c, int arg)
{
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA), amber = rgb_hex(PAL_AMBER);
    // Each icon is drawn on a 256 px design grid scaled by k about the
    // centre, so that the drawing stays within radius 100 and its glow dies
    // out inside the round window below: a glow that reached the picture's
    // faded border showed as a faint square round the icon.
    const float k = 0.75f;
    auto at = [&](float v) { return 128 + (v - 128) * k; };
    s_mask m = mask_make(c->w, c->h);
    if (arg == 0) {
        mask_roundbox_outline(&m, at(62), at(62), at(194), at(194), 12 * k, 3.5f * k);
        mask_roundbox_outline(&m, at(92), at(92), at(164), at(164), 6 * k, 2.0f * k);
        for (int i = 0; i < 6; i++) {
            float p = 80 + i * 19.2f;
            mask_segment(&m, at(p), at(62), at(p), at(34), 3.5f * k);
            mask_segment(&m, at(p), at(194), at(p), at(222), 3.5f * k);
            mask_segment(&m, at(62), at(p), at(34), at(p), 3.5f * k);
            mask_segment(&m, at(194), at(p), at(222), at(p), 3.5f * k);
        }
        mask_disc(&m, at(80), at(80), 5 * k);
        s_mask die = mask_make(c->w, c->h);
        mask_roundbox(&die, at(92), at(92), at(164), at(164), 6 * k);
        canvas_over(c, die, rgb_scale(cyan, 0.25f), 0.5f);
        paint_glow(c, m, 6 * k, cyan, 1.0f, 0.5f);
        canvas_over(c, m, rgb_mix(cyan, white(), 0.35f), 1.0f);
    } else if (arg == 1) {
        const float S = 172 * k, base = 128 + 0.55f * S;
        s_mask fill = mask_make(c->w, c->h), rim = mask_make(c->w, c->h);
        for (int y = 0; y < c->h; y++)
            for (int x = 0; x < c->w; x++) {
                float d = heart_sd((x + 0.5f - 128) / S, (base - y - 0.5f) / S) * S;
                fill.v[(size_t)y * c->w + x] = clamp01(0.5f - d);
                rim.v[(size_t)y * c->w + x] = clamp01(2.5f * k - std::fabs(d + 5 * k));
            }
        paint_glow(c, fill, 10 * k, magenta, 0.9f, 0.5f);
        paint_vgrad(c, fill, rgb_mix(magenta, white(), 0.25f), rgb_scale(magenta, 0.55f), at(40), at(220), 1.0f);
        canvas_over(c, rim, rgb_mix(magenta, white(), 0.7f), 0.9f);
    } else {
        s_mask band = mask_make(c->w, c->h), cups = mask_make(c->w, c->h);
        mask_arc(&band, 128, at(150), 86 * k, 7 * k, kPi, 2 * kPi);
        mask_arc(&band, 128, at(150), 74 * k, 2 * k, kPi * 1.1f, kPi * 1.9f, 0.7f);
        mask_roundbox(&cups, at(30), at(136), at(76), at(222), 16 * k);
        mask_roundbox(&cups, at(180), at(136), at(226), at(222), 16 * k);
        s_mask pads = mask_make(c->w, c->h);
        mask_roundbox_outline(&pads, at(30), at(136), at(76), at(222), 16 * k, 2.0f * k);
        mask_roundbox_outline(&pads, at(180), at(136), at(226), at(222), 16 * k, 2.0f * k);
        paint_glow(c, band, 6 * k, cyan, 1.0f, 0.5f);
        canvas_over(c, band, rgb_mix(cyan, white(), 0.3f), 1.0f);
        paint_glow(c, cups, 8 * k, amber, 0.7f, 0.5f);
        paint_vgrad(c, cups, rgb_mix(amber, white(), 0.3f), rgb_scale(amber, 0.5f), at(136), at(222), 1.0f);
        canvas_over(c, pads, rgb_mix(amber, white(), 0.7f), 0.9f);
    }
    // The round window: whole within radius 104, nothing beyond 118.
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float w = 1 - smoothstep01(104, 118, std::hypot(x + 0.5f - 128, y + 0.5f - 128));
            float* p = canvas_at(c, x, y);
            for (int i = 0; i < 4; i++)
                p[i] *= w;
        }
}

// ---- neon ----

// The tubes and the lattice are drawn for mirrored repeat, which the
// renderer reads more cheaply here than plain repeat: every line meets the
// picture's edges square on or continues into a line of the mirrored copy,
// so the copies join without kinks. The tubes are cosines of whole and half
// periods across the picture, flat where they meet its sides, and keep
// clear of its top and bottom; the lattice's diagonals mirror into each
// other. The rings are one set round the centre, out to the edge's middle,
// and are read only within it.
void pic_neon(s_canvas* c, int arg)
{
    s_rgb deep = rgb_hex(PAL_GROUND_DEEP), ground = rgb_hex(PAL_GROUND);
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    const float side = (float)c->w;
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float n = fbm(fx / 128, fy / 128, 3, 300 + arg);
            s_rgb col = rgb_mix(deep, ground, 0.3f + 0.5f * n);
            float light = 0;
            s_rgb tint = cyan;
            if (arg == 0) {
                // Five waves 96 px apart, of 3 or 5 half periods across.
                float best = 1e9f;
                for (int k = 0; k < 5; k++) {
                    float f = kPi / side * (3 + (k * 2) % 4);
                    float a = 34 + 4 * k;
                    float sign = (k % 2) ? -1.0f : 1.0f;
                    float yk = side * 0.125f + 96 * k + sign * a * std::cos(fx * f);
                    float slope = -sign * a * f * std::sin(fx * f);
                    best = std::min(best, std::fabs(fy - yk) / std::sqrt(1 + slope * slope));
                }
                light = std::exp(-best * best / (2 * 2.2f * 2.2f)) + std::exp(-best / 14) * 0.45f;
            } else if (arg == 1) {
                const float s = 128;
                auto lined = [&](float v) {
                    float f = v / s - std::floor(v / s);
                    return std::fabs(f - 0.5f) * s / std::sqrt(2.0f);
                };
                float d = std::min(lined(fx + fy + s * 0.5f), lined(fx - fy + s * 0.5f));
                light = std::exp(-d * d / (2 * 1.8f * 1.8f)) + std::exp(-d / 12) * 0.4f;
                tint = magenta;
            } else {
                // Rings every 61 px (90 pixels of the show where the credits
                // draw them), lines and glow to match.
                const float ring = 61;
                float r = std::hypot(fx - side * 0.5f, fy - side * 0.5f);
                float f = r / ring - std::floor(r / ring);
                float d = std::fabs(f - 0.5f) * ring;
                light = std::exp(-d * d / (2 * 1.9f * 1.9f)) + std::exp(-d / 9.5f) * 0.4f;
                // Rings lie at r = ring (k + 1/2): ring k is one colour across its width.
                tint = ((int)std::floor(r / ring) % 2) ? magenta : cyan;
            }
            s_rgb lit = rgb_mix(tint, white(), clamp01(light - 0.7f));
            col.r += lit.r * light * 0.8f;
            col.g += lit.g * light * 0.8f;
            col.b += lit.b * light * 0.8f;
            put(c, x, y, {std::min(col.r, 1.0f), std::min(col.g, 1.0f), std::min(col.b, 1.0f)}, 1);
        }
}

// ---- wireframe hands ----

struct s_pt {
    float x, y;
};

// One part of the hand: a tapered capsule from a (radius ra) to b (radius rb).
struct s_bone {
    s_pt a, b;
    float ra, rb;
};

// Distance to a tapered capsule (negative inside), the position along it
// (0 at a, 1 at b) and across it (-1 .. 1 from one flank to the other).
static float bone_sd(const s_bone& k, float px, float py, float* along, float* across)
{
    float dx = k.b.x - k.a.x, dy = k.b.y - k.a.y;
    float l2 = dx * dx + dy * dy;
    float t = clamp01(((px - k.a.x) * dx + (py - k.a.y) * dy) / l2);
    float r = k.ra + (k.rb - k.ra) * t;
    float qx = px - (k.a.x + dx * t), qy = py - (k.a.y + dy * t);
    float len = std::sqrt(l2);
    *along = t;
    *across = (qx * -dy + qy * dx) / (len * r);
    return std::hypot(qx, qy) - r;
}

// The bones of a right hand seen from its back, thumb on the left, wrist at
// the bottom centre. Pressed fingers curl down onto the keys: seen from
// behind, the first segment leans away and shortens, the second points
// almost at the keys and shows as a knuckle seen end-on, a little wider,
// and the last one folds back under it towards the palm. Those folded tips
// go to tucked: they are not part of the outline, the picture draws their
// edge on the finger.
static std::vector<s_bone> hand_bones(bool pressed, std::vector<s_bone>* tucked = nullptr)
{
    std::vector<s_bone> bones;
    bones.push_back({{384, 1040}, {384, 900}, 78, 82});  // wrist
    bones.push_back({{336, 850}, {326, 650}, 50, 46});   // palm, thumb side
    bones.push_back({{432, 850}, {446, 660}, 50, 42});   // palm, little side
    bones.push_back({{384, 860}, {386, 640}, 56, 50});   // palm, middle
    const s_pt knuckle[4] = {{300, 604}, {364, 588}, {428, 596}, {488, 624}};
    const float angle[4] = {-0.16f, -0.04f, 0.08f, 0.22f};
    const float seglen[4][3] = {{118, 70, 52}, {132, 80, 56}, {122, 74, 52}, {96, 58, 44}};
    const float width[4] = {20, 21, 19.5f, 17};
    // How much of each segment's length shows, and which way it points
    // (1 on along the finger, -1 folded back).
    const float curl[3] = {0.74f, 0.24f, 0.5f};
    for (int f = 0; f < 4; f++) {
        s_pt p = knuckle[f];
        float ang = angle[f] * (pressed ? 0.6f : 1.0f), r = width[f];
        for (int j = 0; j < 3; j++) {
            float l = seglen[f][j] * (pressed ? curl[j] : 1.0f);
            float rn = r * (j == 2 ? 0.8f : 0.9f);
            if (pressed && j == 1)
                rn = r * 1.04f;
            if (pressed && j == 2) {
                // The tip, folded back under the knuckle.
                s_pt q = {p.x - std::sin(ang) * l, p.y + std::cos(ang) * l};
                if (tucked)
                    tucked->push_back({p, q, r * 0.86f, r * 0.72f});
                break;
            }
            s_pt q = {p.x + std::sin(ang) * l, p.y - std::cos(ang) * l};
            bones.push_back({p, q, r, rn});
            p = q;
            r = rn;
            ang += 0.025f * (f - 1.5f);
        }
    }
    // Thumb: out to the left, tucked in towards the palm on the strike.
    float ta = pressed ? -0.62f : -0.92f;
    s_pt t0 = {310, 850};
    s_pt t1 = {t0.x + std::sin(ta) * 120, t0.y - std::cos(ta) * 120};
    s_pt t2 = {t1.x + std::sin(ta + 0.35f) * (pressed ? 62 : 84),
               t1.y - std::cos(ta + 0.35f) * (pressed ? 62 : 84)};
    bones.push_back({t0, t1, 28, 23});
    bones.push_back({t1, t2, 23, 18});
    // Drawn at 1.2 times the sketch's size about the wrist, to fill the
    // picture's height.
    auto grow = [](std::vector<s_bone>* list) {
        for (s_bone& b : *list) {
            for (s_pt* p : {&b.a, &b.b}) {
                p->x = 384 + (p->x - 384) * 1.2f;
                p->y = 1000 + (p->y - 1000) * 1.2f;
            }
            b.ra *= 1.2f;
            b.rb *= 1.2f;
        }
    };
    grow(&bones);
    if (tucked)
        grow(tucked);
    return bones;
}

// Polynomial smooth minimum: joins two distances with a fillet of size k.
static float smin(float a, float b, float k)
{
    float t = clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * t - k * t * (1.0f - t);
}

void pic_hand(s_canvas* c, int arg)
{
    bool pressed = arg == 1;
    std::vector<s_bone> tucked;
    std::vector<s_bone> bones = hand_bones(pressed, &tucked);
    const int w = c->w, h = c->h;
    const size_t n = (size_t)w * h;
    // Per pixel: the hand's distance (smooth union of the bones), the rings'
    // coordinate (rows lifted by the surface's height, so they bulge over
    // every finger like a scanned mesh), the meridians' coordinate across
    // the nearest bone and how far that bone wins over the next.
    std::vector<float> dist(n, 1e9f), rings(n, 0.0f), meridian(n, 0.0f), clear(n, 0.0f), tips(n, 1e9f);
    // Only the hand's box needs the bones.
    float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
    for (const s_bone& b : bones) {
        float r = std::max(b.ra, b.rb) + 8.0f;
        bx0 = std::min(bx0, std::min(b.a.x, b.b.x) - r);
        bx1 = std::max(bx1, std::max(b.a.x, b.b.x) + r);
        by0 = std::min(by0, std::min(b.a.y, b.b.y) - r);
        by1 = std::max(by1, std::max(b.a.y, b.b.y) + r);
    }
    const int x0 = std::max(0, (int)bx0), x1 = std::min(w - 1, (int)bx1);
    const int y0 = std::max(0, (int)by0), y1 = std::min(h - 1, (int)by1);
    const float k = 7.0f;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            float d1 = 1e9f, d2 = 1e9f, across = 0, d = 1e9f;
            for (const s_bone& b : bones) {
                float al, ac;
                float db = bone_sd(b, px, py, &al, &ac);
                d = smin(d, db, k);
                if (db < d1) {
                    d2 = d1;
                    d1 = db;
                    across = ac;
                } else if (db < d2) {
                    d2 = db;
                }
            }
            size_t i = (size_t)y * w + x;
            dist[i] = d;
            for (const s_bone& b : tucked) {
                float al, ac;
                tips[i] = std::min(tips[i], bone_sd(b, px, py, &al, &ac));
            }
            float height = std::sqrt(clamp01(-d / 42.0f));
            rings[i] = (py + 30.0f * height) / 26.0f;
            meridian[i] = std::asin(std::max(-1.0f, std::min(1.0f, across))) * (4.0f / kPi);
            clear[i] = clamp01((d2 - d1) / 10.0f);
        }
    // Lines where a coordinate crosses a whole number, one pixel wide
    // whatever the coordinate's rate of change.
    auto line = [&](const std::vector<float>& f, int x, int y, float width) {
        size_t i = (size_t)y * w + x;
        float gx = f[(size_t)y * w + std::min(x + 1, w - 1)] - f[(size_t)y * w + std::max(x - 1, 0)];
        float gy = f[(size_t)std::min(y + 1, h - 1) * w + x] - f[(size_t)std::max(y - 1, 0) * w + x];
        float g = std::hypot(gx, gy) * 0.5f + 1e-4f;
        // A jump between bones is no line.
        if (g > 0.5f)
            return 0.0f;
        float fr = f[i] - std::floor(f[i]);
        float pix = std::min(fr, 1.0f - fr) / g;
        return clamp01(width + 0.5f - pix);
    };
    s_mask lines = mask_make(w, h), dots = mask_make(w, h), body = mask_make(w, h);
    for (int y = std::max(1, y0); y <= std::min(h - 2, y1); y++)
        for (int x = std::max(1, x0); x <= std::min(w - 2, x1); x++) {
            size_t i = (size_t)y * w + x;
            float d = dist[i];
            if (d > 3.0f)
                continue;
            float inside = clamp01(0.5f - d);
            float outline = clamp01(1.6f - std::fabs(d + 1.0f));
            float r = line(rings, x, y, 0.45f) * inside;
            float m = line(meridian, x, y, 0.45f) * inside * clear[i] * smoothstep01(0.0f, 6.0f, -d);
            // A folded tip: its edge drawn on the finger, its inside
            // without the mesh (the mesh there belongs to the segment
            // above it).
            float tip = clamp01(1.4f - std::fabs(tips[i] + 1.0f)) * inside;
            float under = clamp01(0.5f - tips[i]);
            r *= 1 - under;
            m *= 1 - under;
            lines.v[i] = std::max(std::max(outline, tip), std::max(r * 0.85f, m * 0.75f));
            dots.v[i] = clamp01(r * m * 2.0f);
            body.v[i] = inside;
        }
    mask_blur(&dots, 1.0f);
    mask_scale(&dots, 2.5f);
    // Both poses are the same cyan hand: the scene switches between them,
    // and lights what the fingers strike.
    s_rgb col = rgb_hex(PAL_CYAN);
    // A faint dark body, so the wireframe reads over bright neon.
    canvas_over(c, body, rgb_hex(PAL_GROUND_DEEP), 0.35f);
    paint_glow(c, lines, 5, col, 1.1f, 0.6f);
    canvas_over(c, lines, rgb_mix(col, white(), 0.3f), 1.0f);
    paint_glow(c, dots, 3, col, 0.8f, 0.5f);
    canvas_over(c, dots, rgb_mix(col, white(), 0.8f), 1.0f);
}

void pic_flare(s_canvas* c, int)
{
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float dx = x + 0.5f - 256, dy = y + 0.5f - 256, r = std::hypot(dx, dy);
            float window = 1 - smoothstep01(170, 254, r);
            float ang = std::atan2(dy, dx);
            float core = std::exp(-r * r / (2 * 9.0f * 9.0f));
            float halo = std::exp(-r / 48) * 0.45f;
            // The streak fades out by 112 px from the core: the hands scene
            // draws each flare in its own half of the frame, mirrored at the
            // middle, and at the flare's largest that is where the middle
            // lies, so a longer streak would end there in a hard edge.
            float streak = std::exp(-dy * dy / (2 * 2.2f * 2.2f)) * std::exp(-std::fabs(dx) / 150) *
                           (1 - smoothstep01(56, 112, std::fabs(dx)));
            float spikes = std::pow(std::fabs(std::cos(ang * 3 + 0.5f)), 80.0f) * std::exp(-r / 70);
            float ring = std::exp(-(r - 150) * (r - 150) / (2 * 3.0f * 3.0f)) * 0.12f;
            s_rgb streakcol = rgb_mix(rgb_mix(white(), cyan, clamp01(std::fabs(dx) / 40)), magenta,
                                      clamp01(std::fabs(dx) / 112));
            s_rgb col = rgb_scale(white(), core * 1.2f);
            col.r += (magenta.r * 0.6f + 0.4f) * halo + streakcol.r * streak + spikes * 0.7f + cyan.r * ring;
            col.g += (magenta.g * 0.6f + 0.4f) * halo + streakcol.g * streak + spikes * 0.7f + cyan.g * ring;
            col.b += (magenta.b * 0.6f + 0.4f) * halo + streakcol.b * streak + spikes * 0.7f + cyan.b * ring;
            col = rgb_scale(col, window);
            col = {std::min(col.r, 1.0f), std::min(col.g, 1.0f), std::min(col.b, 1.0f)};
            put(c, x, y, col, std::max(col.r, std::max(col.g, col.b)));
        }
}

// ---- credits ----

// One card of the credits' atlas: 0 the title, then one card per credit.
void pic_credits(s_canvas* c, int arg)
{
    struct s_credit {
        const char *role, *handle;
    };
    const s_credit credits[] = {{"", ""},
                                {"CODE", "tavik"},
                                {"MUSIC", "ostrevo"},
                                {"GRAPHICS", "pemdra"},
                                {"DIRECTION", "sordavex"},
                                {"SHADERS", "miradel"},
                                {"TOOLS AND SUPPORT", "quenno"}};
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA), text = rgb_hex(PAL_TEXT);
    s_mask big = mask_make(c->w, c->h), small = mask_make(c->w, c->h);
    if (arg == 0) {
        font_draw(&big, FACE_CONDBOLD, font_size_for_cap(FACE_CONDBOLD, 90), "CREDITS", 512, 130,
                  ALIGN_CENTER, 14);
        font_draw(&small, FACE_LIGHT, font_size_for_cap(FACE_LIGHT, 34), "Oskavelde by Morvelt", 512, 200,
                  ALIGN_CENTER, 3);
        paint_glow(c, big, 8, cyan, 0.9f, 0.5f);
        canvas_over(c, big, rgb_mix(cyan, white(), 0.45f), 1.0f);
        paint_glow(c, small, 3, magenta, 0.5f, 0.3f);
        canvas_over(c, small, text, 1.0f);
        return;
    }
    const s_credit& k = credits[arg];
    font_draw(&small, FACE_LIGHT, font_size_for_cap(FACE_LIGHT, 32), k.role, 512, 72, ALIGN_CENTER, 12);
    font_draw(&big, FACE_CONDBOLD, font_size_for_cap(FACE_CONDBOLD, 100), k.handle, 512, 200, ALIGN_CENTER,
              2);
    paint_glow(c, small, 3, cyan, 0.7f, 0.3f);
    canvas_over(c, small, rgb_mix(cyan, white(), 0.4f), 1.0f);
    paint_glow(c, big, 10, magenta, 0.8f, 0.5f);
    canvas_over(c, big, text, 1.0f);
}

// ---- CD studio ----

void pic_grid(s_canvas* c, int)
{
    s_rgb cyan = rgb_hex(PAL_CYAN);
    auto linedist = [](float v, float s) {
        float f = v - std::floor(v / s) * s;
        return std::min(f, s - f);
    };
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float dmin = std::min(linedist(fx, 32), linedist(fy, 32));
            float dmaj = std::min(linedist(fx, 128), linedist(fy, 128));
            float minor = clamp01(1.0f - dmin) * 0.35f;
            float major = clamp01(1.5f - dmaj) + std::exp(-dmaj / 5) * 0.3f;
            float dot = clamp01(3.5f - std::hypot(linedist(fx, 128), linedist(fy, 128)));
            float v = clamp01(std::max(minor, major) + dot);
            s_rgb col = rgb_mix(cyan, white(), dot * 0.6f + clamp01(1.5f - dmaj) * 0.2f);
            put(c, x, y, rgb_scale(col, v), v);
        }
}

void pic_studio(s_canvas* c, int)
{
    s_rgb amber = rgb_hex(PAL_AMBER), deep = rgb_hex(PAL_GROUND_DEEP), ground = rgb_hex(PAL_GROUND);
    s_rgb warm = rgb_hex(0x2a1a0e);
    // The room is lit by the window: a warm pool of amber on the wall round
    // it that falls off into deep shadow at the sides and corners, so that
    // the light has a place and the studio depth (a flat even wash of brown
    // reads as haze).
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float t = y / (float)c->h;
            s_rgb col = rgb_mix(ground, deep, t);
            float n = fbm(x / 200.0f, y / 200.0f, 3, 77);
            col = rgb_mix(col, warm, clamp01(0.15f + 0.3f * n));
            float dx = (x + 0.5f - 640) / 430.0f, dy = (y + 0.5f - 190) / 260.0f;
            float spill = std::exp(-(dx * dx + dy * dy));
            col = rgb_scale(col, 0.55f + 0.45f * spill);
            float lit = 0.16f * spill * (0.8f + 0.4f * n);
            col = {col.r + amber.r * lit, col.g + amber.g * lit, col.b + amber.b * lit};
            put(c, x, y, col, 1);
        }
    // Back wall panels with amber edges.
    s_mask panels = mask_make(c->w, c->h), panelfill = mask_make(c->w, c->h);
    for (int side = 0; side < 2; side++)
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 2; j++) {
                float x0 = side ? 860 + i * 120 : 60 + i * 120, y0 = 60 + j * 150;
                mask_roundbox(&panelfill, x0, y0, x0 + 108, y0 + 138, 6);
                mask_roundbox_outline(&panels, x0, y0, x0 + 108, y0 + 138, 6, 0.8f);
            }
    canvas_over(c, panelfill, rgb_hex(0x120f14), 0.7f);
    canvas_over(c, panels, amber, 0.5f);
    // Window with warm light behind it.
    s_mask win = mask_make(c->w, c->h);
    mask_roundbox(&win, 440, 70, 840, 290, 8);
    paint_glow(c, win, 40, amber, 0.7f, 0.0f);
    paint_vgrad(c, win, rgb_mix(amber, white(), 0.35f), rgb_mix(amber, rgb_hex(0xff7a20), 0.5f), 70, 290, 0.95f);
    s_mask bars = mask_make(c->w, c->h);
    mask_segment(&bars, 640, 70, 640, 290, 5);
    mask_segment(&bars, 440, 180, 840, 180, 4);
    mask_roundbox_outline(&bars, 440, 70, 840, 290, 8, 5);
    canvas_over(c, bars, rgb_hex(0x0a0c14), 1.0f);
    // Monitor speakers.
    for (int side = 0; side < 2; side++) {
        float x0 = side ? 990 : 90, cx = x0 + 100;
        s_mask box = mask_make(c->w, c->h);
        mask_roundbox(&box, x0, 250, x0 + 200, 540, 12);
        paint_vgrad(c, box, rgb_hex(0x1a1c26), rgb_hex(0x07080d), 250, 540, 1.0f);
        s_mask rims = mask_make(c->w, c->h), cones = mask_make(c->w, c->h);
        mask_ring(&rims, cx, 445, 68, 2.5f);
        mask_ring(&rims, cx, 320, 28, 2);
        mask_roundbox_outline(&rims, x0, 250, x0 + 200, 540, 12, 1.2f, 0.5f);
        mask_disc(&cones, cx, 445, 64);
        mask_disc(&cones, cx, 320, 25);
        canvas_over(c, cones, rgb_hex(0x050608), 1.0f);
        s_mask dust = mask_make(c->w, c->h);
        mask_disc(&dust, cx, 445, 18);
        mask_disc(&dust, cx, 320, 7);
        canvas_over(c, dust, rgb_hex(0x2a2218), 1.0f);
        paint_glow(c, rims, 4, amber, 0.6f, 0.0f);
        canvas_over(c, rims, amber, 0.7f);
    }
    // The desk: a wide trapezoid in perspective with channel strips.
    const float ty = 530, by = 720, tl = 150, tr = 1130, bl = -40, br = 1320;
    for (int y = (int)ty; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float fy = y + 0.5f, t = (fy - ty) / (by - ty);
            float xl = tl + (bl - tl) * t, xr = tr + (br - tr) * t;
            float cov =
                clamp01(x + 0.5f - xl + 0.5f) * clamp01(xr - x - 0.5f + 0.5f) * clamp01(fy - ty + 0.5f);
            s_rgb col = rgb_mix(rgb_hex(0x1a1410), rgb_hex(0x08080c), t);
            over_px(c, x, y, col, cov);
        }
    s_mask edge = mask_make(c->w, c->h);
    mask_segment(&edge, tl, ty, tr, ty, 1.5f);
    paint_glow(c, edge, 5, amber, 0.8f, 0.0f);
    canvas_over(c, edge, rgb_mix(amber, white(), 0.3f), 0.9f);
    s_mask slots = mask_make(c->w, c->h), caps = mask_make(c->w, c->h);
    s_mask lamps = mask_make(c->w, c->h), lamps2 = mask_make(c->w, c->h);
    for (int i = 0; i < 24; i++) {
        float u = (i + 0.5f) / 24;
        auto at = [&](float t) {
            float xl = tl + (bl - tl) * t, xr = tr + (br - tr) * t;
            return s_pt{xl + (xr - xl) * u, ty + (by - ty) * t};
        };
        s_pt a = at(0.35f), b = at(0.9f);
        mask_segment(&slots, a.x, a.y, b.x, b.y, 1.2f);
        float f = 0.35f + 0.55f * hashf(i, 5, 91);
        s_pt cp = at(f);
        float s = 1 + f * 0.6f;
        mask_roundbox(&caps, cp.x - 7 * s, cp.y - 4 * s, cp.x + 7 * s, cp.y + 4 * s, 2);
        for (int k = 0; k < 3; k++) {
            s_pt kp = at(0.06f + k * 0.09f);
            mask_disc(&caps, kp.x, kp.y, 3.5f + k * 0.8f);
        }
        s_pt lp = at(0.03f);
        if (hashf(i, 6, 91) > 0.45f)
            mask_disc(hashf(i, 7, 91) > 0.7f ? &lamps2 : &lamps, lp.x, lp.y, 2.2f);
    }
    canvas_over(c, slots, rgb_hex(0x030304), 0.9f);
    canvas_over(c, caps, rgb_hex(0x8a7a66), 0.9f);
    paint_glow(c, lamps, 4, amber, 1.5f, 0.0f);
    canvas_over(c, lamps, rgb_mix(amber, white(), 0.4f), 1.0f);
    paint_glow(c, lamps2, 4, rgb_hex(PAL_CYAN), 1.2f, 0.0f);
    canvas_over(c, lamps2, rgb_mix(rgb_hex(PAL_CYAN), white(), 0.4f), 1.0f);
    // Out-of-focus lights in the warm air.
    s_mask bokeh = mask_make(c->w, c->h);
    for (int i = 0; i < 26; i++) {
        float x = hashf(i, 1, 55) * c->w, y = 40 + hashf(i, 2, 55) * 420;
        mask_disc(&bokeh, x, y, 12 + 26 * hashf(i, 3, 55), 0.25f + 0.35f * hashf(i, 4, 55));
    }
    mask_blur(&bokeh, 3);
    canvas_add(c, bokeh, amber, 0.22f, 0.0f);
    // Keep the middle, where the disc spins, calmer.
    s_mask calm = mask_make(c->w, c->h);
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float dx = (x - 640) / 420.0f, dy = (y - 360) / 300.0f;
            calm.v[(size_t)y * c->w + x] = 0.35f * std::exp(-(dx * dx + dy * dy));
        }
    canvas_over(c, calm, {0, 0, 0}, 1.0f);
    // Shadowed corners.
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float dx = (x + 0.5f - 640) / 640.0f, dy = (y + 0.5f - 330) / 390.0f;
            float v = 1 - 0.6f * smoothstep01(0.5f, 1.4f, dx * dx + dy * dy);
            float* p = canvas_at(c, x, y);
            for (int i = 0; i < 3; i++)
                p[i] *= v;
            p[3] = 1.0f;
        }
}

void pic_cdlabel(s_canvas* c, int)
{
    s_rgb cyan = rgb_hex(PAL_CYAN), magenta = rgb_hex(PAL_MAGENTA);
    const float cx = 384, cy = 384;
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy, r = std::hypot(dx, dy);
            float outer = clamp01(380 - r + 0.5f), hole = clamp01(r - 60 + 0.5f);
            float cov = outer * hole;
            if (cov <= 0)
                continue;
            float label = clamp01(360 - r + 0.5f) * clamp01(r - 110 + 0.5f);
            float ang = std::atan2(dy, dx);
            // Clear plastic at the rim and the clamping ring.
            s_rgb plastic = rgb_mix(rgb_hex(0x5a6a88), rgb_hex(0xc8d8f0), 0.5f + 0.5f * std::sin(r * 0.9f));
            float pa = 0.35f;
            s_rgb lab = rgb_mix(rgb_hex(PAL_GROUND), rgb_hex(PAL_GROUND_DEEP), (r - 110) / 250);
            float band = smoothstep01(200, 215, r) * (1 - smoothstep01(318, 333, r));
            s_rgb sweep = rgb_mix(magenta, cyan, 0.5f + 0.5f * std::sin(ang));
            lab = rgb_mix(lab, sweep, band * 0.32f);
            float a = pa + (1 - pa) * label;
            s_rgb col = rgb_mix(plastic, lab, label);
            put(c, x, y, rgb_scale(col, a * cov), a * cov);
        }
    s_mask rings = mask_make(c->w, c->h);
    mask_ring(&rings, cx, cy, 358, 1.2f);
    mask_ring(&rings, cx, cy, 214, 0.8f, 0.8f);
    mask_ring(&rings, cx, cy, 330, 0.8f, 0.8f);
    mask_ring(&rings, cx, cy, 112, 1.2f);
    paint_glow(c, rings, 3, cyan, 0.5f, 0.0f);
    canvas_over(c, rings, rgb_mix(cyan, white(), 0.3f), 0.9f);
    s_mask title = mask_make(c->w, c->h), small = mask_make(c->w, c->h);
    font_draw_arc(&title, FACE_BOLD, font_size_for_cap(FACE_BOLD, 46), "OSKAVELDE", cx, cy, 250, -kPi / 2,
                  true, 10);
    font_draw_arc(&small, FACE_LIGHT, font_size_for_cap(FACE_LIGHT, 24), "MORVELT  \xb7  2024", cx, cy, 276,
                  kPi / 2, false, 8);
    logo_emblem(&small, cx, cy + 165, 36);
    paint_glow(c, title, 5, magenta, 0.8f, 0.0f);
    canvas_over(c, title, rgb_hex(PAL_TEXT), 1.0f);
    canvas_over(c, small, rgb_mix(cyan, white(), 0.5f), 1.0f);
}

void pic_cdoverlay(s_canvas* c, int)
{
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float dx = x + 0.5f - 256, dy = y + 0.5f - 256, r = std::hypot(dx, dy);
            float cov = clamp01(254 - r + 0.5f) * clamp01(r - 40 + 0.5f);
            if (cov <= 0)
                continue;
            float ang = std::atan2(dy, dx);
            float wedge = std::pow(std::fabs(std::cos(ang - kPi / 4)), 6.0f);
            float grooves = 0.5f + 0.5f * std::sin(r * 2.2f);
            s_rgb col = sheen(ang / kPi + r / 180.0f);
            float i = (wedge * 0.55f + grooves * 0.04f) * cov;
            put(c, x, y, rgb_scale(col, i), i * 0.6f);
        }
}

// ---- LED display ----

// Top lit row of a character cell's dots, or cellh when it is dark.
static int led_top_row(const std::vector<unsigned char>& bits, int cellw, int cellh)
{
    for (int y = 0; y < cellh; y++)
        for (int x = 0; x < cellw; x++)
            if (bits[(size_t)y * cellw + x])
                return y;
    return cellh;
}

// At the coarse size the hinter runs the dot of i and j into the stem, and
// "i" reads as "l". Where no dark row parts them, the rows above the
// x-height are redrawn: a dark row, then a dot two rows tall over the stem.
static void led_dot_apart(std::vector<unsigned char>* bits, int cellw, int xtop)
{
    auto lit = [&](int x, int y) -> unsigned char& { return (*bits)[(size_t)y * cellw + x]; };
    bool parted = false, above = false;
    for (int y = 0; y < xtop; y++) {
        bool any = false;
        for (int x = 0; x < cellw; x++)
            any = any || lit(x, y);
        parted = parted || (above && !any);
        above = above || any;
    }
    if (parted || xtop < 3)
        return;
    for (int x = 0; x < cellw; x++) {
        bool stem = lit(x, xtop) != 0;
        for (int y = 0; y < xtop; y++)
            lit(x, y) = stem && y >= xtop - 3 && y < xtop - 1;
    }
}

void pic_ledfont(s_canvas* c, int arg)
{
    // Cells of 8 x 16 dots (16 x 32 for the finer font); the sizes give caps
    // of 9 and 18 dots.
    const int cellw = arg ? 16 : 8, cellh = arg ? 32 : 16;
    const int size = arg ? 25 : 12, baseline = arg ? 24 : 12;
    std::vector<unsigned char> bits;
    font_draw_mono(FACE_CONDBOLD, size, 'u', cellw, cellh, baseline, &bits);
    const int xtop = led_top_row(bits, cellw, cellh);
    // 127 (delete) has no glyph and stays dark, like the space.
    for (unsigned ch = 32; ch < 127; ch++) {
        font_draw_mono(FACE_CONDBOLD, size, ch, cellw, cellh, baseline, &bits);
        if (ch == 'i' || ch == 'j')
            led_dot_apart(&bits, cellw, xtop);
        int ox = (ch - 32) % 16 * cellw, oy = (ch - 32) / 16 * cellh;
        for (int y = 0; y < cellh; y++)
            for (int x = 0; x < cellw; x++)
                if (bits[(size_t)y * cellw + x])
                    put(c, ox + x, oy + y, white(), 1.0f);
    }
}

void pic_hotoverlay(s_canvas* c, int arg)
{
    s_rgb amber = rgb_hex(PAL_AMBER), magenta = rgb_hex(PAL_MAGENTA);
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            if (arg == 0) {
                // A band of heat along the middle: a smooth swell, a few hot
                // spots and a slow turbulence, magenta at its rim and amber
                // towards its core.
                float dy = (fy - 128) / 128;
                float n = fbm_turned(fx / 90, fy / 45, 5, 808);
                float band = std::exp(-dy * dy * 5.0f) * (0.5f + 0.7f * n);
                float spots = 0;
                for (int k = 0; k < 5; k++) {
                    float sx = 60 + 392 * hashf(k, 1, 809), sy = 128 + 30 * (hashf(k, 2, 809) - 0.5f);
                    float rx = (fx - sx) / (30 + 30 * hashf(k, 3, 809)), ry = (fy - sy) / 26;
                    spots += std::exp(-(rx * rx + ry * ry)) * (0.4f + 0.4f * hashf(k, 4, 809));
                }
                float edge = smoothstep01(0, 70, fx) * smoothstep01(0, 70, c->w - fx);
                // Soft knee: the core stays below white so the LEDs show
                // through it.
                float v = (1.0f - std::exp(-(band * 0.6f + spots * 0.7f) * 1.6f)) * 0.78f * edge;
                s_rgb col = rgb_mix(magenta, rgb_mix(amber, white(), 0.35f), smoothstep01(0.15f, 0.95f, v));
                put(c, x, y, rgb_scale(col, v), v);
            } else {
                float ex = std::min(fx, c->w - fx) / 60, ey = std::min(fy, c->h - fy) / 45;
                float dark = (1 - clamp01(std::min(ex, ey))) * 0.85f;
                float scan = (y % 4 == 3) ? 0.18f : 0.0f;
                float band = fx * 0.6f + fy;
                float refl = smoothstep01(120, 170, band) * (1 - smoothstep01(200, 290, band)) * 0.12f;
                float a = clamp01(std::max(dark, scan) + refl);
                put(c, x, y, rgb_scale(white(), refl), a);
            }
        }
}

// Ink box of a mask's nonzero pixels; false when it is empty.
static bool ink_box(const s_mask& m, int* x0, int* y0, int* x1, int* y1)
{
    *x0 = m.w;
    *y0 = m.h;
    *x1 = -1;
    *y1 = -1;
    for (int y = 0; y < m.h; y++)
        for (int x = 0; x < m.w; x++)
            if (m.v[(size_t)y * m.w + x] > 0.0f) {
                *x0 = std::min(*x0, x);
                *x1 = std::max(*x1, x);
                *y0 = std::min(*y0, y);
                *y1 = std::max(*y1, y);
            }
    return *x1 >= 0;
}

void pic_numbers(s_canvas* c, int)
{
    // Cells of 64 x 128, baseline 104, digits 80 px high. Glyphs wider than
    // the cell less a margin (the percent sign) are drawn smaller, never
    // squeezed, so that linear filtering never mixes two cells.
    const char* chars = "0123456789.:-+/%";
    const int cellw = 64, baseline = 104;
    const float maxink = cellw - 6;
    s_mask m = mask_make(c->w, c->h);
    for (int i = 0; i < 16; i++) {
        char s[2] = {chars[i], 0};
        float size = font_size_for_cap(FACE_CONDBOLD, 80);
        s_mask g = mask_make(cellw * 3, c->h);
        int x0, y0, x1, y1;
        font_draw(&g, FACE_CONDBOLD, size, s, cellw * 1.5f, baseline, ALIGN_CENTER);
        if (!ink_box(g, &x0, &y0, &x1, &y1))
            continue;
        if (x1 + 1 - x0 > maxink) {
            size *= maxink / (x1 + 1 - x0);
            g = mask_make(cellw * 3, c->h);
            font_draw(&g, FACE_CONDBOLD, size, s, cellw * 1.5f, baseline, ALIGN_CENTER);
            ink_box(g, &x0, &y0, &x1, &y1);
        }
        // Centre the ink, not the advance, in the cell.
        int shift = i * cellw + (cellw - (x1 + 1 - x0)) / 2 - x0;
        for (int y = 0; y < c->h; y++)
            for (int x = x0; x <= x1; x++)
                mask_max_at(&m, x + shift, y, g.v[(size_t)y * g.w + x]);
    }
    canvas_over(c, m, white(), 1.0f);
}

// ---- space ----

void pic_spacebg(s_canvas* c, int)
{
    s_rgb deep = rgb_hex(PAL_GROUND_DEEP), ground = rgb_hex(PAL_GROUND);
    s_rgb magenta = rgb_hex(PAL_MAGENTA), blue = rgb_hex(0x2a4cff);
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            // Periodic along y: 4 lattice cells per picture height.
            float n = fbm(fx / 256, fy / 256, 5, 404, 0, 4);
            float m = fbm(fx / 128 + 9, fy / 128, 4, 405, 0, 8);
            float centre = 560 + 180 * (fbm(0.5f, fy / 256, 2, 406, 0, 4) - 0.5f) * 2;
            float band = std::exp(-(fx - centre) * (fx - centre) / (2 * 170.0f * 170.0f));
            s_rgb col = rgb_mix(deep, ground, 0.2f + 0.5f * n);
            float neb = band * smoothstep01(0.35f, 0.8f, n);
            col = rgb_mix(col, rgb_mix(blue, magenta, m), neb * 0.45f);
            put(c, x, y, col, 1);
        }
    s_mask stars = mask_make(c->w, c->h), bright = mask_make(c->w, c->h);
    for (int i = 0; i < 1500; i++) {
        float x = hashf(i, 1, 12) * c->w, y = hashf(i, 2, 12) * c->h;
        float b = hashf(i, 3, 12);
        // Stamp across the top and bottom edge too, so the picture tiles.
        for (int k = -1; k <= 1; k++)
            mask_disc(&stars, x, y + k * c->h, 0.45f + b * b * 1.0f, 0.3f + 0.7f * b);
    }
    for (int i = 0; i < 18; i++) {
        float x = hashf(i, 1, 13) * c->w, y = hashf(i, 2, 13) * c->h;
        for (int k = -1; k <= 1; k++) {
            mask_disc(&bright, x, y + k * c->h, 1.8f);
            mask_segment(&bright, x - 9, y + k * c->h, x + 9, y + k * c->h, 0.5f, 0.6f);
            mask_segment(&bright, x, y + k * c->h - 9, x, y + k * c->h + 9, 0.5f, 0.6f);
        }
    }
    canvas_add(c, stars, rgb_hex(0xdff4ff), 0.9f, 0.0f);
    paint_glow(c, bright, 3, rgb_hex(PAL_CYAN), 1.2f, 0.0f);
    canvas_add(c, bright, white(), 1.0f, 0.0f);
    for (float& v : c->px)
        v = std::min(v, 1.0f);
}

void pic_mountains(s_canvas* c, int arg)
{
    bool near = arg == 1;
    s_rgb rim = near ? rgb_hex(PAL_MAGENTA) : rgb_hex(PAL_CYAN);
    float top = near ? 60 : 150, bottom = near ? 260 : 300;
    std::vector<float> ridge(c->w + 2);
    for (int x = 0; x < c->w + 2; x++) {
        float u = x / 256.0f, h = 0, amp = 1, total = 0;
        for (int o = 0; o < 5; o++) {
            float n = vnoise(u, 0.5f, 700 + arg * 10 + o);
            float r = 1 - std::fabs(2 * n - 1);
            h += r * r * amp;
            total += amp;
            amp *= 0.5f;
            u *= 2.1f;
        }
        h /= total;
        // A soft shoulder rather than a clip: the highest peaks stay peaks
        // instead of flat plateaus.
        ridge[x] = bottom - (bottom - top) * std::tanh(std::max(h * 1.4f - 0.1f, 0.0f) * 1.15f);
    }
    s_rgb body0 = near ? rgb_hex(0x0a0d1c) : rgb_hex(0x101a38);
    s_rgb body1 = near ? rgb_hex(0x030409) : rgb_hex(0x070b18);
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float r = ridge[x] + (ridge[x + 1] - ridge[x]) * 0.5f;
            float slope = ridge[x + 1] - ridge[x];
            float d = (fy - r) / std::sqrt(1 + slope * slope);
            float cov = clamp01(d + 0.5f);
            if (cov <= 0)
                continue;
            float depth = std::max(0.0f, fy - r);
            s_rgb col = rgb_mix(body0, body1, clamp01(depth / 160));
            float light = std::exp(-depth / 2.0f) * 0.9f + std::exp(-depth / 22) * 0.25f;
            // Strata: faint lines that follow the ridge down the slope.
            float strata = depth / (near ? 26 : 18);
            float sf = strata - std::floor(strata);
            float line =
                clamp01(1 - std::fabs(sf - 0.5f) * 2 * (near ? 13 : 9)) * 0.18f * std::exp(-depth / 140);
            s_rgb lit = rgb_mix(rim, white(), clamp01(light - 0.6f));
            col.r += lit.r * (light + line);
            col.g += lit.g * (light + line);
            col.b += lit.b * (light + line);
            col = {std::min(col.r, 1.0f), std::min(col.g, 1.0f), std::min(col.b, 1.0f)};
            (void)fx;
            put(c, x, y, rgb_scale(col, cov), cov);
        }
}

void pic_ground(s_canvas* c, int)
{
    s_rgb cyan = rgb_hex(PAL_CYAN), deep = rgb_hex(PAL_GROUND_DEEP), ground = rgb_hex(PAL_GROUND);
    std::vector<float> h((size_t)c->w * c->h);
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++)
            h[(size_t)y * c->w + x] = fbm((x + 0.5f) / 128, (y + 0.5f) / 128, 5, 950, 4, 4);
    auto H = [&](int x, int y) { return h[(size_t)((y + c->h) % c->h) * c->w + (x + c->w) % c->w]; };
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float v = H(x, y);
            float gx = (H(x + 1, y) - H(x - 1, y)) * 0.5f, gy = (H(x, y + 1) - H(x, y - 1)) * 0.5f;
            float g = std::hypot(gx, gy) * 12 + 1e-4f;
            float f = v * 12 - std::floor(v * 12);
            float contour = clamp01(1 - std::fabs(f - 0.5f) * 2 / (g * 2.2f) * 0.5f);
            contour = clamp01((std::fabs(f - 0.5f) - (0.5f - g * 1.1f)) / (g * 1.1f));
            float shade = clamp01(0.5f + (gx - gy) * 30);
            s_rgb col = rgb_mix(deep, ground, 0.3f + 0.7f * v * shade);
            auto linedist = [](float p, float s) {
                float m = p - std::floor(p / s) * s;
                return std::min(m, s - m);
            };
            float gd = std::min(linedist(x + 0.5f, 64), linedist(y + 0.5f, 64));
            float grid = clamp01(1.0f - gd) * 0.18f;
            float k = contour * 0.55f + grid;
            col = rgb_mix(col, cyan, k);
            put(c, x, y, col, 1);
        }
}
