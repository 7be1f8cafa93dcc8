// Graphics layer for the browser: the same interface as gfx.cpp, drawn with
// WebGL 2 (OpenGL ES 3.0) through Emscripten's GLFW. Selected at build time
// by the web build instead of gfx.cpp.
//
// What differs from the desktop's OpenGL 2.0 path, and why:
// - No fixed-function state: the quad's corners go to the GPU from a vertex
//   buffer, already turned into clip space with the projection the desktop
//   sets once (one unit a pixel of the first viewport, origin top-left), and
//   the fixed vertex shader vv_default is GLSL ES 3.00.
// - Fragment shaders are GLSL 1.20 in the image; each is rewritten as
//   GLSL ES 3.00 before it is compiled (gfx/glslconvert.h).
// - Textures are stored as GL_RGBA (WebGL refuses the internal format 4).
// - WebGL has no clamp-to-border: a border-clamped picture is clamped to its
//   edge instead. The browser build's pictures of that kind carry a
//   transparent black outermost row and column, where clamping to the edge
//   and to the (transparent black) border sample the same values but for
//   the filter's rounding (tests/web/clamp_test.cpp).
// - The window is the page's canvas at the show's size; the page scales it
//   to the browser window with black bars and goes full screen on request,
//   and hides the cursor over it.

#define GLFW_INCLUDE_ES3
#include <GLFW/glfw3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "gfx/gfx.h"
#include "gfx/glslconvert.h"
#include "gfx/shaderlog.h"

// ---------------------------------------------------------------- constants

// The right and bottom texture coordinates stop just short of the edge; the
// two factors differ on purpose and the shaders are tuned to them.
static const float kRightEdge = 0.99999f;
static const float kBottomEdge = 0.9999f;

static const int kShaderLogSize = 512;
static const int kProgramLogSize = 2048;

// Attribute locations of vv_default.
enum { kPositionAttribute = 0, kTexCoordAttribute = 1 };

// ---------------------------------------------------------------- module state

GLFWwindow* GFX_window = NULL;

s_framebuffer GFX_framebuffers[GFX_MAXFRAMEBUFFERS];
s_framebufferdata GFX_framebufferdata[GFX_MAXFRAMEBUFFERS];
int GFX_numframebuffers = 0;
s_framebuffer* GFX_FrameBuffer = NULL;
const unsigned char quad_index[6] = {0, 3, 2, 0, 2, 1};

s_shader GFX_shader[GFX_MAXSHADERS];
int GFX_numshaders = 0;
// Whether each record's stages compiled and its program linked.
static bool shader_usable[GFX_MAXSHADERS];
// The built-in programs, made on first use; 0 before.
static GLuint builtin_program[2];
const char* vv_default = "#version 300 es\n"
                         "layout(location = 0) in vec2 gfx_position;\n"
                         "layout(location = 1) in vec2 gfx_texcoord;\n"
                         "out vec2 texCoord;\n"
                         "void main() {\n"
                         "texCoord = gfx_texcoord;\n"
                         "gl_Position = vec4(gfx_position, 0.0, 1.0);\n"
                         "}";

// The quad's vertex buffer (x, y, s, t per corner) and index buffer, bound
// for the whole run.
static GLuint quad_vertices;
static GLuint quad_indices;
// The projection's size in pixels: the viewport when the window opened.
static float projection_width = 1;
static float projection_height = 1;

// GLFW's last complaint, for the start-up's failure message.
static char glfw_error[256];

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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.width, bitmap.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 bitmap.pixels);
}

// Prints a shader object's info log when it has one; warnings count too.
static void validateShader(GLuint shader, const char* label)
{
    char log[kShaderLogSize];
    memset(log, 0, sizeof log);
    GLsizei length = 0;
    glGetShaderInfoLog(shader, kShaderLogSize, &length, log);
    if (length > 0)
        printf("Shader %d,%s,compiler error: %s\n", (int)shader, label != NULL ? label : "", log);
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
    glGetShaderInfoLog(shader, size, NULL, log);
}

static void delete_objects(GLuint program, GLuint vertex, GLuint fragment)
{
    glDetachShader(program, fragment);
    glDetachShader(program, vertex);
    glDeleteShader(fragment);
    glDeleteShader(vertex);
    glDeleteProgram(program);
}

// Both stages from their texts; the fragment text is GLSL 1.20 and is
// converted first. Leaves the objects compiled and linked (or not).
static void build_program(const char* vertex, const char* fragment, s_shader* out)
{
    std::string converted = glsl_fragment_to_es300(fragment);
    const char* text = converted.c_str();
    out->vertex = glCreateShader(GL_VERTEX_SHADER);
    out->fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(out->vertex, 1, &vertex, NULL);
    glShaderSource(out->fragment, 1, &text, NULL);
    glCompileShader(out->vertex);
    glCompileShader(out->fragment);
    out->program = glCreateProgram();
    glAttachShader(out->program, out->fragment);
    glAttachShader(out->program, out->vertex);
    glLinkProgram(out->program);
}

static void remember_glfw_error(int code, const char* text)
{
    snprintf(glfw_error, sizeof glfw_error, "%s (GLFW error 0x%x)", text != NULL ? text : "", code);
}

// ---------------------------------------------------------------- video and context

const char* GFX_LastError()
{
    return glfw_error;
}

int GFX_InitVideo(int width, int height, const char* title, bool fullscreen)
{
    // Full screen needs the viewer's gesture in a browser: the page asks
    // for it, not the program.
    (void)fullscreen;
    glfw_error[0] = 0;
    glfwSetErrorCallback(remember_glfw_error);
    if (!glfwInit())
        return -1;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GFX_window = glfwCreateWindow(width, height, title, NULL, NULL);
    if (GFX_window == NULL) {
        if (glfw_error[0] == 0)
            snprintf(glfw_error, sizeof glfw_error, "the browser gave no WebGL 2 context");
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(GFX_window);
    glfwSwapInterval(1);

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);
    projection_width = (float)width;
    projection_height = (float)height;

    glGenBuffers(1, &quad_vertices);
    glBindBuffer(GL_ARRAY_BUFFER, quad_vertices);
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(GLfloat), NULL, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &quad_indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quad_index, quad_index, GL_STATIC_DRAW);
    glEnableVertexAttribArray(kPositionAttribute);
    glEnableVertexAttribArray(kTexCoordAttribute);
    glVertexAttribPointer(kPositionAttribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), (void*)0);
    glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                          (void*)(2 * sizeof(GLfloat)));
    return 0;
}

void GFX_SwapBuffers()
{
    // The browser presents the canvas when the frame's callback returns.
    glfwSwapBuffers(GFX_window);
    glfwPollEvents();
}

double GFX_GetTime()
{
    return glfwGetTime();
}

void GFX_CaptureCursor()
{
    // A captured pointer needs the viewer's gesture; the page hides the
    // cursor over the picture instead.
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
}

void GFX_SetWindowTarget(int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(GFX_window, &fw, &fh);
    if ((fw == width && fh == height) || fw <= 0 || fh <= 0)
        return;
    glViewport(0, 0, fw, fh);
    glClear(GL_COLOR_BUFFER_BIT);
    int w = fw, h = (int)((long long)fw * height / width);
    if (h > fh) {
        h = fh;
        w = (int)((long long)fh * width / height);
    }
    glViewport((fw - w) / 2, (fh - h) / 2, w, h);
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
    if (s == GFX_WRAP_CLAMP_TO_BORDER)
        s = GFX_WRAP_CLAMP_TO_EDGE;
    if (t == GFX_WRAP_CLAMP_TO_BORDER)
        t = GFX_WRAP_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s);
    if (t != 0)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t);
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
    bitmap->textureid = (uint32_t)GFX_CreateTexture(*bitmap);
    printf("bitmap textureid: %d\n", (int)bitmap->textureid);
}

void GFX_DeleteBitmap(s_bitmap* bitmap)
{
    if (bitmap->pixels == NULL)
        return;
    printf("deleting bitmap\n");
    GFX_DeleteTexture(*bitmap);
    free(bitmap->pixels);
    bitmap->pixels = NULL;
    bitmap->textureid = 0;
}

void GFX_DrawPixel(int x, int y, int colour, s_bitmap bitmap)
{
    if (bitmap.pixels == NULL || x < 0 || x >= bitmap.width || y < 0 || y >= bitmap.height)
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

// ---------------------------------------------------------------- frame buffers and quads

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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);

    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    GFX_framebufferdata[n].fbo = fbo;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        printf("glCheckFramebufferStatus: error %p", (void*)(uintptr_t)status);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GFX_numframebuffers++;
    return n;
}

void GFX_SetFrameBuffer(int handle)
{
    if (!valid_framebuffer(handle))
        return;
    GFX_FrameBuffer = &GFX_framebuffers[handle];
    const s_framebufferdata& data = GFX_framebufferdata[GFX_FrameBuffer->index];
    glBindFramebuffer(GL_FRAMEBUFFER, data.fbo);
    glBindTexture(GL_TEXTURE_2D, data.texture);
    glViewport(0, 0, GFX_FrameBuffer->width, GFX_FrameBuffer->height);
}

void GFX_DrawFrameBuffer(int x, int y, int w, int h, int handle)
{
    if (!valid_framebuffer(handle))
        return;
    glBindTexture(GL_TEXTURE_2D, GFX_framebufferdata[handle].texture);
    // A frame buffer's first row is its bottom row: t runs from 1 at the top.
    GFX_DrawQuad((float)x, (float)y, (float)w, (float)h, 0, 1, 1, 0);
}

void GFX_DrawQuad(float x, float y, float w, float h, float s0, float t0, float s1, float t1)
{
    // The desktop's projection: x from 0 to the width goes from -1 to 1,
    // y from 0 to the height from 1 down to -1.
    const float sx = 2.0f / projection_width, sy = -2.0f / projection_height;
    const float left = x * sx - 1.0f, right = (x + w) * sx - 1.0f;
    const float top = y * sy + 1.0f, bottom = (y + h) * sy + 1.0f;
    const GLfloat corners[16] = {left,  top,    s0, t0, right, top,    s1, t0,
                                 right, bottom, s1, t1, left,  bottom, s0, t1};
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof corners, corners);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, (void*)0);
}

// ---------------------------------------------------------------- shader programs

int GFX_InitShader(const char* vertex, const char* fragment)
{
    if (vertex == NULL || fragment == NULL) {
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
    validateShader(record.vertex, "vertexshader");
    validateShader(record.fragment, "fragmentshader");
    validateProgram(record.program);
    shader_usable[n] = compiled(record.vertex) && compiled(record.fragment) && linked(record.program);
    GFX_numshaders++;
    return n;
}

int GFX_ReplaceShader(int handle, const char* vertex, const char* fragment, char* message, int size,
                      int* line)
{
    if (message != NULL && size > 0)
        message[0] = 0;
    if (line != NULL)
        *line = 0;
    if (!valid_shader(handle) || vertex == NULL || fragment == NULL)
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
            glGetProgramInfoLog(fresh.program, sizeof log, NULL, log);
        gfx_firstcomplaint(log, message, size, line);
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
    return 1;
}

int GFX_ShaderUsable(int handle)
{
    return valid_shader(handle) && shader_usable[handle];
}

void GFX_BindBuiltinShader(int which)
{
    static const char* const fragments[2] = {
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
        build_program(vv_default, fragments[which], &objects);
        // The program keeps its stages alive for as long as it lives.
        glDeleteShader(objects.fragment);
        glDeleteShader(objects.vertex);
        glUseProgram(objects.program);
        glUniform1i(glGetUniformLocation(objects.program, "texture0"), 0);
        builtin_program[which] = objects.program;
    }
    glUseProgram(builtin_program[which]);
}

void GFX_DeleteShader(int handle)
{
    if (!valid_shader(handle))
        return;
    const s_shader& record = GFX_shader[handle];
    delete_objects(record.program, record.vertex, record.fragment);
    shader_usable[handle] = false;
}

void GFX_BindShader(int handle)
{
    glUseProgram(valid_shader(handle) ? GFX_shader[handle].program : 0);
}

void GFX_UnbindShader()
{
    glUseProgram(0);
}

// Binds the program and looks the name up anew; -1 when the handle names no
// program (nothing is bound then) or the program has no such uniform.
static GLint uniform_location(int handle, const char* name)
{
    if (!valid_shader(handle))
        return -1;
    GFX_BindShader(handle);
    return glGetUniformLocation(GFX_shader[handle].program, name);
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
