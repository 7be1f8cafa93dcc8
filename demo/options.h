#pragma once
// The player's command line.

#include <stddef.h>
#include <stdio.h>

enum { OPTIONS_PLAY, OPTIONS_RENDER, OPTIONS_CAPTURE, OPTIONS_BENCH };
// --capture-quality: a faithful H.264 for players and video sites, or an
// exact master to archive and encode again from.
enum { OPTIONS_QUALITY_HIGH, OPTIONS_QUALITY_LOSSLESS };

struct s_options {
    bool help;
    bool version;
    bool windowed;
    bool timing;           // --timing: print the running order and exit
    bool nowatch;          // --no-watch: a --data folder is not watched for changes
    const char* data;      // --data DIR, or null
    const char* image;     // --image FILE, or null
    const char* clocklog;  // --clock-log FILE, or null
    int audio;             // --audio NAME: the wave-out layer's device (WAVEOUT_DEVICE_*)
    int event;             // --event N, or -1
    int mode;              // OPTIONS_PLAY or an offline mode
    const char* output;    // the folder of --render or the file of --capture
    int fps;               // frames per second of offline rendering
    double from;           // seconds; offline renders frames n with from <= n / fps < to
    double to;             // seconds; negative: to the end marker
    bool overlay;          // --overlay: rendered or captured frames carry the author's overlay
    int quality;           // --capture-quality: OPTIONS_QUALITY_HIGH (default) or _LOSSLESS
    int width, height;     // --size: the picture's size in pixels (default 1920x1080)
};

// The sizes --size takes: even, from 320x180 to 7680x4320, and 16:9 to
// within 1% (the scenes are framed for 16:9; 1366x768 is close enough).
enum { OPTIONS_MINWIDTH = 320, OPTIONS_MINHEIGHT = 180, OPTIONS_MAXWIDTH = 7680, OPTIONS_MAXHEIGHT = 4320 };

// Parses argv[1..argc-1] into options. Returns 1, or 0 with one line saying
// what is wrong written into error (at most errorsize bytes).
int options_parse(int argc, const char* const* argv, s_options* options, char* error, size_t errorsize);

void options_usage(FILE* out);

#define OPTIONS_VERSION "1.0.0"
