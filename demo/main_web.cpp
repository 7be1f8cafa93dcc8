// The player in a browser page. The page loads the show's files into the
// folder /show (the music decoded by the browser into the WAV file the
// player reads) and calls main after the viewer's click:
//   play [stats]          the show with sound through Web Audio, one frame
//                         per animation frame of the page; with stats, a
//                         line every 2 s comparing the clock with the mixer
//                         and the wall clock
//   anything else         the desktop's command line for rendering files
//                         (--render DIR with --from, --to, --fps, --event
//                         and --overlay): the desktop's own offline loop and
//                         files sink (offline.cpp) on the manual audio
//                         device, each frame file handed to the page as it
//                         is written (framewriter_web.cpp), then audio.wav.
//                         --capture is refused (it needs ffmpeg, another
//                         program, and a page runs none), and so is --bench
//                         (the benchmark is the desktop's).
// The page learns how the show ended: its exit status, and whether the
// viewer stopped it (Escape) before its end.
// Main thread (the page's).

#include <emscripten.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "demo/offline.h"
#include "demo/options.h"
#include "demo/show.h"
#include "gfx/gfx.h"
#include "platform/waveout.h"
#include "sound/coresound.h"

// ---------------------------------------------------------------- constants

static const char kShowFolder[] = "/show";
static const int kRate = 44100;
// Sound handed to the browser ahead of what is heard. The page's audio
// runs on its own thread and plays what it was given; the frame loop must
// give enough to outlast the gap to the next frame, which on a slow machine
// is a third of a second or more and not steady. So the cushion is three
// times the longest of the last kIntervalFrames gaps between frames plus a
// margin, at least kLeastAheadFrames (186 ms), at most kMostAheadFrames.
// A page drawing fewer than ten frames a second gets at least
// kSlowAheadFrames: there one frame now and then takes seconds (measured
// in headless Chromium: a frame of 2.4 s among frames of 0.6 s). Until two
// gaps are known (the first frames may be slow), one second.
static const unsigned kLeastAheadFrames = 8192;
static const unsigned kMarginFrames = kRate / 10;
static const unsigned kStartAheadFrames = kRate;
static const unsigned kSlowAheadFrames = 2 * kRate;
static const unsigned kMostAheadFrames = 4 * kRate;
static const double kSlowGapMs = 100;
static const int kIntervalFrames = 16;

// ---------------------------------------------------------------- the page (web/library.js)

extern "C" {
void webaudio_write(const int16_t* samples, unsigned frames);
double webaudio_heard(void);
void webaudio_drop(void);
void webpage_ended(int status, int stopped);
}

// ---------------------------------------------------------------- module state

static bool play_stats = false;
static double stats_wall0 = -1;             // ms, wall clock of the first frame with sound heard
static int64_t stats_clock0 = 0;            // the show's clock then, frames
static double frame_gaps[kIntervalFrames];  // ms between the last frames, a ring
static int frame_gapcount = 0;              // gaps measured so far
static unsigned play_ahead = kStartAheadFrames;
static int play_frames = 0;  // frames drawn since the show started

// ---------------------------------------------------------------- internal functions

static void sink_write(const int16_t* samples, unsigned frames, void*)
{
    webaudio_write(samples, frames);
}

static double sink_heard(void*)
{
    return webaudio_heard();
}

static void sink_drop(void*)
{
    webaudio_drop();
}

// How the show's clock (the music as heard) runs against the mixer and the
// wall clock, for measuring the browser's audio path.
static void print_stats()
{
    static int frames = 0;
    static double last = 0;
    frames++;
    int64_t clock = ShowMusicFrames();
    double now = emscripten_get_now();
    if (stats_wall0 < 0) {
        if (clock <= 0)
            return;
        stats_wall0 = now;
        stats_clock0 = clock;
    }
    if (now - last < 2000)
        return;
    last = now;
    double mixed_ms = Soundsystem_GetSoundOffset(snd_demomusic) * 1000.0 / kRate;
    double clock_ms = clock * 1000.0 / kRate;
    double clock_run = (clock - stats_clock0) * 1000.0 / kRate, wall_run = now - stats_wall0;
    printf("web clock frames=%d clock_ms=%.1f mixer_lead_ms=%.1f clock_minus_wall_ms=%.1f\n", frames,
           clock_ms, mixed_ms - clock_ms, clock_run - wall_run);
}

// The cushion for this frame, from the time since the last one.
static unsigned next_ahead()
{
    static double last = -1;
    double now = emscripten_get_now();
    if (last >= 0)
        frame_gaps[frame_gapcount++ % kIntervalFrames] = now - last;
    last = now;
    if (frame_gapcount < 2)
        return kStartAheadFrames;
    double longest = 0;
    for (int i = 0; i < kIntervalFrames && i < frame_gapcount; i++)
        longest = fmax(longest, frame_gaps[i]);
    double frames = 3.0 * longest * kRate / 1000.0 + kMarginFrames;
    double least = longest >= kSlowGapMs ? kSlowAheadFrames : kLeastAheadFrames;
    return (unsigned)fmin(fmax(frames, least), kMostAheadFrames);
}

static void play_frame()
{
    play_frames++;
    play_ahead = next_ahead();
    // Paused: nothing more is mixed or given, so the sound stops where the
    // clock stands (the pause threw away what was queued).
    if (!demopaused)
        waveout_web_pump(play_ahead);
    if (play_stats)
        print_stats();
    ShowFrame(-1);
    // A jump within the frame (the loop of an event in the author's view)
    // threw the queue away: the new place is given now, not a frame later.
    if (!demopaused)
        waveout_web_pump(play_ahead);
    GFX_SwapBuffers();
    if (GFX_WindowShouldClose()) {
        emscripten_cancel_main_loop();
        Soundsystem_PauseSound(&snd_demomusic);
        // The show closes the window itself once it passes its last scene;
        // before that, the viewer closed it.
        webpage_ended(0, demo.currentevent <= SHOW_LASTSCENE ? 1 : 0);
    }
}

// Keys arrive between frames. A jump or a pause throws away the sound given
// to the browser; the sound of the new place goes at once, not with the
// next frame, which on a slow machine comes a third of a second later.
static void play_key(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    key_callback(window, key, scancode, action, mods);
    if (!demopaused)
        waveout_web_pump(play_ahead);
}

// Frame files from the desktop's command line; returns the exit status.
static int render(int argc, char** argv)
{
    s_options options;
    char error[256];
    if (!options_parse(argc, argv, &options, error, sizeof error)) {
        printf("cannot render: %s\n", error);
        return 1;
    }
    if (options.mode == OPTIONS_CAPTURE) {
        printf("cannot capture %s: a browser page cannot run ffmpeg\n", options.output);
        return 1;
    }
    if (options.mode != OPTIONS_RENDER) {
        printf("cannot render: the page renders frame files only (--render DIR)\n");
        return 1;
    }
    return RunOffline(&options, 0);
}

// ---------------------------------------------------------------- for the page's checks

// The show's clock (frames of music heard), the current event, an event's
// start (frames), the sound cushion, the pause and the frames drawn, read
// by the page's tests between frames.
extern "C" EMSCRIPTEN_KEEPALIVE double webshow_clock(void)
{
    return (double)ShowMusicFrames();
}

extern "C" EMSCRIPTEN_KEEPALIVE int webshow_event(void)
{
    return demo.currentevent;
}

extern "C" EMSCRIPTEN_KEEPALIVE double webshow_eventstart(int index)
{
    return (double)EventStartFrames(index);
}

extern "C" EMSCRIPTEN_KEEPALIVE double webshow_ahead(void)
{
    return (double)play_ahead;
}

extern "C" EMSCRIPTEN_KEEPALIVE int webshow_paused(void)
{
    return demopaused ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int webshow_frames(void)
{
    return play_frames;
}

// ---------------------------------------------------------------- entry

int main(int argc, char** argv)
{
    if (!ShowMount(kShowFolder, nullptr, nullptr)) {
        webpage_ended(1, 0);
        return 1;
    }
    if (argc < 2 || strcmp(argv[1], "play") != 0) {
        int status = render(argc, argv);
        webpage_ended(status, 0);
        return status;
    }
    play_stats = argc >= 3 && strcmp(argv[2], "stats") == 0;
    waveout_websink sink = {sink_write, sink_heard, sink_drop, nullptr};
    waveout_web_setsink(&sink);
    waveout_setdevice(WAVEOUT_DEVICE_WEB);
    if (ShowStart(true, nullptr) != 0) {
        webpage_ended(1, 0);
        return 1;
    }
    ShowUseDisplayClock(true);
    GFX_SetKeyCallback(play_key);
    emscripten_set_main_loop(play_frame, 0, 0);
    return 0;
}
