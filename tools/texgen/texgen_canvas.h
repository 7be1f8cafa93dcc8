#pragma once
// Drawing surfaces of the picture generator: a float RGBA canvas holding
// premultiplied colour, single-channel coverage masks that shapes and text
// are drawn into, blurs, seeded noise and the dithered PNG writer.
// Everything is deterministic: no clocks, no global random state.

#include <cstdint>
#include <string>
#include <vector>

struct s_rgb {
    float r, g, b;
};

// Premultiplied RGBA, row 0 at the top.
struct s_canvas {
    int w, h;
    std::vector<float> px;  // 4 floats a pixel
};

// One float a pixel, 0 .. 1 coverage (may exceed 1 for light masks).
struct s_mask {
    int w, h;
    std::vector<float> v;
};

// ---- colour ----
s_rgb rgb_hex(unsigned hex);
s_rgb rgb_mix(s_rgb a, s_rgb b, float t);
s_rgb rgb_scale(s_rgb a, float s);
float clamp01(float v);
float smoothstep01(float e0, float e1, float x);

// ---- canvas ----
s_canvas canvas_make(int w, int h);
// Fills with an opaque colour.
void canvas_fill(s_canvas* c, s_rgb col);
float* canvas_at(s_canvas* c, int x, int y);
// Puts colour col with coverage m*alpha over the canvas.
void canvas_over(s_canvas* c, const s_mask& m, s_rgb col, float alpha);
// Adds light col*m*gain; the alpha grows by m*gain*alphagain so the light
// also shows on a transparent layer.
void canvas_add(s_canvas* c, const s_mask& m, s_rgb col, float gain, float alphagain);
// Puts one canvas over another of the same size.
void canvas_over_canvas(s_canvas* dst, const s_canvas& src);
// Multiplies colour and alpha by the mask (cut out).
void canvas_multiply(s_canvas* c, const s_mask& m);
// Writes an 8-bit RGBA PNG. With dither each channel gets its own one-step
// dither (a seed keeps the patterns of different pictures apart); without,
// values are rounded to the nearest byte. Returns false on failure.
bool canvas_write_png(const s_canvas& c, const std::string& path, bool dither, unsigned seed);
// Writes 8-bit RGBA pixels, row 0 at the top, as a PNG file.
bool png_write(const std::vector<unsigned char>& pix, int w, int h, const std::string& path);
// The 8-bit pixels canvas_write_png would store.
std::vector<unsigned char> canvas_to_rgba8(const s_canvas& c, bool dither, unsigned seed);

// ---- masks and shapes (coverage combined with max) ----
s_mask mask_make(int w, int h);
void mask_max_at(s_mask* m, int x, int y, float v);
// Antialiased disc / ring / capsule segment / rounded box, all in pixel
// units with pixel centres at +0.5.
void mask_disc(s_mask* m, float cx, float cy, float r, float value = 1.0f);
void mask_ring(s_mask* m, float cx, float cy, float r, float halfwidth, float value = 1.0f);
void mask_segment(s_mask* m, float x0, float y0, float x1, float y1, float halfwidth, float value = 1.0f);
void mask_polyline(s_mask* m, const std::vector<float>& xy, float halfwidth, bool closed, float value = 1.0f);
void mask_roundbox(s_mask* m, float x0, float y0, float x1, float y1, float radius, float value = 1.0f);
// Outline of a rounded box, stroke centred on its edge.
void mask_roundbox_outline(s_mask* m, float x0, float y0, float x1, float y1, float radius, float halfwidth,
                           float value = 1.0f);
// Arc of a ring from angle a0 to a1 (radians, 0 = right, clockwise as y grows down).
void mask_arc(s_mask* m, float cx, float cy, float r, float halfwidth, float a0, float a1,
              float value = 1.0f);
// Gaussian-like blur (three box passes) with the given sigma in pixels.
void mask_blur(s_mask* m, float sigma);
void mask_scale(s_mask* m, float s);
// dst = max(dst, src)
void mask_max(s_mask* dst, const s_mask& src);
// dst = dst * (1 - src)
void mask_cut(s_mask* dst, const s_mask& src);

// ---- noise ----
uint32_t hash3(uint32_t x, uint32_t y, uint32_t z);
// 0 .. 1
float hashf(uint32_t x, uint32_t y, uint32_t z);
// Smooth value noise, 0 .. 1, repeating every period lattice cells on each
// axis (period 0: no repeat).
float vnoise(float x, float y, uint32_t seed, int periodx = 0, int periody = 0);
// Sum of octaves of vnoise, normalised to 0 .. 1.
float fbm(float x, float y, int octaves, uint32_t seed, int periodx = 0, int periody = 0);
// Like fbm, but every octave turned by an odd angle, so that no lattice
// direction shows in soft clouds. Does not repeat.
float fbm_turned(float x, float y, int octaves, uint32_t seed);

// ---- curves ----
// Points of a Catmull-Rom spline through the control points, spaced about
// step pixels apart.
std::vector<float> spline_points(const std::vector<float>& ctrl, float step);
// Cubic Bezier from p0 to p3.
std::vector<float> bezier_points(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                                 float y3, float step);
// Distance from every pixel to the nearest point of a path, up to maxdist
// (pixels farther keep maxdist).
s_mask path_distance(int w, int h, const std::vector<float>& pts, float maxdist);
