#pragma once
// Offline rendering: the show's own frames, driven by the manual audio
// device instead of a clock, so two runs over the same range give the same
// pictures and sound. Writes PNG frames and audio.wav (--render), a video
// through ffmpeg (--capture), or only frame times (--bench). The browser
// build renders files through the same loop and sink (demo/main_web.cpp),
// its frame files handed to the page (demo/framewriter_web.cpp); it never
// captures, as a page cannot run ffmpeg.
// Main thread only; needs a display for the OpenGL context.

#include "demo/options.h"

// Runs after the mount: starts the show on the manual device, renders the
// range of options and reports as the mode asks. mount_ms is the time the
// mount took (for the benchmark's start-up line). Returns the process exit
// status: 0 done, 1 failed (with one line saying why).
int RunOffline(const s_options* options, double mount_ms);

// Sample frame at which frame n of a rendering at fps frames per second
// begins: round(n * 44100 / fps).
long long offline_framestart(long long n, int fps);
