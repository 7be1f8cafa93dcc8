#pragma once
// Shader texts and their compilers' logs, shared by the graphics layer's
// OpenGL and WebGL builds and the show's loader: the show's prelude put
// before a shader's own text, and the first complaint of a log with the text
// and the line it names. Plain functions; any thread.

// Source-string numbers in a text put together by gfx_withprelude: its
// "#line" directives give the shader's own lines number 0 and the prelude's
// number 1, so a compiler's message says which of the two it is about.
enum { GFX_SOURCE_SHADER = 0, GFX_SOURCE_PRELUDE = 1 };

// The shader text source with prelude put before its own lines: after its
// "#version" line when the first line is one (it must stay first), else at
// the top. "#line" directives (GLSL 1.20's: the line after "#line n s" is
// line n + 1) number the prelude's lines from 1 as string
// GFX_SOURCE_PRELUDE and the shader's lines as in its file as string
// GFX_SOURCE_SHADER. A new buffer, terminated (release with free); null when
// out of memory.
char* gfx_withprelude(const char* source, const char* prelude);

// Where the preprocessor directive line [line, end) named name ("version",
// "line") goes on after its name; null when the line is not that directive.
// Blanks may stand before and after the '#', and the name must end the line
// or be followed by a character that cannot go on a name.
const char* gfx_directive(const char* line, const char* end, const char* name);

// The first line of a compiler or linker log that reports an error (else its
// first line) into message (size bytes, may be null), the source line it
// names into line and the source-string number into source (0 when the log
// names none; each may be null). Drivers write the place as "0:12(5):
// error: ..." (Mesa), "ERROR: 0:12: ..." (ANGLE) or "0(12) : error ...".
void gfx_firstcomplaint(const char* log, char* message, int size, int* line, int* source);
