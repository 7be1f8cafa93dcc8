#pragma once
// PNG pictures into bitmaps, read through the core file system.
// Main thread only, with the video context current.

#include "gfx/gfx.h"

// Loads the named PNG into a new bitmap: the picture's top row becomes the
// bitmap's first row and its texture's first row. On success the new texture
// is left bound on the active unit (callers set its wrap mode next). On any
// failure a line is printed and the record and the bound texture are left as
// they were.
void LoadBitmapPNG(const char* name, s_bitmap* bitmap);
