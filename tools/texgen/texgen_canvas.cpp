/*
 * Builds pictures from float pixels on the CPU and saves them as PNG. Shapes go into an s_mask as
 * coverage, worked out from the distance between a pixel centre and the shape's edge; the mask may
 * then be blurred, scaled or cut before the canvas functions use it to lay colour or light onto an
 * s_canvas. canvas_to_rgba8 turns the finished floats into bytes for png_write. Functions that
 * combine two surfaces walk plain array indices without comparing sizes, so both must have the
 * same width and height.
 */
#include "tools/texgen/texgen_canvas.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gfx/savepng.h"

// ---- colour ----

s_rgb rgb_hex(unsigned hex)
{
    return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f};
}

s_rgb rgb_mix(s_rgb a, s_rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

s_rgb rgb_scale(s_rgb a, float s)
{
    return {a.r * s, a.g * s, a.b * s};
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float smoothstep01(float e0, float e1, float x)
{
    // e0 and e1 must differ, but e0 may be the larger one, which reverses the ramp: e0 = 10, e1 =
    // 0 and x = 2.5 give t = 0.75 and a result of 0.84.
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// ---- canvas ----

s_canvas canvas_make(int w, int h)
{
    s_canvas c;
    c.w = w;
    c.h = h;
    c.px.assign((size_t)w * h * 4, 0.0f);
    return c;
}

void canvas_fill(s_canvas* c, s_rgb col)
{
    for (size_t i = 0; i < c->px.size(); i += 4) {
        c->px[i] = col.r;
        c->px[i + 1] = col.g;
        c->px[i + 2] = col.b;
        c->px[i + 3] = 1.0f;
    }
}

float* canvas_at(s_canvas* c, int x, int y)
{
    // Unlike mask_max_at this has no bounds check, so x and y must lie inside the canvas.
    return &c->px[((size_t)y * c->w + x) * 4];
}

void canvas_over(s_canvas* c, const s_mask& m, s_rgb col, float alpha)
{
    for (size_t i = 0; i < m.v.size(); i++) {
        // Masks may exceed 1; without the clamp 1 - a would turn negative and subtract what lies
        // below.
        float a = clamp01(m.v[i] * alpha);
        if (a <= 0.0f)
            continue;
        float* p = &c->px[i * 4];
        // The canvas is premultiplied, so the new colour is weighted by a and the old one only
        // fades. White at half coverage over opaque black gives 0.5 grey with alpha 0.5 + 1 * 0.5
        // = 1.
        p[0] = col.r * a + p[0] * (1.0f - a);
        p[1] = col.g * a + p[1] * (1.0f - a);
        p[2] = col.b * a + p[2] * (1.0f - a);
        p[3] = a + p[3] * (1.0f - a);
    }
}

void canvas_add(s_canvas* c, const s_mask& m, s_rgb col, float gain, float alphagain)
{
    for (size_t i = 0; i < m.v.size(); i++) {
        // v has no upper limit, so light may push colour beyond 1 until canvas_to_rgba8 cuts it
        // off. Alpha is held to 1 because canvas_over_canvas uses 1 - alpha as a weight.
        float v = m.v[i] * gain;
        if (v <= 0.0f)
            continue;
        float* p = &c->px[i * 4];
        p[0] += col.r * v;
        p[1] += col.g * v;
        p[2] += col.b * v;
        p[3] = std::min(1.0f, p[3] + v * alphagain);
    }
}

void canvas_over_canvas(s_canvas* dst, const s_canvas& src)
{
    for (size_t i = 0; i < dst->px.size(); i += 4) {
        // The source colour already carries its alpha and is added as it is. A pixel with colour
        // but alpha 0, as canvas_add leaves on an empty layer when alphagain is 0, therefore acts
        // as pure light.
        float a = src.px[i + 3];
        for (int k = 0; k < 3; k++)
            dst->px[i + k] = src.px[i + k] + dst->px[i + k] * (1.0f - a);
        dst->px[i + 3] = a + dst->px[i + 3] * (1.0f - a);
    }
}

void canvas_multiply(s_canvas* c, const s_mask& m)
{
    for (size_t i = 0; i < m.v.size(); i++) {
        float v = clamp01(m.v[i]);
        for (int k = 0; k < 4; k++)
            c->px[i * 4 + k] *= v;
    }
}

std::vector<unsigned char> canvas_to_rgba8(const s_canvas& c, bool dither, unsigned seed)
{
    std::vector<unsigned char> out((size_t)c.w * c.h * 4);
    for (int y = 0; y < c.h; y++) {
        for (int x = 0; x < c.w; x++) {
            size_t i = ((size_t)y * c.w + x) * 4;
            for (int k = 0; k < 4; k++) {
                // Uniform dither of one step hides 8-bit banding in the
                // slow gradients; exact 0 and 1 stay exact.
                float v = c.px[i + k];
                // The hash offset averages one half, so the mean over many pixels keeps the true
                // value: v = 0.5 is 127.5 and becomes 127 or 128 about equally often. seed * 4 + k
                // gives each channel its own pattern.
                float q;
                if (!dither)
                    q = std::floor(v * 255.0f + 0.5f);
                else if (v <= 0.0f)
                    q = 0.0f;
                else if (v >= 1.0f)
                    q = 255.0f;
                else
                    q = std::floor(v * 255.0f + hashf(x, y, seed * 4 + k));
                // Clamped before the cast, since converting a float outside the range of unsigned
                // char is undefined.
                out[i + k] = (unsigned char)std::min(255.0f, std::max(0.0f, q));
            }
        }
    }
    return out;
}

bool canvas_write_png(const s_canvas& c, const std::string& path, bool dither, unsigned seed)
{
    return png_write(canvas_to_rgba8(c, dither, seed), c.w, c.h, path);
}

bool png_write(const std::vector<unsigned char>& pix, int w, int h, const std::string& path)
{
    int result = SavePNG(path.c_str(), pix.data(), w, h, 4, SAVEPNG_PICTURE);
    if (result > 0)
        printf("texgen: cannot encode %s: %s\n", path.c_str(), lodepng_error_text((unsigned)result));
    else if (result < 0)
        printf("texgen: cannot write %s\n", path.c_str());
    return result == 0;
}

// ---- masks ----

s_mask mask_make(int w, int h)
{
    s_mask m;
    m.w = w;
    m.h = h;
    m.v.assign((size_t)w * h, 0.0f);
    return m;
}

void mask_max_at(s_mask* m, int x, int y, float v)
{
    if (x < 0 || y < 0 || x >= m->w || y >= m->h)
        return;
    // Keeping the larger value lets overlapping shapes merge without a brighter seam, whatever
    // order they are drawn in.
    float& d = m->v[(size_t)y * m->w + x];
    if (v > d)
        d = v;
}

// Runs fn(x, y, px, py) over the pixels of a box, clipped to the mask.
template <typename F> static void for_box(s_mask* m, float x0, float y0, float x1, float y1, F fn)
{
    int ix0 = std::max(0, (int)std::floor(x0));
    int iy0 = std::max(0, (int)std::floor(y0));
    int ix1 = std::min(m->w - 1, (int)std::ceil(x1));
    int iy1 = std::min(m->h - 1, (int)std::ceil(y1));
    for (int y = iy0; y <= iy1; y++)
        for (int x = ix0; x <= ix1; x++)
            fn(x, y, x + 0.5f, y + 0.5f);
}

void mask_disc(s_mask* m, float cx, float cy, float r, float value)
{
    for_box(m, cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, [&](int x, int y, float px, float py) {
        // d is the signed distance to the edge, negative inside. 0.5 - d makes a ramp one pixel
        // wide: a centre on the edge gets 0.5, one half a pixel inside gets 1. The extra pixel
        // around the box leaves room for this ramp.
        float d = std::hypot(px - cx, py - cy) - r;
        mask_max_at(m, x, y, clamp01(0.5f - d) * value);
    });
}

void mask_ring(s_mask* m, float cx, float cy, float r, float hw, float value)
{
    float o = r + hw + 1;
    for_box(m, cx - o, cy - o, cx + o, cy + o, [&](int x, int y, float px, float py) {
        float d = std::fabs(std::hypot(px - cx, py - cy) - r) - hw;
        mask_max_at(m, x, y, clamp01(0.5f - d) * value);
    });
}

void mask_arc(s_mask* m, float cx, float cy, float r, float hw, float a0, float a1, float value)
{
    float o = r + hw + 1;
    float ex0 = cx + r * std::cos(a0), ey0 = cy + r * std::sin(a0);
    float ex1 = cx + r * std::cos(a1), ey1 = cy + r * std::sin(a1);
    // a1 must not be less than a0, or no pixel falls within the span and only the round end caps
    // are drawn.
    float span = a1 - a0;
    for_box(m, cx - o, cy - o, cx + o, cy + o, [&](int x, int y, float px, float py) {
        float a = std::atan2(py - cy, px - cx);
        // atan2 gives -pi .. pi, so the angle is taken relative to a0 and brought into one
        // positive turn; the added 8 pi keeps fmod from returning a negative value. In degrees,
        // with a0 = 135 and a1 = 225, a pixel at 200 arrives as -160, and -160 - 135 + 1440 leaves
        // 65, within the span of 90.
        float rel = std::fmod(a - a0 + 8.0f * (float)M_PI, 2.0f * (float)M_PI);
        float d;
        if (rel <= span)
            d = std::fabs(std::hypot(px - cx, py - cy) - r) - hw;
        else
            d = std::min(std::hypot(px - ex0, py - ey0), std::hypot(px - ex1, py - ey1)) - hw;
        mask_max_at(m, x, y, clamp01(0.5f - d) * value);
    });
}

static float segment_distance(float px, float py, float x0, float y0, float x1, float y1)
{
    float dx = x1 - x0, dy = y1 - y0;
    float l2 = dx * dx + dy * dy;
    // t is the nearest position along the segment, held to its ends, which gives strokes round
    // caps. A segment of length 0 would divide by zero, so t = 0 treats it as a point and it is
    // drawn as a dot.
    float t = l2 > 0.0f ? clamp01(((px - x0) * dx + (py - y0) * dy) / l2) : 0.0f;
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

void mask_segment(s_mask* m, float x0, float y0, float x1, float y1, float hw, float value)
{
    float o = hw + 1;
    for_box(m, std::min(x0, x1) - o, std::min(y0, y1) - o, std::max(x0, x1) + o, std::max(y0, y1) + o,
            [&](int x, int y, float px, float py) {
                float d = segment_distance(px, py, x0, y0, x1, y1) - hw;
                mask_max_at(m, x, y, clamp01(0.5f - d) * value);
            });
}

void mask_polyline(s_mask* m, const std::vector<float>& xy, float hw, bool closed, float value)
{
    size_t n = xy.size() / 2;
    for (size_t i = 0; i + 1 < n; i++)
        mask_segment(m, xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3], hw, value);
    if (closed && n > 2)
        mask_segment(m, xy[2 * n - 2], xy[2 * n - 1], xy[0], xy[1], hw, value);
}

static float roundbox_sd(float px, float py, float x0, float y0, float x1, float y1, float r)
{
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // The half size leaves out the corner radius, and r is subtracted again at the end, which
    // rounds the corners. For a square 0 .. 10 with r = 2, hx is 3: the middle gives -3 - 2 = -5
    // and the corner (10, 10) gives 2.83 - 2 = 0.83, outside.
    float hx = (x1 - x0) * 0.5f - r, hy = (y1 - y0) * 0.5f - r;
    float qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

void mask_roundbox(s_mask* m, float x0, float y0, float x1, float y1, float r, float value)
{
    for_box(m, x0 - 1, y0 - 1, x1 + 1, y1 + 1, [&](int x, int y, float px, float py) {
        float d = roundbox_sd(px, py, x0, y0, x1, y1, r);
        mask_max_at(m, x, y, clamp01(0.5f - d) * value);
    });
}

void mask_roundbox_outline(s_mask* m, float x0, float y0, float x1, float y1, float r, float hw, float value)
{
    float o = hw + 1;
    for_box(m, x0 - o, y0 - o, x1 + o, y1 + o, [&](int x, int y, float px, float py) {
        float d = std::fabs(roundbox_sd(px, py, x0, y0, x1, y1, r)) - hw;
        mask_max_at(m, x, y, clamp01(0.5f - d) * value);
    });
}

// One box pass of radius r along each row, outside = 0.
static void box_pass_rows(s_mask* m, int r)
{
    const int n = m->w;
    std::vector<float> line(n);
    const float norm = 1.0f / (2 * r + 1);
    for (int l = 0; l < m->h; l++) {
        float* row = &m->v[(size_t)l * n];
        std::copy(row, row + n, line.begin());
        // sum holds the values from i - r to i + r, so each step costs one addition and one
        // subtraction whatever r is. They are read from the copy because row is already
        // overwritten. With r = 1 the row 0 0 3 0 0 becomes 0 1 1 1 0. The divisor stays the same
        // at the ends, so shapes fade there.
        double sum = 0.0;
        for (int i = 0; i <= r && i < n; i++)
            sum += line[i];
        for (int i = 0; i < n; i++) {
            row[i] = (float)(sum * norm);
            int add = i + r + 1, sub = i - r;
            if (add < n)
                sum += line[add];
            if (sub >= 0)
                sum -= line[sub];
        }
    }
}

// The same along each column, walking whole rows at a time so that memory
// is read in order (a column walk over a large mask misses the cache on
// every pixel).
static void box_pass_columns(s_mask* m, int r)
{
    const int w = m->w, h = m->h;
    const float norm = 1.0f / (2 * r + 1);
    // One running sum per column. src keeps the old rows that are overwritten in m but still have
    // to leave the sums.
    std::vector<double> sum(w, 0.0);
    std::vector<float> src = m->v;
    for (int i = 0; i <= r && i < h; i++) {
        const float* row = &src[(size_t)i * w];
        for (int x = 0; x < w; x++)
            sum[x] += row[x];
    }
    for (int y = 0; y < h; y++) {
        float* out = &m->v[(size_t)y * w];
        for (int x = 0; x < w; x++)
            out[x] = (float)(sum[x] * norm);
        int add = y + r + 1, sub = y - r;
        if (add < h) {
            const float* row = &src[(size_t)add * w];
            for (int x = 0; x < w; x++)
                sum[x] += row[x];
        }
        if (sub >= 0) {
            const float* row = &src[(size_t)sub * w];
            for (int x = 0; x < w; x++)
                sum[x] -= row[x];
        }
    }
}

void mask_blur(s_mask* m, float sigma)
{
    // Three box passes of width w have variance 3 (w^2 - 1) / 12.
    int r = (int)std::lround((std::sqrt(4.0f * sigma * sigma + 1.0f) - 1.0f) * 0.5f);
    // Solving that variance for the width gives w = sqrt(4 sigma^2 + 1) and r = (w - 1) / 2.
    // Rounding r makes the blur approximate: sigma 4 gives 3.53, hence r = 4, which acts like
    // 4.47. With the minimum of 1, even sigma 0 softens the mask.
    if (r < 1)
        r = 1;
    for (int k = 0; k < 3; k++) {
        box_pass_rows(m, r);
        box_pass_columns(m, r);
    }
}

void mask_scale(s_mask* m, float s)
{
    for (float& v : m->v)
        v *= s;
}

void mask_max(s_mask* dst, const s_mask& src)
{
    for (size_t i = 0; i < dst->v.size(); i++)
        dst->v[i] = std::max(dst->v[i], src.v[i]);
}

void mask_cut(s_mask* dst, const s_mask& src)
{
    for (size_t i = 0; i < dst->v.size(); i++)
        dst->v[i] *= 1.0f - clamp01(src.v[i]);
}

// ---- noise ----

uint32_t hash3(uint32_t x, uint32_t y, uint32_t z)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ z * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float hashf(uint32_t x, uint32_t y, uint32_t z)
{
    return (hash3(x, y, z) >> 8) * (1.0f / 16777216.0f);
}

static int wrap(int i, int period)
{
    if (period <= 0)
        return i;
    // % keeps the sign of the dividend, so -1 with period 4 stays -1 and is moved to 3.
    int r = i % period;
    return r < 0 ? r + period : r;
}

float vnoise(float x, float y, uint32_t seed, int periodx, int periody)
{
    float fx = std::floor(x), fy = std::floor(y);
    int ix = (int)fx, iy = (int)fy;
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * tx * (tx * (tx * 6.0f - 15.0f) + 10.0f);
    ty = ty * ty * ty * (ty * (ty * 6.0f - 15.0f) + 10.0f);
    // Both corners are wrapped separately, so the last cell blends back into the first and the
    // pattern tiles: with period 4, cell 3 has the corners 3 and 0.
    int x0 = wrap(ix, periodx), x1 = wrap(ix + 1, periodx);
    int y0 = wrap(iy, periody), y1 = wrap(iy + 1, periody);
    float a = hashf(x0, y0, seed), b = hashf(x1, y0, seed);
    float c = hashf(x0, y1, seed), d = hashf(x1, y1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float fbm(float x, float y, int octaves, uint32_t seed, int periodx, int periody)
{
    float sum = 0.0f, amp = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; o++) {
        sum += vnoise(x, y, seed + o * 101u, periodx, periody) * amp;
        total += amp;
        amp *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
        // The periods double along with the coordinates, so every octave repeats over the same
        // distance as the first.
        periodx *= 2;
        periody *= 2;
    }
    // Dividing by the sum of the weights, 1.75 for three octaves, brings the result back to 0 ..
    // 1. octaves must be at least 1.
    return sum / total;
}

float fbm_turned(float x, float y, int octaves, uint32_t seed)
{
    // About 37 degrees and a scale of 2.03 per octave.
    const float c = 0.8f * 2.03f, s = 0.6f * 2.03f;
    float sum = 0.0f, amp = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; o++) {
        sum += vnoise(x, y, seed + o * 101u) * amp;
        total += amp;
        amp *= 0.5f;
        // Both results need the old x and y, hence the temporaries. Without the offsets the origin
        // would map to itself and be a lattice corner in every octave.
        float nx = c * x - s * y + 17.3f, ny = s * x + c * y - 9.1f;
        x = nx;
        y = ny;
    }
    return sum / total;
}

// ---- curves ----

std::vector<float> spline_points(const std::vector<float>& c, float step)
{
    std::vector<float> out;
    size_t n = c.size() / 2;
    if (n < 2)
        return c;
    auto P = [&](long i, int k) {
        // The end points stand in for missing neighbours: i - 1 in the first segment arrives as -1
        // and becomes 0.
        i = std::max(0L, std::min((long)n - 1, i));
        return c[2 * i + k];
    };
    for (size_t i = 0; i + 1 < n; i++) {
        float len = std::hypot(P(i + 1, 0) - P(i, 0), P(i + 1, 1) - P(i, 1));
        // The curve can be longer than the straight line between its ends, so half as much again
        // is allowed: 10 pixels at step 2 give 8 steps.
        int steps = std::max(2, (int)std::ceil(len * 1.5f / step));
        // t = 1 is left out because the next segment starts with that point; the last control
        // point is added after the loop.
        for (int s = 0; s < steps; s++) {
            float t = (float)s / steps, t2 = t * t, t3 = t2 * t;
            for (int k = 0; k < 2; k++) {
                float p0 = P(i - 1, k), p1 = P(i, k), p2 = P(i + 1, k), p3 = P(i + 2, k);
                out.push_back(0.5f * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                                      (-p0 + 3 * p1 - 3 * p2 + p3) * t3));
            }
        }
    }
    out.push_back(c[2 * n - 2]);
    out.push_back(c[2 * n - 1]);
    return out;
}

std::vector<float> bezier_points(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                                 float y3, float step)
{
    float len = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2);
    int steps = std::max(2, (int)std::ceil(len / step));
    std::vector<float> out;
    for (int s = 0; s <= steps; s++) {
        float t = (float)s / steps, u = 1.0f - t;
        float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back(a * x0 + b * x1 + c * x2 + d * x3);
        out.push_back(a * y0 + b * y1 + c * y2 + d * y3);
    }
    return out;
}

s_mask path_distance(int w, int h, const std::vector<float>& pts, float maxdist)
{
    s_mask m = mask_make(w, h);
    std::fill(m.v.begin(), m.v.end(), maxdist);
    // Distances go to the points themselves, not to the lines between them, so the path must be
    // finely sampled: halfway between points 2 pixels apart, a pixel centre on the path still
    // reads 1.
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        float cx = pts[i], cy = pts[i + 1];
        int x0 = std::max(0, (int)(cx - maxdist)), x1 = std::min(w - 1, (int)(cx + maxdist) + 1);
        int y0 = std::max(0, (int)(cy - maxdist)), y1 = std::min(h - 1, (int)(cy + maxdist) + 1);
        for (int y = y0; y <= y1; y++) {
            float dy = y + 0.5f - cy;
            for (int x = x0; x <= x1; x++) {
                float dx = x + 0.5f - cx;
                float d = std::sqrt(dx * dx + dy * dy);
                float& v = m.v[(size_t)y * w + x];
                if (d < v)
                    v = d;
            }
        }
    }
    return m;
}
