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
    // A row with fewer pictures leaves its remaining slots null by aggregate initialization;
    // unit() and SceneUnits rely on that.
    s_bitmap* units[CATALOGUE_MAXUNITS];  // null: bmp_none
};

// Read at every call, so reloaded programs and pictures show on the next
// frame. A scene with more pictures than units does not compile.
#define SCENE_ROW(name, program, ...) {name, &program, {__VA_ARGS__}},
static const Scene kSceneTable[] = {CATALOGUE_SCENES(SCENE_ROW)};
#undef SCENE_ROW
// The range checks below use SCENES_NUMSCENES, not the table's length, so a missing row would let
// an index read past the end.
static_assert(sizeof kSceneTable / sizeof kSceneTable[0] == SCENES_NUMSCENES, "one row a scene");

static s_bitmap unit(const Scene& scene, int n)
{
    return scene.units[n] != nullptr ? *scene.units[n] : bmp_none;
}

// ---------------------------------------------------------------- public functions

void DoEffect(int framebuffer, int track)
{
    GFX_SetFrameBuffer(framebuffer);
    int index = track == 1 ? demo.nextevent : demo.currentevent;
    // The cast folds both bounds into one test: -1 becomes 4294967295 and is refused like an index
    // past the end.
    if ((unsigned)index >= (unsigned)SCENES_NUMSCENES)
        return;
    const Scene& s = kSceneTable[index];
    static_assert(CATALOGUE_MAXUNITS == 10, "ExecuteShader takes ten pictures");
    ExecuteShader(*s.shader, track, unit(s, 0), unit(s, 1), unit(s, 2), unit(s, 3), unit(s, 4), unit(s, 5),
                  unit(s, 6), unit(s, 7), unit(s, 8), unit(s, 9));
}

const char* SceneName(int index)
{
    // Tested before the range check, which would answer "-" for the end marker too.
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
    // Testing the size first stops a full row at n = 10 before units[10] is read; with three
    // pictures, the null in units[3] ends the count at 3.
    while (n < size && s.units[n] != nullptr)
        n++;
    return n;
}
