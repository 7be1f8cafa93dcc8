#pragma once
// Reading a shader compiler's or linker's log, shared by the graphics
// layer's OpenGL and WebGL builds. Plain function; any thread.

// The first line of a compiler or linker log that reports an error (else its
// first line) into message (size bytes, may be null), and the source line it
// names into line (0 when none; may be null). Drivers write the place as
// "0:12(5): error: ..." (Mesa), "ERROR: 0:12: ..." (ANGLE) or "0(12) : error ...".
void gfx_firstcomplaint(const char* log, char* message, int size, int* line);
