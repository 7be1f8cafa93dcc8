// The shader passes and their uniform contract.

#include "demo/passes.h"

#include <math.h>

#include "demo/demotiming.h"
#include "demo/spectrum.h"

// ---------------------------------------------------------------- constants

// The shaders were tuned against these exact factors, so they stay as they
// are (the angle factor is deliberately not pi).
static const double kSinTimeAngle = 3.141568;
static const float kWallTimeScale = 0.6f;

// ---------------------------------------------------------------- module state

static passes_clockfn pass_clock = nullptr;  // null: the window system's clock
static int pass_program = -1;                // -1: each pass draws with its own
static float pass_width = 1920.0f;           // "resolution"
static float pass_height = 1080.0f;

// ---------------------------------------------------------------- internal functions

static bool names_program(int shader)
{
    return shader >= 0 && shader < GFX_numshaders;
}

static float wall_time()
{
    double seconds = pass_clock != nullptr ? pass_clock() : GFX_GetTime();
    return (float)(seconds * (double)kWallTimeScale);
}

// A pass whose own program is missing or broken still covers its target:
// a scene with black, the other passes with their input (on unit 0)
// unchanged, so the show stays visible while the author mends the file.
static void draw_target(int shader, int fallback)
{
    if (pass_program >= 0)
        GFX_BindShader(pass_program);
    else if (GFX_ShaderUsable(shader))
        GFX_BindShader(shader);
    else
        GFX_BindBuiltinShader(fallback);
    GFX_DrawTargetQuad(0, 1, 1, 0);
    GFX_UnbindShader();
}

static void bind_post_units(int input, s_bitmap b1, s_bitmap b2, s_bitmap b3, s_bitmap b4)
{
    GFX_BindTextureChannel(b4.textureid, 4);
    GFX_BindTextureChannel(b3.textureid, 3);
    GFX_BindTextureChannel(b2.textureid, 2);
    GFX_BindTextureChannel(b1.textureid, 1);
    GFX_BindTextureChannel(GFX_framebufferdata[input].texture, 0);
}

static void set_post_samplers(int shader)
{
    GFX_SetShaderUniform2f(shader, (char*)"resolution", pass_width, pass_height);
    GFX_SetShaderUniform1i(shader, (char*)"texture4", 4);
    GFX_SetShaderUniform1i(shader, (char*)"texture3", 3);
    GFX_SetShaderUniform1i(shader, (char*)"texture2", 2);
    GFX_SetShaderUniform1i(shader, (char*)"texture1", 1);
    GFX_SetShaderUniform1i(shader, (char*)"texture0", 0);
}

// ---------------------------------------------------------------- public functions

void passes_setclock(passes_clockfn clock)
{
    pass_clock = clock;
}

void passes_setprogram(int program)
{
    pass_program = names_program(program) ? program : -1;
}

void passes_setresolution(int width, int height)
{
    pass_width = (float)width;
    pass_height = (float)height;
}

void ExecuteShader(int shader, int track, s_bitmap b0, s_bitmap b1, s_bitmap b2, s_bitmap b3, s_bitmap b4,
                   s_bitmap b5, s_bitmap b6, s_bitmap b7, s_bitmap b8, s_bitmap b9)
{
    const s_event* current = &demo.events[demo.currentevent];
    const s_event* e = track == 1 ? &demo.events[demo.nextevent] : current;

    // "time" mixes two units, and the scenes are tuned to the result:
    // demo.position counts half sample frames, while the event's start is in
    // stored timing units (half rows). So time runs at half the music's
    // seconds from the show's beginning, less start / 44100 s, a small offset
    // (under 0.1 s); it is not the time since the event started.
    GFX_SetShaderUniform1f(shader, (char*)"time",
                           (float)((demo.position - current->start) / (double)DEMOTIMING_RATE));
    GFX_SetShaderUniform1i(shader, (char*)"event", demo.currentevent);
    GFX_SetShaderUniform1i(shader, (char*)"state", e->state);
    GFX_SetShaderUniform1f(shader, (char*)"statetime", (float)(e->statetime * 0.1));
    GFX_SetShaderUniform3f(shader, (char*)"spectrum", fft_low, fft_middle, fft_high);
    GFX_SetShaderUniform3f(shader, (char*)"absfft", absfft_low, absfft_middle, absfft_high);
    GFX_SetShaderUniform4f(shader, (char*)"fft", fft_low, fft_middle, fft_middle2, fft_high);
    GFX_SetShaderUniform2f(shader, (char*)"resolution", pass_width, pass_height);
    static const char* const kSamplers[10] = {"texture0", "texture1", "texture2", "texture3", "texture4",
                                              "texture5", "texture6", "texture7", "texture8", "texture9"};
    for (int unit = 0; unit < 10; unit++)
        GFX_SetShaderUniform1i(shader, (char*)kSamplers[unit], unit);

    const s_bitmap units[10] = {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9};
    for (int unit = 9; unit >= 0; unit--)
        GFX_BindTextureChannel(units[unit].textureid, unit);
    draw_target(shader, GFX_BUILTIN_BLACK);
}

void ExecuteTransition(int from, int to, s_bitmap extra)
{
    const s_transition* t = &demo.transitions[demo.currenttransition];
    int shader = t->shader;
    float p = demo.blend;
    float w = t->smoothwidth;
    float k = smoothstep((float)(0.5 - 0.5 * w), (float)(0.5 + 0.5 * w), p);

    GFX_SetShaderUniform2f(shader, (char*)"resolution", pass_width, pass_height);
    GFX_SetShaderUniform1i(shader, (char*)"texture0", 0);
    GFX_SetShaderUniform1i(shader, (char*)"texture1", 1);
    GFX_SetShaderUniform1i(shader, (char*)"texture2", 2);
    GFX_SetShaderUniform1i(shader, (char*)"texture3", 3);
    GFX_SetShaderUniform1f(shader, (char*)"time", wall_time());
    GFX_SetShaderUniform1i(shader, (char*)"mode", t->mode);
    GFX_SetShaderUniform3f(shader, (char*)"color", 1.0f, 1.0f, 1.0f);
    GFX_SetShaderUniform1f(shader, (char*)"timingProgress", p);
    GFX_SetShaderUniform1f(shader, (char*)"sintime", (float)(1.0 - (cos(p * kSinTimeAngle) * 0.5 + 0.5)));
    GFX_SetShaderUniform1f(shader, (char*)"curvetime", p);
    GFX_SetShaderUniform1f(shader, (char*)"blend", k);
    GFX_SetShaderUniform1f(shader, (char*)"custom", t->custom);

    GFX_BindTextureChannel(extra.textureid, 2);
    GFX_BindTextureChannel(GFX_framebufferdata[to].texture, 1);
    GFX_BindTextureChannel(GFX_framebufferdata[from].texture, 0);
    draw_target(shader, GFX_BUILTIN_COPY);
}

void ExecutePrePost(int input, int shader, s_bitmap b1, s_bitmap b2, s_bitmap b3, s_bitmap b4, float value)
{
    bind_post_units(input, b1, b2, b3, b4);
    set_post_samplers(shader);
    GFX_SetShaderUniform1f(shader, (char*)"time", wall_time());
    GFX_SetShaderUniform1f(shader, (char*)"value", value);
    draw_target(shader, GFX_BUILTIN_COPY);
}

void ExecutePost(int input, int shader, s_bitmap b1, s_bitmap b2, s_bitmap b3, s_bitmap b4, int mode,
                 float value)
{
    bind_post_units(input, b1, b2, b3, b4);
    set_post_samplers(shader);
    GFX_SetShaderUniform1f(shader, (char*)"time", wall_time());
    GFX_SetShaderUniform1i(shader, (char*)"mode", mode);
    GFX_SetShaderUniform1i(shader, (char*)"state", demo.events[demo.currentevent].state);
    GFX_SetShaderUniform1f(shader, (char*)"value", value);
    draw_target(shader, GFX_BUILTIN_COPY);
}
