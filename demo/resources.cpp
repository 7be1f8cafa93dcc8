// The show's catalogue of shader programs and pictures.

#include "demo/resources.h"

#include <GL/glew.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/corefile/corefile.h"
#include "gfx/loadpng.h"

// ---------------------------------------------------------------- constants

// Size of the graphics layer's program table; handles are never reused.
static const int kShaderTableSize = 128;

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
    GLint s = 0, t = 0;
    switch (wrap) {
    case WRAP_KEEP: return;
    case WRAP_BORDER_ST: s = t = GL_CLAMP_TO_BORDER; break;
    case WRAP_BORDER_S: s = GL_CLAMP_TO_BORDER; break;
    case WRAP_MIRROR_ST: s = t = GL_MIRRORED_REPEAT; break;
    case WRAP_REPEAT_ST: s = t = GL_REPEAT; break;
    case WRAP_EDGE_ST: s = t = GL_CLAMP_TO_EDGE; break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s);
    if (t != 0)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t);
}

static bool names_program(int handle)
{
    return handle >= 0 && handle < GFX_numshaders;
}

// ---------------------------------------------------------------- public functions

int LoadShader(const char* name)
{
    s_corefile handle;
    if (!corefile_open((char*)name, &handle, 0))
        return -1;

    int size = handle.size;
    printf("load shadefile %s, size: %d\n", name, size);
    char* text = (char*)malloc((size_t)size + 1);
    if (text == NULL) {
        corefile_close(&handle);
        printf("out of memory reading shader %s\n", name);
        return -1;
    }
    corefile_read(text, size, 1, &handle);
    corefile_close(&handle);
    text[size] = 0;

    int shader = GFX_InitShader(vv_default, text);
    printf("Shader ID: %d\n", shader);
    if (shader < 0)
        printf("ff: %s\n", text);
    free(text);
    return shader;
}

void LoadShaders()
{
    if (shaders_loaded && GFX_numshaders + RESOURCES_NUMSHADERS > kShaderTableSize) {
        printf("shader reload refused: the program table is full (%d of %d programs in use)\n",
               GFX_numshaders, kShaderTableSize);
        return;
    }
    for (const ShaderEntry& e : shader_table) {
        int previous = *e.global;
        *e.global = LoadShader(e.file);
        if (shaders_loaded && names_program(previous))
            GFX_DeleteShader(previous);
    }
    shaders_loaded = true;
}

// Takes one freshly loaded picture of LoadResources into the catalogue.
static void take_picture(int index, s_bitmap* fresh, void* user)
{
    (void)user;
    const BitmapEntry& e = bitmap_table[index];
    // A failed load leaves the record untouched, so its texture name stays 0.
    if (fresh->textureid == 0)
        return;
    set_wrap(e.wrap);
    if (e.global->pixels != NULL)
        GFX_DeleteBitmap(e.global);
    *e.global = *fresh;
}

void LoadResources()
{
    const char* files[RESOURCES_NUMBITMAPS];
    for (int i = 0; i < RESOURCES_NUMBITMAPS; i++)
        files[i] = bitmap_table[i].file;
    LoadBitmapsPNG(files, RESOURCES_NUMBITMAPS, take_picture, NULL);
}
