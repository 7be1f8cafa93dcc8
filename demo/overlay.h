#pragma once
// A small text panel drawn over the window: the author's overlay. Text is
// set in a 5x7 pixel font of our own, drawn into a picture in memory,
// uploaded when it changed and drawn as one opaque rectangle with the
// graphics layer's built-in copy program (desktop GL and WebGL alike), so
// everything outside the rectangle stays as the show drew it. Main thread
// only, with the video context current.

#include <stdint.h>

// The panel's size in pixels, and the size of one character cell (the
// glyphs are drawn at twice their size).
enum { OVERLAY_WIDTH = 960, OVERLAY_HEIGHT = 180, OVERLAY_CELLW = 12, OVERLAY_CELLH = 18 };
// Characters on one line of the panel, with its margins.
enum { OVERLAY_COLUMNS = (OVERLAY_WIDTH - 2 * 8) / OVERLAY_CELLW };

// Clears the panel to its background.
void Overlay_Clear();
// Writes text from character cell (column, row) on, in colour (0xRRGGBB);
// lower case is set as upper case, characters without a glyph as a box.
// Text past the panel's right edge is cut. Returns the column after it.
int Overlay_Text(int column, int row, const char* text, uint32_t colour);
// A bar of width cells at (column, row), filled to level (0 to 1) in colour.
void Overlay_Bar(int column, int row, int width, float level, uint32_t colour);
// Draws the panel at (x, y) in the show's pixel units on the current target.
void Overlay_Draw(int x, int y);
// How often Overlay_Draw has uploaded the panel to its texture, for tests.
int Overlay_Uploads();
// 1 when the font has a glyph for c (after upper-casing).
int Overlay_HasGlyph(char c);
// The panel's pixel at (x, y) as 0xRRGGBB, for tests.
uint32_t Overlay_Pixel(int x, int y);
