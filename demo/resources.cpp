// The show's catalogue of shader programs and pictures.

#include "demo/resources.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/corefile/corefile.h"
#include "demo/catalogue.h"
#include "gfx/loadpng.h"
#include "gfx/shaderlog.h"

// ---------------------------------------------------------------- module state

#define DEFINE_SHADER(file, global) int global;
CATALOGUE_SHADERS(DEFINE_SHADER)
#undef DEFINE_SHADER
#define DEFINE_PICTURE(file, global, ...) s_bitmap global;
CATALOGUE_PICTURES(DEFINE_PICTURE)
#undef DEFINE_PICTURE
s_bitmap bmp_none;

// Until the first LoadShaders the handles are 0 and name no program of ours.
static bool shaders_loaded = false;
// Whether the shaders were built with a prelude: once they were, a prelude
// that is gone fails a reload instead of building the shaders without it.
static bool prelude_seen = false;
static bool pictures_loaded = false;
// What the last reload that failed said, and the file it was about; cleared
// when that file loads again.
static char reload_error[512];
static char reload_error_file[64];

// ---------------------------------------------------------------- internal functions

// The text put before every shader of the catalogue (gfx_withprelude): the
// palette and the helpers the shaders share. A show without it builds each
// shader from its own text alone.
static const char kPreludeFile[] = "prelude.glsl";

struct ShaderEntry {
    const char* file;
    int* global;
};

#define SHADER_ENTRY(file, global) {file, &global},
static const ShaderEntry kShaderTable[RESOURCES_NUMSHADERS] = {CATALOGUE_SHADERS(SHADER_ENTRY)};
#undef SHADER_ENTRY

enum Wrap { WRAP_KEEP, WRAP_BORDER_ST, WRAP_BORDER_S, WRAP_MIRROR_ST, WRAP_REPEAT_ST, WRAP_EDGE_ST };

struct BitmapEntry {
    const char* file;
    s_bitmap* global;
    Wrap wrap;
};

#define PICTURE_ENTRY(file, global, width, height, wrap, ...) {file, &global, wrap},
static const BitmapEntry kBitmapTable[RESOURCES_NUMBITMAPS] = {CATALOGUE_PICTURES(PICTURE_ENTRY)};
#undef PICTURE_ENTRY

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
        return nullptr;
    *size = handle.size;
    char* text = (char*)malloc((size_t)handle.size + 1);
    if (text == nullptr) {
        corefile_close(&handle);
        printf("out of memory reading shader %s\n", name);
        return nullptr;
    }
    corefile_read(text, handle.size, 1, &handle);
    corefile_close(&handle);
    text[handle.size] = 0;
    return text;
}

// The text a shader is built from: its file's text with the prelude before
// it (when there is one), in a new buffer (release with free); null when the
// file cannot be opened or read. size receives the file's own length.
static char* shader_text(const char* name, const char* prelude, int* size)
{
    char* own = read_text(name, size);
    if (own == nullptr || prelude == nullptr)
        return own;
    char* text = gfx_withprelude(own, prelude);
    free(own);
    if (text == nullptr)
        printf("out of memory reading shader %s\n", name);
    return text;
}

// The prelude for a reload into *text (a new buffer, or null when the show
// has none). False, with one line, when the shaders were built with a
// prelude that cannot be read now: the reload then keeps every program.
static bool reload_prelude(char** text)
{
    int size = 0;
    *text = read_text(kPreludeFile, &size);
    if (*text != nullptr || !prelude_seen)
        return true;
    char why[256];
    snprintf(why, sizeof why, "%s: cannot be opened; the previous programs stay", kPreludeFile);
    set_reload_error(kPreludeFile, why);
    return false;
}

static int load_shader(const char* name, const char* prelude)
{
    int size = 0;
    char* text = shader_text(name, prelude, &size);
    if (text == nullptr)
        return -1;
    printf("load shadefile %s, size: %d\n", name, size);
    int shader = GFX_InitShader(vv_default, text);
    printf("Shader ID: %d\n", shader);
    if (shader < 0)
        printf("ff: %s\n", text);
    free(text);
    return shader;
}

// A reload builds the file into the record its global already names, so
// the handle stays (the transition table and every pass keep using it) and
// the program table never grows. A file that is gone or does not build
// leaves the previous program in use; a complaint about a line of the
// prelude names the prelude's file and line. A global without a program
// (its file was missing at start-up) gets a new record once its file is
// there. said (may be null) holds the complaint last printed in this round
// of reloads: the same complaint (a fault of the prelude, met by every
// shader) is printed once a round.
static void reload_shader(const ShaderEntry& e, const char* prelude, char* said, size_t said_size)
{
    int size = 0;
    char* text = shader_text(e.file, prelude, &size);
    // A file that was missing from the start stays quietly without a program.
    if (text == nullptr && !names_program(*e.global))
        return;
    if (text == nullptr) {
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
    int line = 0, source = 0;
    int replaced = GFX_ReplaceShader(*e.global, vv_default, text, message, sizeof message, &line, &source);
    free(text);
    if (!replaced) {
        const char* file = prelude != nullptr && source == GFX_SOURCE_PRELUDE ? kPreludeFile : e.file;
        char why[512];
        snprintf(why, sizeof why, "%s:%d: %s; the previous program stays", file, line, message);
        if (said != nullptr && strcmp(said, why) == 0)
            return;
        set_reload_error(file, why);
        if (said != nullptr)
            snprintf(said, said_size, "%s", why);
        return;
    }
    printf("Shader ID: %d\n", *e.global);
    clear_reload_error(e.file);
    // A shader built with it: the prelude builds again.
    if (prelude != nullptr)
        clear_reload_error(kPreludeFile);
}

// Loads one picture with its wrap mode. The global takes the new picture
// only when the load worked, and then its previous texture and pixels go.
static bool load_picture(const BitmapEntry& e)
{
    s_bitmap fresh = {};
    LoadBitmapPNG((char*)e.file, &fresh);
    // A failed load leaves the record untouched, so its texture name stays 0.
    if (fresh.textureid == 0)
        return false;
    set_wrap(e.wrap);
    if (e.global->pixels != nullptr)
        GFX_DeleteBitmap(e.global);
    *e.global = fresh;
    return true;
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
    char* prelude = read_text(kPreludeFile, &size);
    int shader = load_shader(name, prelude);
    free(prelude);
    return shader;
}

void LoadShaders()
{
    char* prelude = nullptr;
    if (!shaders_loaded) {
        int size = 0;
        prelude = read_text(kPreludeFile, &size);
        prelude_seen = prelude != nullptr;
        for (const ShaderEntry& e : kShaderTable)
            *e.global = load_shader(e.file, prelude);
        shaders_loaded = true;
    } else if (reload_prelude(&prelude)) {
        char said[512] = "";
        for (const ShaderEntry& e : kShaderTable)
            reload_shader(e, prelude, said, sizeof said);
        prelude_seen = prelude_seen || prelude != nullptr;
    }
    free(prelude);
}

// Takes one freshly loaded picture of LoadResources into the catalogue, as
// reload_picture does for one picture alone.
static void take_picture(int index, s_bitmap* fresh, void* user)
{
    (void)user;
    const BitmapEntry& e = kBitmapTable[index];
    bool had = e.global->textureid != 0;
    // A failed load leaves the record untouched, so its texture name stays 0.
    if (fresh->textureid == 0) {
        if (pictures_loaded && had) {
            char why[256];
            snprintf(why, sizeof why, "%s: cannot be loaded; the previous picture stays", e.file);
            set_reload_error(e.file, why);
        }
        return;
    }
    set_wrap(e.wrap);
    if (e.global->pixels != nullptr)
        GFX_DeleteBitmap(e.global);
    *e.global = *fresh;
    clear_reload_error(e.file);
}

void LoadResources()
{
    const char* files[RESOURCES_NUMBITMAPS];
    for (int i = 0; i < RESOURCES_NUMBITMAPS; i++)
        files[i] = kBitmapTable[i].file;
    LoadBitmapsPNG(files, RESOURCES_NUMBITMAPS, take_picture, nullptr);
    pictures_loaded = true;
}

int ReloadResourceFile(const char* name)
{
    // Every shader is built with the prelude.
    if (strcmp(name, kPreludeFile) == 0) {
        LoadShaders();
        return 1;
    }
    for (const ShaderEntry& e : kShaderTable) {
        if (strcmp(e.file, name) == 0) {
            if (!shaders_loaded) {
                *e.global = LoadShader(e.file);
                return 1;
            }
            char* prelude = nullptr;
            if (reload_prelude(&prelude))
                reload_shader(e, prelude, nullptr, 0);
            free(prelude);
            return 1;
        }
    }
    for (const BitmapEntry& e : kBitmapTable) {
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
        return kShaderTable[index].file;
    index -= RESOURCES_NUMSHADERS;
    if (index >= 0 && index < RESOURCES_NUMBITMAPS)
        return kBitmapTable[index].file;
    if (index == RESOURCES_NUMBITMAPS)
        return kPreludeFile;
    return nullptr;
}

const char* ResourcesReloadError()
{
    return reload_error;
}
