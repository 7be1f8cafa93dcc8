#pragma once
// Helpers for tests that need the show's OpenGL context.

#include <GL/glew.h>

#include <string>

#include "gfx/gfx.h"

namespace showtest {

// Opens the 1920x1080 window with its context once per process; false when
// there is no display.
bool OpenContext();

// Texture bound to GL_TEXTURE_2D on a unit (the active unit is restored).
GLuint BoundTexture(int unit);
GLint ActiveUnit();
GLint CurrentProgram();

float UniformF(int shader, const char* name, int component = 0);
int UniformI(int shader, const char* name);

// A fresh texture name with a 1x1 image, for bitmaps in tests.
GLuint NewTexture();
s_bitmap BitmapOf(GLuint texture);

// RGBA of one pixel of a frame buffer, counted from its first (bottom) row.
void ReadPixel(int framebuffer, int x, int y, unsigned char rgba[4]);

}  // namespace showtest
