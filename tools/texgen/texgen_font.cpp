/*
 * Draws text with FreeType, mostly into coverage masks. Strings are measured first to find where
 * the pen starts; each glyph is then rendered into the face's single glyph slot and copied out
 * before the next load overwrites it. The functions on a thread share its faces, including their
 * current size and transform, so those that measure or draw set the size themselves and clear a
 * transform after use. font_init has to succeed on a thread before text is drawn there, and
 * font_done releases what it opened.
 */
#include "tools/texgen/texgen_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <string>

// ---- module state ----
// One set per thread: FreeType libraries and faces must not be shared
// between threads, and texgen draws pictures on several.
static thread_local FT_Library font_library;
static thread_local FT_Face font_faces[FACE_COUNT];

static const char* const kFaceFiles[FACE_COUNT] = {
    "DejaVuSans.ttf",
    "DejaVuSans-Bold.ttf",
    "DejaVuSansCondensed-Bold.ttf",
    "DejaVuSans-ExtraLight.ttf",
};

// Where Debian and other distributions put the DejaVu files.
static const char* const kFontDirs[] = {
    "/usr/share/fonts/truetype/dejavu/",
    "/usr/share/fonts/dejavu/",
    "/usr/share/fonts/TTF/",
    "/usr/local/share/fonts/",
};

// ---- internal ----

static bool open_face(const char* file, FT_Face* face)
{
    for (const char* dir : kFontDirs) {
        std::string path = std::string(dir) + file;
        if (FT_New_Face(font_library, path.c_str(), 0, face) == 0)
            return true;
    }
    printf("texgen: font %s not found (install fonts-dejavu-core and fonts-dejavu-extra)\n", file);
    return false;
}

// Loads a glyph unhinted at a fractional pen position and renders it
// antialiased; returns false for a glyph that cannot be loaded.
static bool render_glyph(FT_Face f, FT_UInt index, float penx, float peny)
{
    // This load applies the transform set on the face, so font_draw_arc sets its matrix before
    // calling; the shift below then moves the already turned outline.
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = f->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    // Only the fraction goes into the outline, in units of 1/64 pixel; the caller adds the whole
    // part when copying. A penx of 10.25 shifts the outline by 16 units and leaves 10 to the
    // caller.
    float fx = penx - std::floor(penx), fy = peny - std::floor(peny);
    // FreeType's y axis points up; the fractional part moves the outline
    // so that subpixel positions stay exact.
    FT_Outline_Translate(&slot->outline, (FT_Pos)std::lround(fx * 64.0f), (FT_Pos)std::lround(-fy * 64.0f));
    return FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

static void blit_coverage(s_mask* m, FT_GlyphSlot slot, int ox, int oy, float value)
{
    const FT_Bitmap& b = slot->bitmap;
    for (unsigned y = 0; y < b.rows; y++)
        for (unsigned x = 0; x < b.width; x++) {
            unsigned char c = b.buffer[y * b.pitch + x];
            if (c)
                mask_max_at(m, ox + (int)x, oy + (int)y, c / 255.0f * value);
        }
}

// ---- public ----

bool font_init()
{
    if (FT_Init_FreeType(&font_library) != 0) {
        printf("texgen: FreeType did not start\n");
        return false;
    }
    // Faces opened before a failure stay in font_faces, where font_done can still release them.
    for (int i = 0; i < FACE_COUNT; i++)
        if (!open_face(kFaceFiles[i], &font_faces[i]))
            return false;
    return true;
}

void font_done()
{
    // Faces go before the library, because FT_Done_FreeType also destroys the faces it still owns
    // and would leave these pointers dangling.
    for (FT_Face& f : font_faces)
        if (f) {
            FT_Done_Face(f);
            f = nullptr;
        }
    FT_Done_FreeType(font_library);
    font_library = nullptr;
}

float font_size_for_cap(e_face face, float cap)
{
    FT_Face f = font_faces[face];
    if (FT_Load_Char(f, 'H', FT_LOAD_NO_SCALE) != 0)
        return cap / 0.73f;
    // FT_LOAD_NO_SCALE gives the height in font units, so the ratio is the height of H per unit of
    // size: at 0.73, a cap height of 20 needs size 27.4.
    float ratio = (float)f->glyph->metrics.height / f->units_per_EM;
    return cap / ratio;
}

float font_measure(e_face face, float size, const char* text, float tracking)
{
    FT_Face f = font_faces[face];
    // At 72 dpi a point is one pixel, so size counts pixels; FreeType takes it in 1/64 units.
    FT_Set_Char_Size(f, 0, (FT_F26Dot6)std::lround(size * 64.0f), 72, 72);
    float w = 0.0f;
    FT_UInt prev = 0;
    int count = 0;
    for (const char* p = text; *p; p++) {
        FT_UInt idx = FT_Get_Char_Index(f, (unsigned char)*p);
        if (prev && FT_HAS_KERNING(f)) {
            FT_Vector k;
            FT_Get_Kerning(f, prev, idx, FT_KERNING_UNFITTED, &k);
            w += k.x / 64.0f;
        }
        if (FT_Load_Glyph(f, idx, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            w += f->glyph->linearHoriAdvance / 65536.0f;
        prev = idx;
        count++;
    }
    return w + tracking * (count > 1 ? count - 1 : 0);
}

float font_draw(s_mask* m, e_face face, float size, const char* text, float x, float y, e_align align,
                float tracking, float value)
{
    float w = font_measure(face, size, text, tracking);
    float pen = align == ALIGN_LEFT ? x : (align == ALIGN_CENTER ? x - w * 0.5f : x - w);
    FT_Face f = font_faces[face];
    FT_Set_Char_Size(f, 0, (FT_F26Dot6)std::lround(size * 64.0f), 72, 72);
    FT_UInt prev = 0;
    for (const char* p = text; *p; p++) {
        FT_UInt idx = FT_Get_Char_Index(f, (unsigned char)*p);
        if (prev && FT_HAS_KERNING(f)) {
            FT_Vector k;
            FT_Get_Kerning(f, prev, idx, FT_KERNING_UNFITTED, &k);
            pen += k.x / 64.0f;
        }
        if (render_glyph(f, idx, pen, y)) {
            FT_GlyphSlot slot = f->glyph;
            // bitmap_top counts upwards from the baseline while mask rows grow downwards, hence
            // the minus.
            blit_coverage(m, slot, (int)std::floor(pen) + slot->bitmap_left,
                          (int)std::floor(y) - slot->bitmap_top, value);
            pen += slot->linearHoriAdvance / 65536.0f + tracking;
        }
        prev = idx;
    }
    return w;
}

void font_draw_arc(s_mask* m, e_face face, float size, const char* text, float cx, float cy, float r, float a,
                   bool outward, float tracking)
{
    FT_Face f = font_faces[face];
    float total = font_measure(face, size, text, tracking);
    FT_Set_Char_Size(f, 0, (FT_F26Dot6)std::lround(size * 64.0f), 72, 72);
    // Arc length runs clockwise for outward text, counter-clockwise inside.
    float dir = outward ? 1.0f : -1.0f;
    float pos = -total * 0.5f;
    for (const char* p = text; *p; p++) {
        FT_UInt idx = FT_Get_Char_Index(f, (unsigned char)*p);
        if (FT_Load_Glyph(f, idx, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        float adv = f->glyph->linearHoriAdvance / 65536.0f;
        // a is the middle of the text, and each glyph is turned to the angle of its own middle.
        // With r = 100, a total of 40 and a first advance of 10, pos starts at -20 and outward
        // text has its first glyph at a - 0.15.
        float ang = a + dir * (pos + adv * 0.5f) / r;
        // Upright points away from the centre (outward) or towards it; the
        // baseline is the tangent in reading direction.
        float ux = std::cos(ang) * dir, uy = std::sin(ang) * dir;
        float tx = -uy, ty = ux;
        // The glyph origin is at its left end, so it lies half an advance back from the arc point
        // along the tangent.
        float bx = cx + std::cos(ang) * r - tx * adv * 0.5f;
        float by = cy + std::sin(ang) * r - ty * adv * 0.5f;
        // FreeType's y points up and its bitmap rows go down, so image
        // offset (gx * t + gy * u) needs outline (x, y) = (gx tx + gy ux,
        // -(gx ty + gy uy)).
        FT_Matrix mat;
        // At the top of an outward arc u is (0, -1) and t is (1, 0), which gives the identity
        // matrix and ordinary upright text.
        mat.xx = (FT_Fixed)std::lround(tx * 65536.0f);
        mat.xy = (FT_Fixed)std::lround(ux * 65536.0f);
        mat.yx = (FT_Fixed)std::lround(-ty * 65536.0f);
        mat.yy = (FT_Fixed)std::lround(-uy * 65536.0f);
        FT_Set_Transform(f, &mat, nullptr);
        if (render_glyph(f, idx, bx, by)) {
            FT_GlyphSlot slot = f->glyph;
            blit_coverage(m, slot, (int)std::floor(bx) + slot->bitmap_left,
                          (int)std::floor(by) - slot->bitmap_top, 1.0f);
        }
        FT_Set_Transform(f, nullptr, nullptr);
        pos += adv + tracking;
    }
}

void font_draw_mono(e_face face, int size, unsigned ch, int cellw, int cellh, int baseline,
                    std::vector<unsigned char>* bits)
{
    // One byte a pixel, 0 or 1, row by row. Clearing comes first, so a character that fails to
    // load leaves an empty cell.
    bits->assign((size_t)cellw * cellh, 0);
    FT_Face f = font_faces[face];
    FT_Set_Pixel_Sizes(f, 0, size);
    const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
    if (FT_Load_Char(f, ch, flags) != 0)
        return;
    // Wide letters (M, W) are narrowed so that one dark column always
    // separates neighbouring cells.
    int maxw = cellw - 1;
    if ((int)f->glyph->bitmap.width > maxw) {
        float sx = (float)maxw / f->glyph->bitmap.width;
        for (int tries = 0; tries < 4 && (int)f->glyph->bitmap.width > maxw; tries++) {
            FT_Matrix mat = {(FT_Fixed)std::lround(sx * 65536.0f), 0, 0, 0x10000};
            FT_Set_Transform(f, &mat, nullptr);
            int err = FT_Load_Char(f, ch, flags);
            // Reset before the error check, so that the early return does not leave the face
            // narrowed.
            FT_Set_Transform(f, nullptr, nullptr);
            if (err != 0)
                return;
            // Rounding can leave the glyph too wide, so the next try is 7 percent narrower; what
            // still sticks out after four tries is cut off at maxw below.
            sx *= 0.93f;
        }
    }
    FT_GlyphSlot slot = f->glyph;
    const FT_Bitmap& b = slot->bitmap;
    // Centres the glyph, with an odd spare column going to the right: width 5 in a cell of 8
    // starts at column 1.
    int ox = (cellw - 1 - (int)b.width + 1) / 2;
    int oy = baseline - slot->bitmap_top;
    for (unsigned y = 0; y < b.rows; y++)
        for (unsigned x = 0; x < b.width; x++) {
            // Monochrome bitmaps pack eight pixels into a byte, the leftmost in the highest bit: x
            // = 10 is bit 5 of byte 1.
            bool on = (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1;
            int cx = ox + (int)x, cy = oy + (int)y;
            if (on && cx >= 0 && cy >= 0 && cx < maxw && cy < cellh)
                (*bits)[(size_t)cy * cellw + cx] = 1;
        }
}
