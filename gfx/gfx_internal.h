#pragma once
// The seam inside the graphics layer: gfx_core.cpp implements what the
// desktop's OpenGL 2.0 (gfx.cpp) and the browser's WebGL 2 (gfx_webgl.cpp)
// share, the window after it opened, bitmaps and textures, frame buffers
// and shader programs; each backend opens the window and sets its fixed
// state, draws the quad, provides vv_default and supplies the few calls
// below. Main thread only, as gfx.h.

// The OpenGL entry points: GLEW's on the desktop, OpenGL ES 3.0's (WebGL 2)
// when Emscripten builds the browser's player.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <GL/glew.h>
#endif

#include "gfx/gfx.h"

// ---------------------------------------------------------------- shared state (gfx_core.cpp)

// GLFW's last complaint, for the start-up's failure message; GFX_InitVideo
// empties it and routes GLFW's errors to it with gfx_catchglfwerrors.
extern char gfx_glfwerror[256];

void gfx_catchglfwerrors();

// The pixel projection's size: the window's viewport when it opened. A quad
// of this size covers whatever viewport is set.
extern float gfx_projectionwidth, gfx_projectionheight;

// A context was made current or went away: the program this layer made
// current, the built-in programs and the kept uniform locations belong to
// no context now. Each backend calls it once its new context is current.
void gfx_contextchanged();

// ---------------------------------------------------------------- supplied by each backend

// Internal format of a bitmap's texture.
extern const GLint gfx_bitmapformat;
// The wrap mode the backend sets for a GFX_WRAP_* mode.
int gfx_wrapmode(int mode);
// A new frame buffer object, left bound, with texture as its colour
// attachment; status receives its completeness (GL_FRAMEBUFFER_COMPLETE
// when usable).
GLuint gfx_newframebuffer(GLuint texture, GLenum* status);
void gfx_bindframebuffer(GLuint fbo);
// Gives a fragment shader object its GLSL 1.20 text, in the language the
// backend compiles.
void gfx_fragmentsource(GLuint shader, const char* text);
