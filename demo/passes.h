#pragma once
// The four kinds of full-screen shader pass and the uniforms each hands its
// program. The caller selects the render target first; every pass draws one
// quad over it, binds its units from the highest down to 0 and leaves no
// program current. A pass whose program is missing or did not build draws
// its input unchanged (a scene: black).
// Main thread only, after the frame's timing and band updates.

#include "gfx/gfx.h"

// A scene: track 1 takes the next event's state, any other value track 0.
void ExecuteShader(int shader, int track, s_bitmap b0, s_bitmap b1, s_bitmap b2, s_bitmap b3, s_bitmap b4,
                   s_bitmap b5, s_bitmap b6, s_bitmap b7, s_bitmap b8, s_bitmap b9);
// Mixes the pictures of two frame buffers with the current transition's shader.
void ExecuteTransition(int from, int to, s_bitmap extra);
void ExecutePrePost(int input, int shader, s_bitmap b1, s_bitmap b2, s_bitmap b3, s_bitmap b4, float value);
void ExecutePost(int input, int shader, s_bitmap b1, s_bitmap b2, s_bitmap b3, s_bitmap b4, int mode,
                 float value);

// Seconds behind the "time" of the transition, pre-post and post passes:
// the window system's clock (GFX_GetTime) while the show plays live. Offline rendering installs a clock
// that follows the frame number so that runs repeat exactly; null restores
// the wall clock.
typedef double (*passes_clockfn)(void);
void passes_setclock(passes_clockfn clock);

// Makes every pass draw with this program instead of its own, with the same
// units, uniforms and target (-1: each pass its own program again). The
// benchmark's floor: the frame's chain as it would cost with one-read shaders.
void passes_setprogram(int program);

// The picture's size in pixels, handed to every pass as "resolution" (the
// show's 1920x1080 until set): the frame buffers' size, not the window's.
void passes_setresolution(int width, int height);
