// The scene table.

#include "demo/scenes.h"

#include "demo/demotiming.h"
#include "demo/passes.h"
#include "demo/resources.h"
#include "gfx/gfx.h"

// ---------------------------------------------------------------- internal functions

struct Scene {
    const char* name;
    int* shader;
    s_bitmap* units[10];  // null: bmp_none
};

// Read at every call, so reloaded programs and pictures show on the next frame.
static const Scene kSceneTable[SCENES_NUMSCENES] = {
    {"clock", &shader_fx_clogg, {&bmp_clock}},
    {"logo", &shader_fx_logo, {&bmp_mvt, &bmp_mvt2, &bmp_mvtnormal, &bmp_introbg}},
    {"title",
     &shader_fx_intro,
     {&bmp_introbg, &bmp_dot, &bmp_intro1, &bmp_intro2, &bmp_intro3, &bmp_title2, &bmp_title2}},
    {"fibres", &shader_fx_fiber, {&bmp_introbg, &bmp_nocables, &bmp_nocables2, &bmp_line}},
    {"waves", &shader_fx_waves, {&bmp_wave1, &bmp_wave2, &bmp_wave3, &bmp_bramel1, &bmp_scopeoverlay}},
    {"hands", &shader_fx_hands, {&bmp_neon1, &bmp_neon2, &bmp_hands1, &bmp_hands2, &bmp_flare}},
    {"credits",
     &shader_fx_credits,
     {&bmp_neon1, &bmp_neon2, &bmp_credits0, &bmp_credits1, &bmp_credits2, &bmp_credits3, &bmp_credits4,
      &bmp_credits5, &bmp_credits6, &bmp_neon3}},
    {"cd", &shader_fx_cd, {&bmp_grid, &bmp_label, &bmp_studio, &bmp_cdoverlay}},
    {"greetings", &shader_fx_greetings, {&bmp_ledfont, &bmp_ledfont2, &bmp_hotoverlay, &bmp_hotoverlay2}},
    {"space",
     &shader_fx_scape,
     {&bmp_spacebg, &bmp_space, &bmp_space2, &bmp_space3, &bmp_line, &bmp_numbers}},
    {"signature", &shader_fx_signature, {&bmp_blackbg, &bmp_signature, &bmp_signaturemask, &bmp_sigdate}},
    {"outro", &shader_fx_outro, {&bmp_outro1, &bmp_outro2, &bmp_outro3}},
};

static s_bitmap unit(const Scene& scene, int n)
{
    return scene.units[n] != nullptr ? *scene.units[n] : bmp_none;
}

// ---------------------------------------------------------------- public functions

void DoEffect(int framebuffer, int track)
{
    GFX_SetFrameBuffer(framebuffer);
    int index = track == 1 ? demo.nextevent : demo.currentevent;
    if ((unsigned)index >= (unsigned)SCENES_NUMSCENES)
        return;
    const Scene& s = kSceneTable[index];
    ExecuteShader(*s.shader, track, unit(s, 0), unit(s, 1), unit(s, 2), unit(s, 3), unit(s, 4), unit(s, 5),
                  unit(s, 6), unit(s, 7), unit(s, 8), unit(s, 9));
}

const char* SceneName(int index)
{
    if (index == SCENES_NUMSCENES)
        return "end";
    if ((unsigned)index >= (unsigned)SCENES_NUMSCENES)
        return "-";
    return kSceneTable[index].name;
}

int* SceneShader(int index)
{
    if ((unsigned)index >= (unsigned)SCENES_NUMSCENES)
        return nullptr;
    return kSceneTable[index].shader;
}

int SceneUnits(int index)
{
    if ((unsigned)index >= (unsigned)SCENES_NUMSCENES)
        return 0;
    const Scene& s = kSceneTable[index];
    const int size = (int)(sizeof s.units / sizeof s.units[0]);
    int n = 0;
    while (n < size && s.units[n] != nullptr)
        n++;
    return n;
}
