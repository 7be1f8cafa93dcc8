// Start-up, the frame and the keys of the show.

#include "demo/show.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/corefile/corefile.h"
#include "demo/demotiming.h"
#include "demo/overlay.h"
#include "demo/passes.h"
#include "demo/resources.h"
#include "demo/scenes.h"
#include "demo/showclock.h"
#include "demo/spectrum.h"
#include "demo/watch.h"
#include "gfx/gfx.h"
#include "sound/wavlayout.h"
#include "platform/platform_fs.h"
#include "platform/platform_time.h"

// ---------------------------------------------------------------- constants

static const int kMixRate = DEMOTIMING_RATE;
// How often the watched folder is looked at, in seconds: a saved file shows
// within two looks.
static const double kWatchInterval = 0.25;

// The transitions the show registers (the catalogue's list), in the order
// the timing script's transition numbers refer to. The table is kept, not
// only registered once, so that the transitions follow their programs when
// the shaders reload.
struct s_transitionentry {
    const int* shader;
    int duration;  // script units
    int mode;
    float smoothwidth;
    float custom;
    int placement;  // TIMING_LEADIN or TIMING_IMPACT
};

#define TRANSITION_ROW(program, duration, mode, smoothwidth, custom, placement) \
    {&program, duration, mode, smoothwidth, custom, placement},
static const s_transitionentry kTransitions[] = {CATALOGUE_TRANSITIONS(TRANSITION_ROW)};
#undef TRANSITION_ROW
enum { kNumTransitions = CATALOGUE_NUMTRANSITIONS };
static_assert(sizeof kTransitions / sizeof kTransitions[0] == kNumTransitions, "one record a transition");

// ---------------------------------------------------------------- module state

int fx1_framebuffer_id;
int fx2_framebuffer_id;
int framebuffer_id;
int framebufferpost_id;
s_sound snd_demomusic;
bool showdebug = false;
int show_width = SHOW_WIDTH;
int show_height = SHOW_HEIGHT;
bool demopaused = false;
bool demoloop = false;
int demoloopevent = 0;

// Where the show's registrations begin in the transition table (a test may
// have registered others before).
static int transitions_base = 0;
// Live play draws at the display clock; without it, at the music's
// position (offline rendering sets each frame's own time, drawat).
static bool displayclock = false;
// Offline rendering's frame time in sample frames, or -1 (ShowDrawAt).
static int64_t drawat = -1;
// The last frame's clock, for the clock log: when its time was taken, the
// position it was drawn at, and the sound's reading then.
static uint64_t clock_ns = 0;
static double clock_frames = 0;
static int64_t clock_heard = 0;
static uint64_t clock_unheard = 0;
// Whether the finished picture is read smoothly: while the window scales it.
static int post_smooth = 0;
// The wall clock of the previous overlay and the smoothed frame time, ms.
static double overlay_last = -1;
static double overlay_frame_ms = 0;

// ---------------------------------------------------------------- internal functions

static bool is_file(const char* path)
{
    return platform_pathkind(path, nullptr) == PLATFORM_PATH_FILE;
}

static int mount_or_say(const char* name, int kind)
{
    if (corefile_mountimage((char*)name, kind))
        return 1;
    printf("cannot mount %s: %s\n", name, corefile_mounterror());
    return 0;
}

static void seek_to_start(int index)
{
    uint64_t frames = EventStartFrames(index);
    Soundsystem_SetSoundOffset(&snd_demomusic, frames);
    Soundsystem_DropQueued(nullptr);
    ShowClock_Jump((double)frames);
}

static void resume_music()
{
    Soundsystem_ResumeSound(&snd_demomusic);
    demopaused = false;
    ShowClock_Resume();
}

// The position the frame is drawn at: an offline frame's own time, the
// display clock's in live play (as its last update left it), else the
// music's.
static int64_t frame_position()
{
    if (drawat >= 0)
        return drawat;
    return displayclock ? (int64_t)ShowClock_Frames() : ShowMusicFrames();
}

// The transition records take their programs from the globals again: a
// program that had none at start-up gets one when its file appears.
static void sync_transitions()
{
    for (int i = 0; i < kNumTransitions; i++)
        if (transitions_base + i < demo.numtransitions)
            demo.transitions[transitions_base + i].shader = *kTransitions[i].shader;
}

// Says why the music was refused, and how to mend the file, when the cause
// is a layout the reader does not take.
static void explain_music(const char* name)
{
    s_corefile handle;
    if (!corefile_open((char*)name, &handle, 0)) {
        printf("\nno music: %s is not in the show's files\n", name);
        return;
    }
    int size = handle.size > 0 ? handle.size : 0;
    unsigned char* bytes = (unsigned char*)malloc((size_t)size + 1);
    if (bytes != nullptr)
        corefile_read(bytes, size, 1, &handle);
    corefile_close(&handle);
    if (bytes == nullptr)
        return;
    char why[256];
    wavlayout_explain(bytes, (size_t)size, why, sizeof why);
    free(bytes);
    printf("\nno music: %s %s; the player reads 16-bit PCM WAV in the plain 44-byte layout only: "
           "put the file at data/music/oskav.wav and rebuild, or rewrite it with "
           "\"wavcanon IN OUT\"\n",
           name, why);
}

// ---------------------------------------------------------------- public functions

int ShowMount(const char* dir, const char* image, const char* self)
{
    if (dir != nullptr)
        return mount_or_say(dir, 2);
    if (image != nullptr)
        return mount_or_say(image, 0);
    if (is_file(SHOW_IMAGE_NAME) || self == nullptr)
        return mount_or_say(SHOW_IMAGE_NAME, 0);
    // A single-file show carries its image at the end of the executable.
    if (corefile_mountimage((char*)self, 1))
        return 1;
    printf("cannot mount %s: no such file in the working directory, and no image appended to %s\n",
           SHOW_IMAGE_NAME, self);
    return 0;
}

static void register_transitions()
{
    transitions_base = demo.numtransitions;
    for (const s_transitionentry& t : kTransitions)
        AddTransition(*t.shader, t.duration, t.mode, t.smoothwidth, t.custom, t.placement);
}

void ShowPrintTiming(FILE* out)
{
    register_transitions();
    InitTiming();
    LoadTiming((char*)"timing.dat");
    UpdateTempo();
    fprintf(out, "timing rate=%d tempo=%.1f row_frames=%.6f events=%d\n", DEMOTIMING_RATE, DEMOTIMING_BPM,
            DEMOTIMING_ROWTIME, demo.numevents);
    for (int i = 0; i < demo.numevents; i++) {
        const s_event* e = &demo.events[i];
        const int t = transitions_base + e->transition;
        fprintf(out, "event %d start_s=%.6f into_s=%.6f after_s=%.6f transition=%d states_s=", i,
                FramesToSeconds((int64_t)EventStartFrames(i)),
                FramesToSeconds((int64_t)TransitionFramesBefore(t)),
                FramesToSeconds((int64_t)TransitionFramesAfter(t)), e->transition);
        for (int k = 0; k < e->numstates; k++)
            fprintf(out, "%s%.6f", k > 0 ? "," : "",
                    FramesToSeconds((int64_t)TimingFrames((double)e->start + e->states[k])));
        fprintf(out, "\n");
    }
}

int ShowStart(bool fullscreen, s_showstartup* times)
{
    s_showstartup t = {};
    double t0 = platform_now_ms();
    if (GFX_InitVideo(SHOW_WIDTH, SHOW_HEIGHT, (char*)SHOW_TITLE, fullscreen) != 0) {
        printf("cannot open a window with an OpenGL context (is there a display? DISPLAY=%s): %s\n",
               getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "", GFX_LastError());
        return -1;
    }
    int largest = GFX_MaxFrameBufferSize();
    if (show_width > largest || show_height > largest) {
        printf("cannot draw the show at %dx%d: this OpenGL's frame buffers are at most %dx%d (try --size "
               "1920x1080)\n",
               show_width, show_height, largest, largest);
        GFX_Terminate();
        return -2;
    }
    GFX_CaptureCursor();
    GFX_SetKeyCallback(key_callback);
    fx1_framebuffer_id = GFX_CreateFrameBuffer(show_width, show_height, 0);
    fx2_framebuffer_id = GFX_CreateFrameBuffer(show_width, show_height, 0);
    framebuffer_id = GFX_CreateFrameBuffer(show_width, show_height, 0);
    framebufferpost_id = GFX_CreateFrameBuffer(show_width, show_height, 0);
    passes_setresolution(show_width, show_height);
    double t1 = platform_now_ms();
    t.window_ms = t1 - t0;

    Soundsystem_Init(kMixRate, 16, 2);
    Soundsystem_LoadSound((char*)"oskav.wav", &snd_demomusic);
    if (snd_demomusic.data == nullptr)
        explain_music("oskav.wav");
    double t2 = platform_now_ms();
    t.sound_ms = t2 - t1;
    GFX_SwapBuffers();

    double t3 = platform_now_ms();
    LoadShaders();
    double t4 = platform_now_ms();
    t.shaders_ms = t4 - t3;
    LoadResources();
    double t5 = platform_now_ms();
    t.pictures_ms = t5 - t4;

    register_transitions();
    InitTiming();
    LoadTiming((char*)"timing.dat");
    demo.currenttransition = 0;
    Soundsystem_PlayMusic(&snd_demomusic, 0);
    t.timing_ms = platform_now_ms() - t5;
    if (times != nullptr)
        *times = t;
    return 0;
}

void ShowFrame(int target)
{
    if (displayclock) {
        clock_ns = platform_now_ns();
        clock_heard = Soundsystem_GetHeardOffset(&snd_demomusic, &clock_unheard);
        clock_frames = ShowClock_Update(clock_ns, (double)clock_heard);
    }
    UpdateTimingAt(frame_position());
    // Looping an event: once the clock reaches the next event's start, the
    // music goes back to the looped event's start.
    if (demoloop && demo.currentevent != demoloopevent && demoloopevent < demo.numevents) {
        seek_to_start(demoloopevent);
        clock_frames = ShowClock_Frames();
        UpdateTimingAt(frame_position());
    }
    if (demo.currentevent > SHOW_LASTSCENE)
        GFX_SetWindowShouldClose(1);

    SplitFrequency(&fft_low, &fft_middle, &fft_middle2, &fft_high);
    absfft_low += fft_low * 0.1f;
    absfft_middle += fft_middle * 0.1f;
    absfft_high += fft_high * 0.1f;

    ShowPasses(target);
    // The overlay goes to the window only: rendered and captured frames
    // carry it only when asked for (--overlay, drawn by the offline loop).
    if (showdebug && target < 0)
        DrawDebug();
}

void ShowPasses(int target)
{
    DoEffect(fx1_framebuffer_id, 0);
    // An impact running on past its event's start has only the current
    // scene left to show: it is both of the transition's pictures.
    int incoming = fx2_framebuffer_id;
    if (demo.afterstart)
        incoming = fx1_framebuffer_id;
    else if (demo.blend > 0)
        DoEffect(fx2_framebuffer_id, 1);
    GFX_SetFrameBuffer(framebuffer_id);
    ExecuteTransition(fx1_framebuffer_id, incoming, bmp_none);
    GFX_SetFrameBuffer(framebufferpost_id);
    ExecutePrePost(framebuffer_id, shader_blur, bmp_noise, bmp_noise, bmp_none, bmp_none, 0.0f);
    if (target < 0) {
        // A window of another size than the picture gets it scaled (read
        // smoothly, not pixel for pixel) and fitted with black bars.
        int scaled = GFX_SetWindowTarget(show_width, show_height);
        if (scaled != post_smooth) {
            GFX_SetFrameBufferSmooth(framebufferpost_id, scaled);
            post_smooth = scaled;
        }
    } else {
        GFX_SetFrameBuffer(target);
    }
    ExecutePost(framebufferpost_id, shader_post, bmp_noise, bmp_noise, bmp_none, bmp_none, 0, 0.5f);
}

void ShowSetSize(int width, int height)
{
    show_width = width;
    show_height = height;
}

void ShowSeekEvent(int index)
{
    if (index < 0)
        index = 0;
    if (index >= demo.numevents && demo.numevents > 0)
        index = demo.numevents - 1;
    // Called before the first frame too, when the row length is not yet
    // computed from the tempo.
    UpdateTempo();
    demo.currentevent = index;
    seek_to_start(index);
}

int64_t ShowMusicFrames()
{
    return Soundsystem_GetHeardOffset(&snd_demomusic, nullptr);
}

void ShowDrawAt(int64_t frames)
{
    drawat = frames < 0 ? -1 : frames;
}

void ShowUseDisplayClock(bool on)
{
    displayclock = on;
    ShowClock_Reset();
}

void ShowWriteClockLine(FILE* out)
{
    fprintf(out, "%llu %.3f %lld %llu %d\n", (unsigned long long)clock_ns, clock_frames,
            (long long)clock_heard, (unsigned long long)clock_unheard, demo.currentevent);
    fflush(out);
}

void ShowReloadShaders()
{
    LoadShaders();
    sync_transitions();
}

void ShowReloadTiming()
{
    LoadTiming((char*)"timing.dat");
}

int ShowReloadFile(const char* name)
{
    if (strcmp(name, "timing.dat") == 0) {
        ShowReloadTiming();
        return 1;
    }
    if (!ReloadResourceFile(name))
        return 0;
    sync_transitions();
    return 1;
}

void ShowWatch(const char* dir)
{
    const char* names[RESOURCES_NUMFILES + 1];
    int n = 0;
    for (const char* name; (name = ResourceFileName(n)) != nullptr;)
        names[n++] = name;
    names[n++] = "timing.dat";
    Watch_Start(dir, names, n);
    printf("watching %s for changes\n", dir);
}

void ShowPollWatch()
{
    const char* changed[16];
    int n = Watch_Poll(GFX_GetTime(), kWatchInterval, changed, 16);
    for (int i = 0; i < n; i++) {
        printf("%s changed on disk: reloading it\n", changed[i]);
        ShowReloadFile(changed[i]);
    }
}

void DrawDebug()
{
    double now = GFX_GetTime();
    if (overlay_last >= 0) {
        double ms = (now - overlay_last) * 1000.0;
        overlay_frame_ms = overlay_frame_ms > 0 ? overlay_frame_ms * 0.9 + ms * 0.1 : ms;
    }
    overlay_last = now;

    const uint32_t kLabel = 0x7F8CA8, kValue = 0x5FF2F2, kMark = 0xF25FD8, kError = 0xFFB347;
    char text[160];
    Overlay_Clear();

    int index = demo.currentevent;
    const s_event* e = &demo.events[(unsigned)index < TIMING_MAXEVENTS ? index : 0];
    int c = Overlay_Text(0, 0, "EVENT ", kLabel);
    snprintf(text, sizeof text, "%d %s", index, SceneName(index));
    c = Overlay_Text(c, 0, text, kValue);
    c = Overlay_Text(c + 2, 0, "STATE ", kLabel);
    snprintf(text, sizeof text, "%d", e->state);
    c = Overlay_Text(c, 0, text, kValue);
    c = Overlay_Text(c + 2, 0, "STATE TIME ", kLabel);
    snprintf(text, sizeof text, "%.1f", e->statetime);
    Overlay_Text(c, 0, text, kValue);

    long long ms = (long long)(FramesToSeconds(frame_position()) * 1000.0);
    c = Overlay_Text(0, 1, "TICK ", kLabel);
    snprintf(text, sizeof text, "%d", demo.time);
    c = Overlay_Text(c, 1, text, kValue);
    c = Overlay_Text(c + 2, 1, "MUSIC ", kLabel);
    snprintf(text, sizeof text, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    c = Overlay_Text(c, 1, text, kValue);
    c = Overlay_Text(c + 2, 1, "TEMPO ", kLabel);
    snprintf(text, sizeof text, "%.1f", DEMOTIMING_BPM);
    Overlay_Text(c, 1, text, kValue);

    // The bands move between 0 and about 10 in the show's music.
    const char* bands[4] = {"LOW", "MID", "MID2", "HIGH"};
    const float levels[4] = {fft_low, fft_middle, fft_middle2, fft_high};
    for (int b = 0; b < 4; b++) {
        Overlay_Text(b * 19, 2, bands[b], kLabel);
        Overlay_Bar(b * 19 + 5, 2, 13, levels[b] / 10.0f, kValue);
    }

    c = Overlay_Text(0, 3, "FRAME ", kLabel);
    snprintf(text, sizeof text, "%.1f MS  %.0f FPS", overlay_frame_ms,
             overlay_frame_ms > 0 ? 1000.0 / overlay_frame_ms : 0.0);
    c = Overlay_Text(c, 3, text, kValue);
    if (demopaused)
        c = Overlay_Text(c + 2, 3, "PAUSED", kMark);
    if (demoloop) {
        snprintf(text, sizeof text, "LOOP EVENT %d", demoloopevent);
        c = Overlay_Text(c + 2, 3, text, kMark);
    }
    if (Watch_Active())
        Overlay_Text(c + 2, 3, "WATCHING", kLabel);

    const char* error = ResourcesReloadError();
    for (int row = 4; *error != 0 && row < 4 + 5; row++) {
        char line[OVERLAY_COLUMNS + 1];
        snprintf(line, sizeof line, "%s", error);
        Overlay_Text(0, row, line, kError);
        error += strlen(line);
    }
    Overlay_Draw(16, 16);
}

void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    (void)window;
    (void)scancode;
    (void)mods;
    if (action != GFX_PRESS)
        return;
    switch (key) {
    case GFX_KEY_L: LoadTiming((char*)"timing.dat"); break;
    case GFX_KEY_R: LoadResources(); break;
    case GFX_KEY_S: ShowReloadShaders(); break;
    case GFX_KEY_Z: DEMOTIMING_BPM -= 0.1f; break;
    case GFX_KEY_X: DEMOTIMING_BPM += 0.1f; break;
    case GFX_KEY_C: DEMOTIMING_BPM -= 1.0f; break;
    case GFX_KEY_V: DEMOTIMING_BPM += 1.0f; break;
    case GFX_KEY_ESCAPE: GFX_SetWindowShouldClose(1); break;
    case GFX_KEY_TAB: showdebug = !showdebug; break;
    }
    if (!showdebug)
        return;
    switch (key) {
    case GFX_KEY_ENTER:
        if (!demopaused) {
            Soundsystem_DropQueued(&snd_demomusic);
            Soundsystem_PauseSound(&snd_demomusic);
            demopaused = true;
            ShowClock_Pause();
        } else {
            resume_music();
        }
        break;
    case GFX_KEY_LEFT:
        resume_music();
        if (demo.currentevent > 0)
            demo.currentevent--;
        seek_to_start(demo.currentevent);
        demoloopevent = demo.currentevent;
        break;
    case GFX_KEY_RIGHT:
        resume_music();
        // At the last loaded event there is nowhere further to go: stay.
        if (demo.currentevent + 1 < demo.numevents) {
            demo.currentevent++;
            seek_to_start(demo.currentevent);
        }
        demoloopevent = demo.currentevent;
        break;
    case GFX_KEY_UP:
        resume_music();
        demo.events[demo.currentevent].start += 1;
        seek_to_start(demo.currentevent);
        break;
    case GFX_KEY_DOWN:
        demoloop = !demoloop;
        demoloopevent = demo.currentevent;
        break;
    }
}
