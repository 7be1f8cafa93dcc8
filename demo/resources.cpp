// The show's catalogue of shader programs and pictures.

#include "demo/resources.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/corefile/corefile.h"
#include "gfx/loadpng.h"

// ---------------------------------------------------------------- module state

int shader_post, shader_blur;
int shader_fx_clogg, shader_fx_logo, shader_fx_intro, shader_fx_fiber;
int shader_fx_waves, shader_fx_hands, shader_fx_credits, shader_fx_cd;
int shader_fx_greetings, shader_fx_scape, shader_fx_signature, shader_fx_outro;
int transition_dissolve, transition_flash, transition_linearwipe;
int transition_linearwipe2, transition_lumawipe, transition_aperture;
int transition_radialwipe, transition_boxwipe;

s_bitmap bmp_clock, bmp_mvt, bmp_mvt2, bmp_mvtnormal, bmp_introbg;
s_bitmap bmp_intro1, bmp_intro2, bmp_intro3, bmp_title2, bmp_dot;
s_bitmap bmp_line, bmp_nocables, bmp_nocables2, bmp_scopeoverlay, bmp_bramel1;
s_bitmap bmp_wave1, bmp_wave2, bmp_wave3, bmp_neon1, bmp_neon2, bmp_neon3;
s_bitmap bmp_hands1, bmp_hands2, bmp_flare;
s_bitmap bmp_credits0, bmp_credits1, bmp_credits2, bmp_credits3;
s_bitmap bmp_credits4, bmp_credits5, bmp_credits6;
s_bitmap bmp_grid, bmp_studio, bmp_label, bmp_cdoverlay, bmp_ledfont, bmp_ledfont2;
s_bitmap bmp_hotoverlay, bmp_hotoverlay2, bmp_numbers, bmp_spacebg;
s_bitmap bmp_space, bmp_space2, bmp_space3, bmp_signature, bmp_signaturemask;
s_bitmap bmp_sigdate, bmp_outro1, bmp_outro2, bmp_outro3, bmp_blackbg, bmp_noise;
s_bitmap bmp_none;

// Until the first LoadShaders the handles are 0 and name no program of ours.
static bool shaders_loaded = false;
// What the last reload that failed said, and the file it was about; cleared
// when that file loads again.
static char reload_error[512];
static char reload_error_file[64];

// ---------------------------------------------------------------- internal functions

struct ShaderEntry {
    const char* file;
    int* global;
};

static const ShaderEntry shader_table[RESOURCES_NUMSHADERS] = {
    {"post.glsl", &shader_post},
    {"blur.glsl", &shader_blur},
    {"fx_clock.glsl", &shader_fx_clogg},
    {"fx_logo.glsl", &shader_fx_logo},
    {"fx_intronew.glsl", &shader_fx_intro},
    {"fx_fiber2.glsl", &shader_fx_fiber},
    {"fx_waves.glsl", &shader_fx_waves},
    {"fx_hands2.glsl", &shader_fx_hands},
    {"fx_credits.glsl", &shader_fx_credits},
    {"fx_cd.glsl", &shader_fx_cd},
    {"fx_greetings.glsl", &shader_fx_greetings},
    {"fx_scape.glsl", &shader_fx_scape},
    {"fx_signature.glsl", &shader_fx_signature},
    {"fx_outro.glsl", &shader_fx_outro},
    {"transition_dissolve.glsl", &transition_dissolve},
    {"transition_flash.glsl", &transition_flash},
    {"transition_linearwipe.glsl", &transition_linearwipe},
    {"transition_linearwipe2.glsl", &transition_linearwipe2},
    {"transition_lumawipe.glsl", &transition_lumawipe},
    {"transition_aperture.glsl", &transition_aperture},
    {"transition_radialwipe.glsl", &transition_radialwipe},
    {"transition_boxwipe.glsl", &transition_boxwipe},
};

enum Wrap { WRAP_KEEP, WRAP_BORDER_ST, WRAP_BORDER_S, WRAP_MIRROR_ST, WRAP_REPEAT_ST, WRAP_EDGE_ST };

struct BitmapEntry {
    const char* file;
    s_bitmap* global;
    Wrap wrap;
};

static const BitmapEntry bitmap_table[RESOURCES_NUMBITMAPS] = {
    {"clock.png", &bmp_clock, WRAP_KEEP},
    {"mvt.png", &bmp_mvt, WRAP_BORDER_ST},
    {"mvt2.png", &bmp_mvt2, WRAP_BORDER_ST},
    {"mvtnormal.png", &bmp_mvtnormal, WRAP_BORDER_ST},
    {"introbg.png", &bmp_introbg, WRAP_MIRROR_ST},
    {"introtext1.png", &bmp_intro1, WRAP_KEEP},
    {"introtext1b.png", &bmp_intro2, WRAP_KEEP},
    {"introtext2.png", &bmp_intro3, WRAP_KEEP},
    {"oskavtitle2.png", &bmp_title2, WRAP_KEEP},
    {"dot.png", &bmp_dot, WRAP_BORDER_S},
    {"rgbline.png", &bmp_line, WRAP_BORDER_ST},
    {"nocables1a.png", &bmp_nocables, WRAP_BORDER_ST},
    {"nocables1b.png", &bmp_nocables2, WRAP_BORDER_ST},
    {"scopeoverlay.png", &bmp_scopeoverlay, WRAP_BORDER_ST},
    {"bramel1b.png", &bmp_bramel1, WRAP_BORDER_ST},
    {"amp_chip.png", &bmp_wave1, WRAP_REPEAT_ST},
    {"amp_heart.png", &bmp_wave2, WRAP_REPEAT_ST},
    {"amp_headphones.png", &bmp_wave3, WRAP_REPEAT_ST},
    {"neon1.png", &bmp_neon1, WRAP_MIRROR_ST},
    {"neon2.png", &bmp_neon2, WRAP_MIRROR_ST},
    {"neon3.png", &bmp_neon3, WRAP_MIRROR_ST},
    {"wirehand3a.png", &bmp_hands1, WRAP_BORDER_ST},
    {"wirehand3b.png", &bmp_hands2, WRAP_BORDER_ST},
    {"flare2.png", &bmp_flare, WRAP_EDGE_ST},
    {"credits_intro.png", &bmp_credits0, WRAP_BORDER_ST},
    {"credits_tavik.png", &bmp_credits1, WRAP_BORDER_ST},
    {"credits_ostrevo.png", &bmp_credits2, WRAP_BORDER_ST},
    {"credits_pemdra.png", &bmp_credits3, WRAP_BORDER_ST},
    {"credits_sordavex.png", &bmp_credits4, WRAP_BORDER_ST},
    {"credits_miradel.png", &bmp_credits5, WRAP_BORDER_ST},
    {"credits_quenno.png", &bmp_credits6, WRAP_BORDER_ST},
    {"tech2.png", &bmp_grid, WRAP_KEEP},
    {"studio.png", &bmp_studio, WRAP_KEEP},
    {"cdlabel.png", &bmp_label, WRAP_KEEP},
    {"cdoverlay.png", &bmp_cdoverlay, WRAP_KEEP},
    {"ledfont.png", &bmp_ledfont, WRAP_KEEP},
    {"ledfont2.png", &bmp_ledfont2, WRAP_KEEP},
    {"hotoverlay3a.png", &bmp_hotoverlay, WRAP_BORDER_ST},
    {"hotoverlay3b.png", &bmp_hotoverlay2, WRAP_BORDER_ST},
    {"numbers.png", &bmp_numbers, WRAP_KEEP},
    {"spacebg2b.png", &bmp_spacebg, WRAP_BORDER_S},
    {"space1.png", &bmp_space, WRAP_BORDER_ST},
    {"space2.png", &bmp_space2, WRAP_BORDER_ST},
    {"space3.png", &bmp_space3, WRAP_KEEP},
    {"signature2.png", &bmp_signature, WRAP_BORDER_ST},
    {"signaturemask.png", &bmp_signaturemask, WRAP_BORDER_ST},
    {"sigdate.png", &bmp_sigdate, WRAP_BORDER_ST},
    {"morvelt1.png", &bmp_outro1, WRAP_KEEP},
    {"morvelt2.png", &bmp_outro2, WRAP_KEEP},
    {"morveltbg.png", &bmp_outro3, WRAP_KEEP},
    {"blackbg.png", &bmp_blackbg, WRAP_KEEP},
    {"noise.png", &bmp_noise, WRAP_KEEP},
};

// Applies a catalogue wrap mode to the texture bound on the active unit.
static void set_wrap(Wrap wrap)
{
    int s = 0, t = 0;
    switch (wrap) {
    case WRAP_KEEP: return;
    case WRAP_BORDER_ST: s = t = GFX_WRAP_CLAMP_TO_BORDER; break;
    case WRAP_BORDER_S: s = GFX_WRAP_CLAMP_TO_BORDER; break;
    case WRAP_MIRROR_ST: s = t = GFX_WRAP_MIRRORED_REPEAT; break;
    case WRAP_REPEAT_ST: s = t = GFX_WRAP_REPEAT; break;
    case WRAP_EDGE_ST: s = t = GFX_WRAP_CLAMP_TO_EDGE; break;
    }
    GFX_SetTextureWrap(s, t);
}

static bool names_program(int handle)
{
    return handle >= 0 && handle < GFX_numshaders;
}

static void set_reload_error(const char* file, const char* text)
{
    snprintf(reload_error_file, sizeof reload_error_file, "%s", file);
    snprintf(reload_error, sizeof reload_error, "%s", text);
    printf("%s\n", reload_error);
}

static void clear_reload_error(const char* file)
{
    if (strcmp(reload_error_file, file) == 0) {
        reload_error[0] = 0;
        reload_error_file[0] = 0;
    }
}

// The file's whole text, terminated, in a new buffer (release with free);
// null when it cannot be opened or read. size receives its length.
static char* read_text(const char* name, int* size)
{
    s_corefile handle;
    if (!corefile_open((char*)name, &handle, 0))
        return NULL;
    *size = handle.size;
    char* text = (char*)malloc((size_t)handle.size + 1);
    if (text == NULL) {
        corefile_close(&handle);
        printf("out of memory reading shader %s\n", name);
        return NULL;
    }
    corefile_read(text, handle.size, 1, &handle);
    corefile_close(&handle);
    text[handle.size] = 0;
    return text;
}

// A reload builds the file into the record its global already names, so
// the handle stays (the transition table and every pass keep using it) and
// the program table never grows. A file that is gone or does not build
// leaves the previous program in use. A global without a program (its file
// was missing at start-up) gets a new record once its file is there.
static void reload_shader(const ShaderEntry& e)
{
    int size = 0;
    char* text = read_text(e.file, &size);
    // A file that was missing from the start stays quietly without a program.
    if (text == NULL && !names_program(*e.global))
        return;
    if (text == NULL) {
        char why[256];
        snprintf(why, sizeof why, "%s: cannot be opened; the previous program stays", e.file);
        set_reload_error(e.file, why);
        return;
    }
    printf("load shadefile %s, size: %d\n", e.file, size);
    if (!names_program(*e.global)) {
        *e.global = GFX_InitShader(vv_default, text);
        printf("Shader ID: %d\n", *e.global);
        free(text);
        clear_reload_error(e.file);
        return;
    }
    char message[256];
    int line = 0;
    int replaced = GFX_ReplaceShader(*e.global, vv_default, text, message, sizeof message, &line);
    free(text);
    if (!replaced) {
        char why[512];
        snprintf(why, sizeof why, "%s:%d: %s; the previous program stays", e.file, line, message);
        set_reload_error(e.file, why);
        return;
    }
    printf("Shader ID: %d\n", *e.global);
    clear_reload_error(e.file);
}

// Loads one picture with its wrap mode. The global takes the new picture
// only when the load worked, and then its previous texture and pixels go.
static int load_picture(const BitmapEntry& e)
{
    s_bitmap fresh = {};
    LoadBitmapPNG((char*)e.file, &fresh);
    // A failed load leaves the record untouched, so its texture name stays 0.
    if (fresh.textureid == 0)
        return 0;
    set_wrap(e.wrap);
    if (e.global->pixels != NULL)
        GFX_DeleteBitmap(e.global);
    *e.global = fresh;
    return 1;
}

static void reload_picture(const BitmapEntry& e)
{
    bool had = e.global->textureid != 0;
    if (load_picture(e)) {
        clear_reload_error(e.file);
        return;
    }
    // A picture that was never there stays quietly without a texture.
    if (!had)
        return;
    char why[256];
    snprintf(why, sizeof why, "%s: cannot be loaded; the previous picture stays", e.file);
    set_reload_error(e.file, why);
}

// ---------------------------------------------------------------- public functions

int LoadShader(const char* name)
{
    int size = 0;
    char* text = read_text(name, &size);
    if (text == NULL)
        return -1;
    printf("load shadefile %s, size: %d\n", name, size);
    int shader = GFX_InitShader(vv_default, text);
    printf("Shader ID: %d\n", shader);
    if (shader < 0)
        printf("ff: %s\n", text);
    free(text);
    return shader;
}

void LoadShaders()
{
    for (const ShaderEntry& e : shader_table) {
        if (shaders_loaded)
            reload_shader(e);
        else
            *e.global = LoadShader(e.file);
    }
    shaders_loaded = true;
}

void LoadResources()
{
    static bool loaded = false;
    for (const BitmapEntry& e : bitmap_table) {
        if (loaded)
            reload_picture(e);
        else
            load_picture(e);
    }
    loaded = true;
}

int ReloadResourceFile(const char* name)
{
    for (const ShaderEntry& e : shader_table) {
        if (strcmp(e.file, name) == 0) {
            if (shaders_loaded)
                reload_shader(e);
            else
                *e.global = LoadShader(e.file);
            return 1;
        }
    }
    for (const BitmapEntry& e : bitmap_table) {
        if (strcmp(e.file, name) == 0) {
            reload_picture(e);
            return 1;
        }
    }
    return 0;
}

const char* ResourceFileName(int index)
{
    if (index >= 0 && index < RESOURCES_NUMSHADERS)
        return shader_table[index].file;
    index -= RESOURCES_NUMSHADERS;
    if (index >= 0 && index < RESOURCES_NUMBITMAPS)
        return bitmap_table[index].file;
    return NULL;
}

const char* ResourcesReloadError()
{
    return reload_error;
}
