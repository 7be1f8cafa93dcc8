#pragma once
// The show's fragment shaders are written in GLSL 1.20 for OpenGL 2.0; WebGL 2
// compiles GLSL ES 3.00 only. This rewrites one such fragment shader
// mechanically, keeping its line numbers, so that the browser build runs the
// very files of the image.
//
// What changes: the "#version 120" line makes way for "#version 300 es" with
// high float and int precision (the desktop computes in 32-bit floats) and
// an out colour that stands in for gl_FragColor; varying becomes in,
// texture2D / textureCube become texture (texture2DProj, texture2DLod the
// Proj and Lod forms); names that GLSL ES 3.00 keeps for itself (keywords
// such as layout or uint, and built-in functions it adds such as round or
// texelFetch) get the prefix "oskav_". A "#line" directive after the
// header keeps every line's number as it was in the source, so compiler
// messages name the author's lines; the source's own "#line" directives
// (the show's prelude comes with them) keep naming the same lines, though ES
// 3.00 counts from the directive one line later than GLSL 1.20 does.
//
// Plain function; any thread.

#include <string>

// The out variable that replaces gl_FragColor.
#define GLSLCONVERT_FRAGCOLOR "oskav_FragColor"

// The GLSL ES 3.00 text of a GLSL 1.20 fragment shader.
std::string glsl_fragment_to_es300(const char* source);
