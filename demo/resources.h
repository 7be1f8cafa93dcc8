#pragma once
// The show's catalogue: every shader program and picture it uses, each in
// its own global, and the routines that load (and reload) them by name from
// the mounted file system. Main thread only, with the video context current.

#include "demo/catalogue.h"
#include "gfx/gfx.h"

// Scene, post and transition programs (-1 when the file could not be
// opened) and the pictures, each in the global the catalogue names.
#define DECLARE_SHADER(file, global) extern int global;
CATALOGUE_SHADERS(DECLARE_SHADER)
#undef DECLARE_SHADER
#define DECLARE_PICTURE(file, global, ...) extern s_bitmap global;
CATALOGUE_PICTURES(DECLARE_PICTURE)
#undef DECLARE_PICTURE
// Never loaded: its texture name 0 leaves a unit without a picture.
extern s_bitmap bmp_none;

// Number of shader files and pictures in the catalogue, counted from its lists.
enum { RESOURCES_NUMSHADERS = CATALOGUE_NUMSHADERS, RESOURCES_NUMBITMAPS = CATALOGUE_NUMPICTURES };
// Number of files the catalogue reads: its shaders, its pictures and the
// shaders' prelude.
enum { RESOURCES_NUMFILES = RESOURCES_NUMSHADERS + RESOURCES_NUMBITMAPS + 1 };

// Every shader is built from its file's text with the prelude, the text of
// "prelude.glsl" (the palette and helpers the shaders share), put in after
// its #version line (gfx_withprelude); compiler messages name the file and
// line they are about, the shader's or the prelude's. A show without a
// prelude builds each shader from its own text alone.

// Builds one fragment shader file into a program linked with vv_default.
// Returns its handle, or -1 (silently) when the file cannot be opened.
int LoadShader(const char* name);
// Loads all shaders in catalogue order. A reload builds each file into the
// program record its global already names (the handles stay, the table does
// not grow); a file that is gone or does not build keeps the previous
// program and prints one line naming the file, the line and the complaint
// (a complaint about the prelude once, though every shader meets it). When
// the prelude the shaders were built with is gone, a reload keeps every
// program and says so.
void LoadShaders();
// Loads all pictures in catalogue order with their wrap modes. A reload
// releases a picture's previous texture and pixels once its new load worked;
// a picture that fails keeps its previous contents (with one line).
void LoadResources();
// Reloads the one shader or picture of the catalogue with this file name,
// as LoadShaders or LoadResources would; for the prelude, every shader. 1
// when the catalogue has the name.
int ReloadResourceFile(const char* name);
// The file name of catalogue entry index: the shaders
// (0..RESOURCES_NUMSHADERS-1), then the pictures, then the prelude
// (RESOURCES_NUMFILES in all); null past the end.
const char* ResourceFileName(int index);
// What the last failed reload said ("" when none failed, or the file it was
// about has loaded since).
const char* ResourcesReloadError();
