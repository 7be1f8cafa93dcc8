// The player in a browser page. The page loads the show's files into the
// folder /show (the music decoded by the browser into the WAV file the
// player reads) and calls main after the viewer's click:
//   play [stats]          the show with sound through Web Audio, one frame
//                         per animation frame of the page; with stats, a
//                         line every 2 s comparing the clock with the mixer
//                         and the wall clock
//   render FROM TO FPS    offline frames FROM <= t < TO seconds on the manual
//                         audio device, as the desktop's --render renders
//                         them, each handed to the page as a PNG file
// Main thread (the page's).

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <lodepng.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "demo/demotiming.h"
#include "demo/passes.h"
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
void webpage_frame(int number, const unsigned char* png, int size);
void webpage_ended(int status);
}

// ---------------------------------------------------------------- module state

static int render_fps = 60;
static bool play_stats = false;
static double stats_wall0 = -1;             // ms, wall clock of the first frame with sound heard
static int64_t stats_clock0 = 0;            // the show's clock then, frames
static long long render_frame = 0;          // frame being rendered; drives the passes' "time"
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
        webpage_ended(0);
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

static double render_clock()
{
    return (double)render_frame / render_fps;
}

static long long frame_start(long long n)
{
    return llround((double)n * kRate / render_fps);
}

// The finished picture, rows from the top, RGB, as a PNG file.
static bool encode_frame(std::vector<unsigned char>* png)
{
    std::vector<unsigned char> rgba((size_t)SHOW_WIDTH * SHOW_HEIGHT * 4);
    std::vector<unsigned char> rgb((size_t)SHOW_WIDTH * SHOW_HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, SHOW_WIDTH, SHOW_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < SHOW_HEIGHT; y++) {
        const unsigned char* src = rgba.data() + (size_t)(SHOW_HEIGHT - 1 - y) * SHOW_WIDTH * 4;
        unsigned char* dst = rgb.data() + (size_t)y * SHOW_WIDTH * 3;
        for (int x = 0; x < SHOW_WIDTH; x++) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    unsigned char* out = nullptr;
    size_t size = 0;
    if (lodepng_encode24(&out, &size, rgb.data(), SHOW_WIDTH, SHOW_HEIGHT) != 0)
        return false;
    png->assign(out, out + size);
    free(out);
    return true;
}

// Renders frames from <= t < to; returns the exit status.
static int render(double from, double to, int fps)
{
    render_fps = fps > 0 ? fps : 60;
    waveout_setdevice(WAVEOUT_DEVICE_MANUAL);
    if (ShowStart(false, nullptr) != 0)
        return 1;
    passes_setclock(render_clock);
    int target = GFX_CreateFrameBuffer(SHOW_WIDTH, SHOW_HEIGHT, 0);
    if (snd_demomusic.samples == 0) {
        printf("cannot render: the show has no music (oskav.wav), so its clock would not move\n");
        return 1;
    }
    UpdateTempo();
    long long n0 = (long long)ceil(from * render_fps - 1e-9);
    long long nend = (long long)ceil(to * render_fps - 1e-9);
    std::vector<unsigned char> png;
    std::vector<double> times;
    for (long long n = n0; n < nend; n++) {
        while (ShowMusicFrames() < frame_start(n)) {
            long long before = ShowMusicFrames();
            if (waveout_manual_complete(1) != 1 || ShowMusicFrames() == before) {
                printf("cannot render: the music's play position does not advance\n");
                return 1;
            }
        }
        render_frame = n;
        double t0 = emscripten_get_now();
        ShowFrame(target);
        if (demo.currentevent > SHOW_LASTSCENE)
            break;
        // WebGL's finish returns at once; a pixel read waits for the frame.
        unsigned char pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        times.push_back(emscripten_get_now() - t0);
        GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            printf("GL error 0x%x in frame %lld\n", (unsigned)error, n);
            return 1;
        }
        if (!encode_frame(&png)) {
            printf("cannot encode frame %lld\n", n);
            return 1;
        }
        webpage_frame((int)n, png.data(), (int)png.size());
    }
    if (!times.empty()) {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        printf("web render frames=%zu median_ms=%.1f first_ms=%.1f\n", times.size(),
               sorted[sorted.size() / 2], times[0]);
    }
    return 0;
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
        webpage_ended(1);
        return 1;
    }
    if (argc == 5 && strcmp(argv[1], "render") == 0) {
        int status = render(atof(argv[2]), atof(argv[3]), atoi(argv[4]));
        webpage_ended(status);
        return status;
    }
    play_stats = argc >= 3 && strcmp(argv[2], "stats") == 0;
    waveout_websink sink = {sink_write, sink_heard, sink_drop, nullptr};
    waveout_web_setsink(&sink);
    waveout_setdevice(WAVEOUT_DEVICE_WEB);
    if (ShowStart(true, nullptr) != 0) {
        webpage_ended(1);
        return 1;
    }
    ShowUseDisplayClock(true);
    GFX_SetKeyCallback(play_key);
    emscripten_set_main_loop(play_frame, 0, 0);
    return 0;
}
