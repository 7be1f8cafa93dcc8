// The author's overlay panel and its font.

#include "demo/overlay.h"

#include <stdlib.h>
#include <string.h>

#include "gfx/gfx.h"

// ---------------------------------------------------------------- constants

enum { kGlyphW = 5, kGlyphH = 7, kScale = 2, kMargin = 8 };
static const uint32_t kBackground = 0x0A0C14;  // the show's blue-black ground

// One glyph: seven rows of five pixels, the top row first, the leftmost
// pixel in bit 4.
struct s_glyph {
    char c;
    uint8_t rows[kGlyphH];
};

// Token pasting puts 0b before each row, so the table can show its pixels as bare digits. The row
// 01110 becomes 0b01110, which is 14, and lights the middle three of five pixels.
#define G(a, b, c, d, e, f, g)                          \
    {                                                   \
        0b##a, 0b##b, 0b##c, 0b##d, 0b##e, 0b##f, 0b##g \
    }
// Searched from the top by glyph(), so the order of entries is free, but a second entry for the
// same character would never be reached. Letters need only their upper case form, because lower
// case is folded before the search.
static const s_glyph kFont[] = {
    {' ', G(00000, 00000, 00000, 00000, 00000, 00000, 00000)},
    {'0', G(01110, 10001, 10011, 10101, 11001, 10001, 01110)},
    {'1', G(00100, 01100, 00100, 00100, 00100, 00100, 01110)},
    {'2', G(01110, 10001, 00001, 00010, 00100, 01000, 11111)},
    {'3', G(11111, 00010, 00100, 00010, 00001, 10001, 01110)},
    {'4', G(00010, 00110, 01010, 10010, 11111, 00010, 00010)},
    {'5', G(11111, 10000, 11110, 00001, 00001, 10001, 01110)},
    {'6', G(00110, 01000, 10000, 11110, 10001, 10001, 01110)},
    {'7', G(11111, 00001, 00010, 00100, 01000, 01000, 01000)},
    {'8', G(01110, 10001, 10001, 01110, 10001, 10001, 01110)},
    {'9', G(01110, 10001, 10001, 01111, 00001, 00010, 01100)},
    {'A', G(01110, 10001, 10001, 11111, 10001, 10001, 10001)},
    {'B', G(11110, 10001, 10001, 11110, 10001, 10001, 11110)},
    {'C', G(01110, 10001, 10000, 10000, 10000, 10001, 01110)},
    {'D', G(11100, 10010, 10001, 10001, 10001, 10010, 11100)},
    {'E', G(11111, 10000, 10000, 11110, 10000, 10000, 11111)},
    {'F', G(11111, 10000, 10000, 11110, 10000, 10000, 10000)},
    {'G', G(01110, 10001, 10000, 10111, 10001, 10001, 01111)},
    {'H', G(10001, 10001, 10001, 11111, 10001, 10001, 10001)},
    {'I', G(01110, 00100, 00100, 00100, 00100, 00100, 01110)},
    {'J', G(00111, 00010, 00010, 00010, 00010, 10010, 01100)},
    {'K', G(10001, 10010, 10100, 11000, 10100, 10010, 10001)},
    {'L', G(10000, 10000, 10000, 10000, 10000, 10000, 11111)},
    {'M', G(10001, 11011, 10101, 10101, 10001, 10001, 10001)},
    {'N', G(10001, 10001, 11001, 10101, 10011, 10001, 10001)},
    {'O', G(01110, 10001, 10001, 10001, 10001, 10001, 01110)},
    {'P', G(11110, 10001, 10001, 11110, 10000, 10000, 10000)},
    {'Q', G(01110, 10001, 10001, 10001, 10101, 10010, 01101)},
    {'R', G(11110, 10001, 10001, 11110, 10100, 10010, 10001)},
    {'S', G(01111, 10000, 10000, 01110, 00001, 00001, 11110)},
    {'T', G(11111, 00100, 00100, 00100, 00100, 00100, 00100)},
    {'U', G(10001, 10001, 10001, 10001, 10001, 10001, 01110)},
    {'V', G(10001, 10001, 10001, 10001, 10001, 01010, 00100)},
    {'W', G(10001, 10001, 10001, 10101, 10101, 10101, 01010)},
    {'X', G(10001, 10001, 01010, 00100, 01010, 10001, 10001)},
    {'Y', G(10001, 10001, 10001, 01010, 00100, 00100, 00100)},
    {'Z', G(11111, 00001, 00010, 00100, 01000, 10000, 11111)},
    {'.', G(00000, 00000, 00000, 00000, 00000, 01100, 01100)},
    {':', G(00000, 01100, 01100, 00000, 01100, 01100, 00000)},
    {';', G(00000, 01100, 01100, 00000, 01100, 00100, 01000)},
    {',', G(00000, 00000, 00000, 00000, 01100, 00100, 01000)},
    {'-', G(00000, 00000, 00000, 11111, 00000, 00000, 00000)},
    {'+', G(00000, 00100, 00100, 11111, 00100, 00100, 00000)},
    {'=', G(00000, 00000, 11111, 00000, 11111, 00000, 00000)},
    {'/', G(00000, 00001, 00010, 00100, 01000, 10000, 00000)},
    {'(', G(00010, 00100, 01000, 01000, 01000, 00100, 00010)},
    {')', G(01000, 00100, 00010, 00010, 00010, 00100, 01000)},
    {'[', G(01110, 01000, 01000, 01000, 01000, 01000, 01110)},
    {']', G(01110, 00010, 00010, 00010, 00010, 00010, 01110)},
    {'<', G(00010, 00100, 01000, 10000, 01000, 00100, 00010)},
    {'>', G(01000, 00100, 00010, 00001, 00010, 00100, 01000)},
    {'\'', G(01100, 00100, 01000, 00000, 00000, 00000, 00000)},
    {'"', G(01010, 01010, 01010, 00000, 00000, 00000, 00000)},
    {'_', G(00000, 00000, 00000, 00000, 00000, 00000, 11111)},
    {'%', G(11000, 11001, 00010, 00100, 01000, 10011, 00011)},
    {'!', G(00100, 00100, 00100, 00100, 00100, 00000, 00100)},
    {'?', G(01110, 10001, 00001, 00010, 00100, 00000, 00100)},
    {'#', G(01010, 01010, 11111, 01010, 11111, 01010, 01010)},
    {'*', G(00000, 00100, 10101, 01110, 10101, 00100, 00000)},
};
#undef G
// Drawn for a character the font lacks.
static const uint8_t kBox[kGlyphH] = {0b11111, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b11111};

// ---------------------------------------------------------------- module state

static s_bitmap panel;  // created on first use
static bool panel_made = false;
// The panel's pixels as last uploaded to its texture (null before the
// first upload), and how many uploads there were.
static uint32_t* uploaded = nullptr;
// Counts each pass through the upload branch of Overlay_Draw, whether or not the copy of the
// pixels could be kept.
static int uploads = 0;

// ---------------------------------------------------------------- internal functions

static const uint8_t* glyph(char c)
{
    if (c >= 'a' && c <= 'z')
        c = (char)(c - 'a' + 'A');
    for (const s_glyph& g : kFont)
        if (g.c == c)
            return g.rows;
    // Null, not the box, so that Overlay_HasGlyph can tell a missing character from a drawn one;
    // Overlay_Text puts in the box itself.
    return nullptr;
}

// Each function that reads or writes the panel's pixels comes through here first, directly or
// through its caller, so none of them needs a separate start-up call.
static void make_panel()
{
    if (panel_made)
        return;
    GFX_CreateBitmap(OVERLAY_WIDTH, OVERLAY_HEIGHT, &panel);
    // Must be set before Overlay_Clear, which calls make_panel again: with the flag still false
    // the two would call each other without end, creating a bitmap each time.
    panel_made = true;
    Overlay_Clear();
}

// Pixels are stored as the bytes R, G, B, A.
static uint32_t packed(uint32_t rgb)
{
    // Swaps red and blue and sets alpha to opaque. For example 0x0A0C14 becomes 0xFF140C0A, which
    // a little-endian machine stores as the bytes 0A 0C 14 FF.
    return 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

// Clips the rectangle to the panel, so callers may pass one that lies partly or wholly outside. A
// width or height of zero or less draws nothing.
static void fill(int x, int y, int w, int h, uint32_t rgb)
{
    uint32_t p = packed(rgb);
    for (int j = y; j < y + h && j < OVERLAY_HEIGHT; j++)
        for (int i = x; i < x + w && i < OVERLAY_WIDTH; i++)
            if (i >= 0 && j >= 0)
                panel.pixels[(size_t)j * OVERLAY_WIDTH + (size_t)i] = p;
}

// ---------------------------------------------------------------- public functions

void Overlay_Clear()
{
    make_panel();
    fill(0, 0, OVERLAY_WIDTH, OVERLAY_HEIGHT, kBackground);
}

// Sets only the lit pixels of each glyph and leaves the rest of the cell alone, so new text over
// old shows both unless the panel is cleared in between. There is no line break: a newline has no
// glyph and takes one cell as a box. Three characters from column 2 return 5.
int Overlay_Text(int column, int row, const char* text, uint32_t colour)
{
    make_panel();
    // OVERLAY_COLUMNS is (960 - 16) / 12 = 78, so the last cell drawn is column 77, whose glyph
    // covers x 932 to 941. A start column of 78 or more draws nothing and is returned as it came.
    for (; *text != 0 && column < OVERLAY_COLUMNS; text++, column++) {
        const uint8_t* rows = glyph(*text);
        if (rows == nullptr)
            rows = kBox;
        int x0 = kMargin + column * OVERLAY_CELLW;
        int y0 = kMargin + row * OVERLAY_CELLH;
        for (int j = 0; j < kGlyphH; j++)
            for (int i = 0; i < kGlyphW; i++)
                if (rows[j] & (0x10 >> i))
                    fill(x0 + i * kScale, y0 + j * kScale, kScale, kScale, colour);
    }
    return column;
}

void Overlay_Bar(int column, int row, int width, float level, uint32_t colour)
{
    make_panel();
    // Written as a negated test so that a NaN level also becomes 0; level <= 0 would let it
    // through to the conversion to int below, where the result is undefined.
    if (!(level > 0))
        level = 0;
    if (level > 1)
        level = 1;
    int x0 = kMargin + column * OVERLAY_CELLW;
    int y0 = kMargin + row * OVERLAY_CELLH;
    // Four pixels short of its cells, which leaves a gap before whatever follows. A width of 10
    // cells gives 116 pixels; a width of 0 gives -4, which fill ignores.
    int w = width * OVERLAY_CELLW - 4;
    int h = kGlyphH * kScale;
    // The whole track is painted first, so a bar whose level has dropped covers its earlier,
    // longer fill without a clear.
    fill(x0, y0, w, h, 0x262A3A);
    // Rounded to the nearest pixel: at width 116 a level of 0.25 fills 29 pixels, and a level of 1
    // gives 116.5, cut to 116, so the fill never passes the track.
    fill(x0, y0, (int)(w * level + 0.5f), h, colour);
}

void Overlay_Draw(int x, int y)
{
    make_panel();
    // The texture follows the panel only when its text changed: most
    // frames show the same figures as the one before.
    size_t bytes = (size_t)OVERLAY_WIDTH * OVERLAY_HEIGHT * 4;
    // The null test must come first, as memcmp may not be given a null pointer. If the malloc
    // below fails, uploaded stays null and each draw uploads again: slower, but the picture is
    // still current.
    if (uploaded == nullptr || memcmp(uploaded, panel.pixels, bytes) != 0) {
        if (uploaded == nullptr)
            uploaded = (uint32_t*)malloc(bytes);
        if (uploaded != nullptr)
            memcpy(uploaded, panel.pixels, bytes);
        GFX_UpdateTexture(panel);
        uploads++;
    }
    // Drawn with a program of its own: a browser's WebGL draws nothing
    // without one.
    GFX_BindBuiltinShader(GFX_BUILTIN_COPY);
    GFX_DrawBitmap(x, y, panel);
    GFX_UnbindShader();
}

int Overlay_Uploads()
{
    return uploads;
}

// A space counts as having a glyph, since the font holds a blank one for it.
int Overlay_HasGlyph(char c)
{
    return glyph(c) != nullptr;
}

uint32_t Overlay_Pixel(int x, int y)
{
    make_panel();
    // Outside the panel the answer is 0, which can't be told from a black pixel.
    if (x < 0 || y < 0 || x >= OVERLAY_WIDTH || y >= OVERLAY_HEIGHT)
        return 0;
    uint32_t p = panel.pixels[(size_t)y * OVERLAY_WIDTH + (size_t)x];
    // Undoes packed() and drops the alpha, so a colour given to Overlay_Text or Overlay_Bar reads
    // back as the same 0xRRGGBB value.
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}
