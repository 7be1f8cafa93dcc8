// Start-up, the frame and the keys of the show.

#include "demo/show.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include "core/corefile/corefile.h"
#include "demo/demotiming.h"
#include "demo/passes.h"
#include "demo/resources.h"
#include "demo/scenes.h"
#include "demo/spectrum.h"
#include "gfx/gfx.h"
#include "platform/platform_time.h"

// ---------------------------------------------------------------- constants

static const int kMixRate = 44100;
static const float kStartBpm = 131.0f;

// ---------------------------------------------------------------- module state

int fx1_framebuffer_id;
int fx2_framebuffer_id;
int framebuffer_id;
int framebufferpost_id;
s_sound snd_demomusic;
bool showdebug = false;
bool demopaused = false;
float DEMOTIMING_BPM = kStartBpm;
float DEMOTIMING_PATTERNTIME;
float DEMOTIMING_ROWTIME;

// ---------------------------------------------------------------- internal functions

static bool is_file(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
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
    // A start before the music's beginning (a negative start in the script,
    // or a tempo taken to zero or below) seeks to the beginning: converting
    // a negative product to an unsigned count is undefined, and in practice
    // threw the clock far past the end.
    float at = (float)demo.events[index].start * DEMOTIMING_ROWTIME;
    uint64_t offset = at > 0 ? (uint64_t)at : 0;
    Soundsystem_SetSoundOffset(&snd_demomusic, offset);
}

static void resume_music()
{
    Soundsystem_ResumeSound(&snd_demomusic);
    demopaused = false;
}

// The show is drawn at 1920x1080; a window frame buffer of another size gets
// the picture scaled to fit with its aspect kept and black bars around it.
static void fit_window_viewport()
{
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(GFX_window, &fw, &fh);
    if (fw == SHOW_WIDTH && fh == SHOW_HEIGHT)
        return;
    if (fw <= 0 || fh <= 0)
        return;
    glViewport(0, 0, fw, fh);
    glClear(GL_COLOR_BUFFER_BIT);
    int w = fw, h = (int)((long long)fw * SHOW_HEIGHT / SHOW_WIDTH);
    if (h > fh) {
        h = fh;
        w = (int)((long long)fh * SHOW_WIDTH / SHOW_HEIGHT);
    }
    glViewport((fw - w) / 2, (fh - h) / 2, w, h);
}

// ---------------------------------------------------------------- public functions

int ShowMount(const char* dir, const char* image, const char* self)
{
    if (dir != NULL)
        return mount_or_say(dir, 2);
    if (image != NULL)
        return mount_or_say(image, 0);
    if (is_file(SHOW_IMAGE_NAME) || self == NULL)
        return mount_or_say(SHOW_IMAGE_NAME, 0);
    // A single-file show carries its image at the end of the executable.
    if (corefile_mountimage((char*)self, 1))
        return 1;
    printf("cannot mount %s: no such file in the working directory, and no image appended to %s\n",
           SHOW_IMAGE_NAME, self);
    return 0;
}

int ShowStart(bool fullscreen, s_showstartup* times)
{
    s_showstartup t = {};
    double t0 = platform_now_ms();
    if (GFX_InitVideo(SHOW_WIDTH, SHOW_HEIGHT, (char*)SHOW_TITLE, fullscreen) != 0) {
        printf("cannot open a window with an OpenGL context (is there a display? DISPLAY=%s): %s\n",
               getenv("DISPLAY") != NULL ? getenv("DISPLAY") : "", GFX_LastError());
        return -1;
    }
    glfwSetInputMode(GFX_window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetKeyCallback(GFX_window, key_callback);
    fx1_framebuffer_id = GFX_CreateFrameBuffer(SHOW_WIDTH, SHOW_HEIGHT, 0);
    fx2_framebuffer_id = GFX_CreateFrameBuffer(SHOW_WIDTH, SHOW_HEIGHT, 0);
    framebuffer_id = GFX_CreateFrameBuffer(SHOW_WIDTH, SHOW_HEIGHT, 0);
    framebufferpost_id = GFX_CreateFrameBuffer(SHOW_WIDTH, SHOW_HEIGHT, 0);
    double t1 = platform_now_ms();
    t.window_ms = t1 - t0;

    Soundsystem_Init(kMixRate, 16, 2);
    Soundsystem_LoadSound((char*)"oskav.wav", &snd_demomusic);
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

    AddTransition(transition_dissolve, 0, 0, 0.9f, 0.0f);
    AddTransition(transition_dissolve, 32, 0, 0.9f, 0.0f);
    AddTransition(transition_flash, 8, 0, 0.9f, 0.0f);
    AddTransition(transition_linearwipe, 4, 0, 0.9f, 180.0f);
    AddTransition(transition_linearwipe, 8, 0, 0.9f, -85.0f);
    AddTransition(transition_aperture, 8, 1, 0.9f, 0.0f);
    AddTransition(transition_radialwipe, 16, 0, 0.9f, 0.0f);
    AddTransition(transition_linearwipe2, 16, 0, 1.0f, 0.0f);
    AddTransition(transition_boxwipe, 16, 0, 1.0f, 0.0f);
    AddTransition(transition_boxwipe, 14, 1, 1.0f, 0.0f);
    InitTiming();
    LoadTiming((char*)"timing.dat");
    demo.currenttransition = 0;
    Soundsystem_PlayMusic(&snd_demomusic, 0);
    t.timing_ms = platform_now_ms() - t5;
    if (times != NULL)
        *times = t;
    return 0;
}

void ShowFrame(int target)
{
    DEMOTIMING_PATTERNTIME = (DEMOTIMING_BPM + DEMOTIMING_BPM) * 44100 / 60;
    DEMOTIMING_ROWTIME = DEMOTIMING_PATTERNTIME / 64;
    int divider = (int)(DEMOTIMING_ROWTIME / 2.0);

    int frames = Soundsystem_GetSoundOffset(snd_demomusic);
    UpdateDemoTiming(frames / 2, divider);
    if (demo.currentevent > SHOW_LASTSCENE)
        glfwSetWindowShouldClose(GFX_window, 1);

    SplitFrequency(&fft_low, &fft_middle, &fft_middle2, &fft_high);
    absfft_low += fft_low * 0.1f;
    absfft_middle += fft_middle * 0.1f;
    absfft_high += fft_high * 0.1f;

    ShowPasses(target);
    if (showdebug)
        DrawDebug();
}

void ShowPasses(int target)
{
    DoEffect(fx1_framebuffer_id, 0);
    if (demo.blend > 0)
        DoEffect(fx2_framebuffer_id, 1);
    GFX_SetFrameBuffer(framebuffer_id);
    ExecuteTransition(fx1_framebuffer_id, fx2_framebuffer_id, bmp_none);
    GFX_SetFrameBuffer(framebufferpost_id);
    ExecutePrePost(framebuffer_id, shader_blur, bmp_noise, bmp_noise, bmp_none, bmp_none, 0.0f);
    if (target < 0) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        fit_window_viewport();
    } else {
        GFX_SetFrameBuffer(target);
    }
    ExecutePost(framebufferpost_id, shader_post, bmp_noise, bmp_noise, bmp_none, bmp_none, 0, 0.5f);
}

void ShowSeekEvent(int index)
{
    if (index < 0)
        index = 0;
    if (index >= demo.numevents && demo.numevents > 0)
        index = demo.numevents - 1;
    // Called before the first frame too, when the row length is not yet
    // computed from the tempo.
    DEMOTIMING_PATTERNTIME = (DEMOTIMING_BPM + DEMOTIMING_BPM) * 44100 / 60;
    DEMOTIMING_ROWTIME = DEMOTIMING_PATTERNTIME / 64;
    demo.currentevent = index;
    seek_to_start(index);
}

int64_t ShowMusicFrames()
{
    return Soundsystem_GetSoundOffset(snd_demomusic);
}

void DrawDebug()
{
    // The author's overlay draws nothing on screen; the debug state shows in
    // the keys' effects.
}

void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    (void)scancode;
    (void)mods;
    if (action != GLFW_PRESS)
        return;
    switch (key) {
    case GLFW_KEY_L: LoadTiming((char*)"timing.dat"); break;
    case GLFW_KEY_R: LoadResources(); break;
    case GLFW_KEY_S: LoadShaders(); break;
    case GLFW_KEY_Z: DEMOTIMING_BPM -= 0.1f; break;
    case GLFW_KEY_X: DEMOTIMING_BPM += 0.1f; break;
    case GLFW_KEY_C: DEMOTIMING_BPM -= 1.0f; break;
    case GLFW_KEY_V: DEMOTIMING_BPM += 1.0f; break;
    case GLFW_KEY_ESCAPE: glfwSetWindowShouldClose(window, 1); break;
    case GLFW_KEY_TAB: showdebug = !showdebug; break;
    }
    if (!showdebug)
        return;
    switch (key) {
    case GLFW_KEY_ENTER:
        if (!demopaused) {
            Soundsystem_PauseSound(&snd_demomusic);
            demopaused = true;
        } else {
            Soundsystem_ResumeSound(&snd_demomusic);
            demopaused = false;
        }
        break;
    case GLFW_KEY_LEFT:
        resume_music();
        if (demo.currentevent > 0)
            demo.currentevent--;
        seek_to_start(demo.currentevent);
        break;
    case GLFW_KEY_RIGHT:
        resume_music();
        // At the last loaded event there is nowhere further to go: stay.
        if (demo.currentevent + 1 < demo.numevents) {
            demo.currentevent++;
            seek_to_start(demo.currentevent);
        }
        break;
    case GLFW_KEY_UP:
        resume_music();
        demo.events[demo.currentevent].start += 1;
        seek_to_start(demo.currentevent);
        break;
    }
}
