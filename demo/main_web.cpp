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
// Sound handed to the browser ahead of what is heard: at least 186 ms, which
// covers a frame and the browser's own scheduling, and at least two of the
// last frame's time on a machine too slow for that, up to 1 s (the page's
// ring holds 3 s); each frame tops it up.
static const unsigned kAheadFrames = 8192;
static const unsigned kMostAheadFrames = 44100;

// ---------------------------------------------------------------- the page (web/library.js)

extern "C" {
void webaudio_write(const int16_t* samples, unsigned frames);
double webaudio_heard(void);
void webpage_frame(int number, const unsigned char* png, int size);
void webpage_ended(int status);
}

// ---------------------------------------------------------------- module state

static int render_fps = 60;
static bool play_stats = false;
static double stats_wall0 = -1;     // ms, wall clock of the first frame with sound heard
static int64_t stats_clock0 = 0;    // the show's clock then, frames
static long long render_frame = 0;  // frame being rendered; drives the passes' "time"

// ---------------------------------------------------------------- internal functions

static void sink_write(const int16_t* samples, unsigned frames, void*)
{
    webaudio_write(samples, frames);
}

static double sink_heard(void*)
{
    return webaudio_heard();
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

static void play_frame()
{
    static double last = -1;
    double now = emscripten_get_now();
    double slow = last >= 0 ? 2.0 * (now - last) * kRate / 1000.0 : 0.0;
    last = now;
    unsigned ahead = slow > kAheadFrames ? (unsigned)fmin(slow, kMostAheadFrames) : kAheadFrames;
    waveout_web_pump(ahead);
    if (play_stats)
        print_stats();
    ShowFrame(-1);
    GFX_SwapBuffers();
    if (GFX_WindowShouldClose()) {
        emscripten_cancel_main_loop();
        Soundsystem_PauseSound(&snd_demomusic);
        webpage_ended(0);
    }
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
    waveout_websink sink = {sink_write, sink_heard, nullptr};
    waveout_web_setsink(&sink);
    waveout_setdevice(WAVEOUT_DEVICE_WEB);
    if (ShowStart(true, nullptr) != 0) {
        webpage_ended(1);
        return 1;
    }
    ShowUseDisplayClock(true);
    emscripten_set_main_loop(play_frame, 0, 0);
    return 0;
}
