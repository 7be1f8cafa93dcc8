#pragma once
// Frames as OpenGL reads them back (RGBA, the bottom row first) turned into
// the pictures files and encoders take (RGB, the top row first). Every way
// a rendered frame leaves the show goes through this one function: PNG
// files (desktop and browser) and the video encoder's pipe.
// Any thread; no state.

// Writes width x height pixels of rgba (4 bytes each, bottom row first) as
// rgb (3 bytes each, top row first, alpha dropped). rgb holds
// width * height * 3 bytes and does not overlap rgba.
void frame_upright_rgb(const unsigned char* rgba, int width, int height, unsigned char* rgb);
