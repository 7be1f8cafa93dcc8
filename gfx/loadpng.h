#pragma once
// PNG pictures into bitmaps, read through the core file system.
// Main thread only, with the video context current; LoadBitmapsPNG decodes
// on threads of its own as well, and is done with them when it returns.

#include "gfx/gfx.h"

// Loads the named PNG into a new bitmap: the picture's top row becomes the
// bitmap's first row and its texture's first row. On success the new texture
// is left bound on the active unit (callers set its wrap mode next). On any
// failure a line is printed and the record and the bound texture are left as
// they were.
void LoadBitmapPNG(const char* name, s_bitmap* bitmap);

// Called after each picture of LoadBitmapsPNG with the record LoadBitmapPNG
// would have filled from a zeroed one (textureid 0 when the load failed),
// and with the bound texture as LoadBitmapPNG leaves it.
typedef void (*LoadedPNG)(int index, s_bitmap* bitmap, void* user);

// Loads count pictures as count calls of LoadBitmapPNG would, each followed
// by loaded: the same lines in the same order, the same pixels in every
// bitmap and texture. Faster: every file is read first (the core file system
// stays on this thread), all cores decode, and this thread makes the bitmaps
// and textures in the order given as the pictures come in.
void LoadBitmapsPNG(const char* const* names, int count, LoadedPNG loaded, void* user);
