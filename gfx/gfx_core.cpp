// Graphics layer, the part both backends share: the window once it is open,
// bitmaps and textures, frame buffers, shader programs and uniforms. The
// backends (gfx.cpp, gfx_webgl.cpp) supply what differs through
// gfx/gfx_internal.h.

#include "gfx/gfx_internal.h"
#include "gfx/shaderlog.h"

// The OpenGL declarations come from gfx_internal.h.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

// ---------------------------------------------------------------- constants

// The right and bottom texture coordinates stop just short of the edge; the
// two factors differ on purpose and the shaders are tuned to them.
static const float kRightEdge = 0.99999f;
static const float kBottomEdge = 0.9999f;

static const int kShaderLogSize = 512;
static const int kProgramLogSize = 2048;

// Uniform locations kept per program: the show's passes set at most 18
// names on one program. Names past the slots, or longer than a slot takes,
// are looked up every time.
static const int kUniformSlots = 32;
static const int kUniformNameSize = 24;

// ---------------------------------------------------------------- module state

GLFWwindow* GFX_window = nullptr;
char gfx_glfwerror[256];
float gfx_projectionwidth = 1, gfx_projectionheight = 1;

s_framebuffer GFX_framebuffers[GFX_MAXFRAMEBUFFERS];
s_framebufferdata GFX_framebufferdata[GFX_MAXFRAMEBUFFERS];
int GFX_numframebuffers = 0;
s_framebuffer* GFX_FrameBuffer = nullptr;
const unsigned char quad_index[6] = {0, 3, 2, 0, 2, 1};

s_shader GFX_shader[GFX_MAXSHADERS];
int GFX_numshaders = 0;
// Whether each record's stages compiled and its program linked.
static bool shader_usable[GFX_MAXSHADERS];
// The built-in programs, made on first use; 0 before.
static GLuint builtin_program[2];

// The uniform locations of one record's program, by name, as OpenGL gave
// them (-1 kept too: a name the program lacks is not asked about again).
struct s_uniformcache {
    GLuint program;  // the program they belong to; the slots are void for any other
    int count;
    char names[kUniformSlots][kUniformNameSize];
    GLint locations[kUniformSlots];
};
static s_uniformcache uniform_cache[GFX_MAXSHADERS];

// The program this layer made current last; unknown after a program was
// deleted or the context changed, when the next bind always goes to OpenGL.
static GLuint current_program = 0;
static bool current_known = false;

// glUseProgram and glGetUniformLocation calls made, for measurements.
static int program_binds = 0;
static int uniform_lookups = 0;

// ---------------------------------------------------------------- internal functions

static bool valid_shader(int handle)
{
    return handle >= 0 && handle < GFX_numshaders;
}

static bool valid_framebuffer(int handle)
{
    return handle >= 0 && handle < GFX_numframebuffers;
}

static void upload_pixels(const s_bitmap& bitmap)
{
    glTexImage2D(GL_TEXTURE_2D, 0, gfx_bitmapformat, bitmap.width, bitmap.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, bitmap.pixels);
}

// Prints a shader object's info log when it has one; warnings count too.
static void validateShader(GLuint shader, const char* label)
{
    char log[kShaderLogSize];
    memset(log, 0, sizeof log);
    GLsizei length = 0;
    glGetShaderInfoLog(shader, kShaderLogSize, &length, log);
    if (length > 0)
        printf("Shader %d,%s,compiler error: %s\n", (int)shader, label != nullptr ? label : "", log);
}

static void validateProgram(GLuint program)
{
    char log[kProgramLogSize];
    memset(log, 0, sizeof log);
    GLsizei length = 0;
    glGetProgramInfoLog(program, kProgramLogSize, &length, log);
    if (length > 0)
        printf("Program %d,link error: %s\n", (int)program, log);

    glValidateProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    if (status == 0)
        printf("Error validating shader %d\n", (int)program);
}

static bool compiled(GLuint shader)
{
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status != 0;
}

static bool linked(GLuint program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status != 0;
}

static void shader_log(GLuint shader, char* log, int size)
{
    log[0] = 0;
    glGetShaderInfoLog(shader, size, nullptr, log);
}

// Makes program current unless this layer already did and nothing since
// can have changed it.
static void use_program(GLuint program)
{
    if (current_known && current_program == program)
        return;
    glUseProgram(program);
    program_binds++;
    current_program = program;
    current_known = true;
}

static GLint lookup_uniform(GLuint program, const char* name)
{
    uniform_lookups++;
    return glGetUniformLocation(program, name);
}

static void forget_uniforms(int handle)
{
    uniform_cache[handle].program = 0;
    uniform_cache[handle].count = 0;
}

static void delete_objects(GLuint program, GLuint vertex, GLuint fragment)
{
    // A deleted program stays in use until another is bound, and its name
    // can come back for a new program: the next bind must reach OpenGL.
    if (program == current_program)
        current_known = false;
    glDetachShader(program, fragment);
    glDetachShader(program, vertex);
    glDeleteShader(fragment);
    glDeleteShader(vertex);
    glDeleteProgram(program);
}

// Both stages from their texts, the fragment text in the backend's language.
// Leaves the objects compiled and linked (or not); their logs are read after,
// which is why nothing is printed here.
static void build_program(const char* vertex, const char* fragment, s_shader* out)
{
    out->vertex = glCreateShader(GL_VERTEX_SHADER);
    out->fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(out->vertex, 1, &vertex, nullptr);
    gfx_fragmentsource(out->fragment, fragment);
    glCompileShader(out->vertex);
    glCompileShader(out->fragment);
    out->program = glCreateProgram();
    glAttachShader(out->program, out->fragment);
    glAttachShader(out->program, out->vertex);
    glLinkProgram(out->program);
}

static void remember_glfw_error(int code, const char* text)
{
    snprintf(gfx_glfwerror, sizeof gfx_glfwerror, "%s (GLFW error 0x%x)", text != nullptr ? text : "", code);
}

void gfx_catchglfwerrors()
{
    gfx_glfwerror[0] = 0;
    glfwSetErrorCallback(remember_glfw_error);
}

// ---------------------------------------------------------------- video and context

const char* GFX_LastError()
{
    return gfx_glfwerror;
}

void GFX_SwapBuffers()
{
    // In the browser the canvas is presented when the frame's callback returns.
    glfwSwapBuffers(GFX_window);
    glfwPollEvents();
}

double GFX_GetTime()
{
    return glfwGetTime();
}

void GFX_SetKeyCallback(GFX_keyfn fn)
{
    glfwSetKeyCallback(GFX_window, fn);
}

int GFX_WindowShouldClose()
{
    return glfwWindowShouldClose(GFX_window);
}

void GFX_SetWindowShouldClose(int close)
{
    glfwSetWindowShouldClose(GFX_window, close);
}

void GFX_Terminate()
{
    glfwTerminate();
    // The context went with the window, and every program with it.
    gfx_contextchanged();
}

void GFX_PollEvents()
{
    glfwPollEvents();
}

void GFX_Finish()
{
    glFinish();
}

void GFX_ReadPixels(int x, int y, int w, int h, void* rgba)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

int GFX_SetWindowTarget(int width, int height)
{
    gfx_bindframebuffer(0);
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(GFX_window, &fw, &fh);
    if ((fw == width && fh == height) || fw <= 0 || fh <= 0)
        return 0;
    glViewport(0, 0, fw, fh);
    glClear(GL_COLOR_BUFFER_BIT);
    int w = fw, h = (int)((long long)fw * height / width);
    if (h > fh) {
        h = fh;
        w = (int)((long long)fh * width / height);
    }
    glViewport((fw - w) / 2, (fh - h) / 2, w, h);
    return 1;
}

// ---------------------------------------------------------------- bitmaps and textures

int GFX_CreateTexture(s_bitmap bitmap)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    upload_pixels(bitmap);
    return (int)texture;
}

void GFX_UpdateTexture(s_bitmap bitmap)
{
    glBindTexture(GL_TEXTURE_2D, bitmap.textureid);
    upload_pixels(bitmap);
}

void GFX_UpdateBitmap(s_bitmap bitmap)
{
    GFX_UpdateTexture(bitmap);
}

void GFX_DeleteTexture(s_bitmap bitmap)
{
    GLuint texture = bitmap.textureid;
    glDeleteTextures(1, &texture);
}

void GFX_BindTexture(int texture)
{
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
}

void GFX_BindTextureChannel(int texture, int channel)
{
    if (channel >= 0 && channel < GFX_NUMCHANNELS)
        glActiveTexture(GL_TEXTURE0 + channel);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
}

void GFX_SetTextureWrap(int s, int t)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gfx_wrapmode(s));
    if (t != 0)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gfx_wrapmode(t));
}

void GFX_CreateBitmap(int width, int height, s_bitmap* bitmap)
{
    bitmap->width = width;
    bitmap->height = height;
    bitmap->reserved1 = 0;
    bitmap->texwidth = width;
    bitmap->texheight = height;
    bitmap->pixelcount = (int32_t)((int64_t)width * height);
    bitmap->size = (int32_t)((int64_t)width * height * 4);
    bitmap->pixels = (uint32_t*)malloc((size_t)width * (size_t)height * 4);
    bitmap->s0 = 0.0f;
    bitmap->t0 = 0.0f;
    bitmap->s1 = (float)width * kRightEdge / (float)bitmap->texwidth;
    bitmap->t1 = (float)height * kBottomEdge / (float)bitmap->texheight;
    bitmap->reserved4 = 0;
    // The pixels are not drawn yet: the texture gets its storage only, and
    // its picture with the first GFX_UpdateBitmap (copying the uninitialised
    // memory would cost a whole upload per picture at start-up).
    s_bitmap storage = *bitmap;
    storage.pixels = nullptr;
    bitmap->textureid = (uint32_t)GFX_CreateTexture(storage);
    printf("bitmap textureid: %d\n", (int)bitmap->textureid);
}

void GFX_DeleteBitmap(s_bitmap* bitmap)
{
    if (bitmap->pixels == nullptr)
        return;
    printf("deleting bitmap\n");
    GFX_DeleteTexture(*bitmap);
    free(bitmap->pixels);
    // Forget the released objects so that deleting the record again is harmless.
    bitmap->pixels = nullptr;
    bitmap->textureid = 0;
}

void GFX_DrawPixel(int x, int y, int colour, s_bitmap bitmap)
{
    if (bitmap.pixels == nullptr || x < 0 || x >= bitmap.width || y < 0 || y >= bitmap.height)
        return;
    // 0xAARRGGBB becomes the bytes R, G, B, A in memory, the upload's order.
    uint32_t c = (uint32_t)colour;
    bitmap.pixels[(size_t)x + (size_t)y * (size_t)bitmap.width] =
        (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c << 16) & 0xFF0000u);
}

void GFX_DrawBitmap(int x, int y, s_bitmap bitmap)
{
    glBindTexture(GL_TEXTURE_2D, bitmap.textureid);
    GFX_DrawQuad((float)x, (float)y, (float)bitmap.width, (float)bitmap.height, bitmap.s0, bitmap.t0,
                 bitmap.s1, bitmap.t1);
}

// ---------------------------------------------------------------- frame buffers

int GFX_CreateFrameBuffer(int width, int height, int unused)
{
    (void)unused;
    if (GFX_numframebuffers >= GFX_MAXFRAMEBUFFERS) {
        printf("cannot create frame buffer: all %d are in use\n", GFX_MAXFRAMEBUFFERS);
        return -1;
    }
    int n = GFX_numframebuffers;
    GFX_framebuffers[n].width = width;
    GFX_framebuffers[n].height = height;
    GFX_framebuffers[n].index = n;

    glActiveTexture(GL_TEXTURE0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GFX_framebufferdata[n].texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Passes cover a frame buffer of the same size: sample pixel for pixel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    GLenum status = 0;
    GFX_framebufferdata[n].fbo = gfx_newframebuffer(texture, &status);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        printf("glCheckFramebufferStatus: error %p", (void*)(uintptr_t)status);

    gfx_bindframebuffer(0);
    GFX_numframebuffers++;
    return n;
}

void GFX_SetFrameBuffer(int handle)
{
    if (!valid_framebuffer(handle))
        return;
    GFX_FrameBuffer = &GFX_framebuffers[handle];
    const s_framebufferdata& data = GFX_framebufferdata[GFX_FrameBuffer->index];
    gfx_bindframebuffer(data.fbo);
    glBindTexture(GL_TEXTURE_2D, data.texture);
    glViewport(0, 0, GFX_FrameBuffer->width, GFX_FrameBuffer->height);
}

void GFX_SetFrameBufferSmooth(int handle, int smooth)
{
    if (!valid_framebuffer(handle))
        return;
    GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, GFX_framebufferdata[handle].texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

int GFX_MaxFrameBufferSize()
{
    GLint texture = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return std::min((int)texture, (int)std::min(viewport[0], viewport[1]));
}

void GFX_DrawTargetQuad(float s0, float t0, float s1, float t1)
{
    GFX_DrawQuad(0, 0, gfx_projectionwidth, gfx_projectionheight, s0, t0, s1, t1);
}

void GFX_DrawFrameBuffer(int x, int y, int w, int h, int handle)
{
    if (!valid_framebuffer(handle))
        return;
    glBindTexture(GL_TEXTURE_2D, GFX_framebufferdata[handle].texture);
    // A frame buffer's first row is its bottom row: t runs from 1 at the top.
    GFX_DrawQuad((float)x, (float)y, (float)w, (float)h, 0, 1, 1, 0);
}

// ---------------------------------------------------------------- shader programs

int GFX_InitShader(const char* vertex, const char* fragment)
{
    // Checked before any object is made, so a refused call leaks nothing.
    if (vertex == nullptr || fragment == nullptr) {
        printf("Either vertex shader or fragment shader file not found.");
        return -1;
    }
    if (GFX_numshaders >= GFX_MAXSHADERS) {
        printf("cannot create shader program: all %d are in use\n", GFX_MAXSHADERS);
        return -1;
    }
    int n = GFX_numshaders;
    s_shader& record = GFX_shader[n];
    build_program(vertex, fragment, &record);
    forget_uniforms(n);
    validateShader(record.vertex, "vertexshader");
    validateShader(record.fragment, "fragmentshader");
    validateProgram(record.program);
    shader_usable[n] = compiled(record.vertex) && compiled(record.fragment) && linked(record.program);
    GFX_numshaders++;
    return n;
}

int GFX_ReplaceShader(int handle, const char* vertex, const char* fragment, char* message, int size,
                      int* line, int* source)
{
    if (message != nullptr && size > 0)
        message[0] = 0;
    if (line != nullptr)
        *line = 0;
    if (source != nullptr)
        *source = 0;
    if (!valid_shader(handle) || vertex == nullptr || fragment == nullptr)
        return 0;
    s_shader fresh;
    build_program(vertex, fragment, &fresh);
    if (!compiled(fresh.vertex) || !compiled(fresh.fragment) || !linked(fresh.program)) {
        char log[kProgramLogSize];
        if (!compiled(fresh.fragment))
            shader_log(fresh.fragment, log, sizeof log);
        else if (!compiled(fresh.vertex))
            shader_log(fresh.vertex, log, sizeof log);
        else
            glGetProgramInfoLog(fresh.program, sizeof log, nullptr, log);
        gfx_firstcomplaint(log, message, size, line, source);
        delete_objects(fresh.program, fresh.vertex, fresh.fragment);
        return 0;
    }
    validateShader(fresh.vertex, "vertexshader");
    validateShader(fresh.fragment, "fragmentshader");
    validateProgram(fresh.program);
    s_shader& record = GFX_shader[handle];
    delete_objects(record.program, record.vertex, record.fragment);
    record = fresh;
    shader_usable[handle] = true;
    // The new program numbers its uniforms anew.
    forget_uniforms(handle);
    return 1;
}

int GFX_ShaderUsable(int handle)
{
    return valid_shader(handle) && shader_usable[handle];
}

void GFX_BindBuiltinShader(int which)
{
    static const char* const kFragments[2] = {
        "#version 120\n"
        "varying vec2 texCoord;\n"
        "uniform sampler2D texture0;\n"
        "void main() { gl_FragColor = texture2D(texture0, texCoord); }\n",
        "#version 120\n"
        "void main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }\n",
    };
    if (which != GFX_BUILTIN_COPY && which != GFX_BUILTIN_BLACK)
        return;
    if (builtin_program[which] == 0) {
        s_shader objects;
        build_program(vv_default, kFragments[which], &objects);
        // The program keeps its stages alive for as long as it lives.
        glDeleteShader(objects.fragment);
        glDeleteShader(objects.vertex);
        use_program(objects.program);
        glUniform1i(lookup_uniform(objects.program, "texture0"), 0);
        builtin_program[which] = objects.program;
    }
    use_program(builtin_program[which]);
}

void GFX_DeleteShader(int handle)
{
    if (!valid_shader(handle))
        return;
    const s_shader& record = GFX_shader[handle];
    delete_objects(record.program, record.vertex, record.fragment);
    shader_usable[handle] = false;
    forget_uniforms(handle);
}

void GFX_BindShader(int handle)
{
    use_program(valid_shader(handle) ? GFX_shader[handle].program : 0);
}

void GFX_UnbindShader()
{
    use_program(0);
}

int GFX_ProgramBinds()
{
    return program_binds;
}

int GFX_UniformLookups()
{
    return uniform_lookups;
}

void gfx_contextchanged()
{
    current_known = false;
    builtin_program[0] = 0;
    builtin_program[1] = 0;
    for (int i = 0; i < GFX_MAXSHADERS; i++)
        forget_uniforms(i);
}

// Binds the program and gives the name's location, from the record's cache
// when the name was asked for before on the same program; -1 when the
// handle names no program (nothing is bound then) or the program has no
// such uniform.
static GLint uniform_location(int handle, const char* name)
{
    if (!valid_shader(handle) || name == nullptr)
        return -1;
    GLuint program = GFX_shader[handle].program;
    use_program(program);
    s_uniformcache& cache = uniform_cache[handle];
    if (cache.program != program) {
        cache.program = program;
        cache.count = 0;
    }
    for (int i = 0; i < cache.count; i++) {
        if (strcmp(cache.names[i], name) == 0)
            return cache.locations[i];
    }
    GLint location = lookup_uniform(program, name);
    if (cache.count < kUniformSlots && strlen(name) < (size_t)kUniformNameSize) {
        strcpy(cache.names[cache.count], name);
        cache.locations[cache.count] = location;
        cache.count++;
    }
    return location;
}

void GFX_SetShaderUniform1i(int handle, const char* name, int value)
{
    GLint location = uniform_location(handle, name);
    if (location >= 0)
        glUniform1i(location, value);
}

void GFX_SetShaderUniform1f(int handle, const char* name, float value)
{
    GLint location = uniform_location(handle, name);
    if (location >= 0)
        glUniform1f(location, value);
}

void GFX_SetShaderUniform2f(int handle, const char* name, float a, float b)
{
    GLint location = uniform_location(handle, name);
    if (location >= 0)
        glUniform2f(location, a, b);
}

void GFX_SetShaderUniform3f(int handle, const char* name, float a, float b, float c)
{
    GLint location = uniform_location(handle, name);
    if (location >= 0)
        glUniform3f(location, a, b, c);
}

void GFX_SetShaderUniform4f(int handle, const char* name, float a, float b, float c, float d)
{
    GLint location = uniform_location(handle, name);
    if (location >= 0)
        glUniform4f(location, a, b, c, d);
}
