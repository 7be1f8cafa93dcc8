// Graphics layer for the browser: the same interface as gfx.cpp, drawn with
// WebGL 2 (OpenGL ES 3.0) through Emscripten's GLFW. Selected at build time
// by the web build instead of gfx.cpp; both share gfx_core.cpp.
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

#include "gfx/gfx_internal.h"
// The OpenGL declarations come from gfx_internal.h.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stdio.h>

#include <string>

#include "gfx/glslconvert.h"

// ---------------------------------------------------------------- constants

// Attribute locations of vv_default.
enum { kPositionAttribute = 0, kTexCoordAttribute = 1 };

// ---------------------------------------------------------------- module state

const char* vv_default = "#version 300 es\n"
                         "layout(location = 0) in vec2 gfx_position;\n"
                         "layout(location = 1) in vec2 gfx_texcoord;\n"
                         "out vec2 texCoord;\n"
                         "void main() {\n"
                         "texCoord = gfx_texcoord;\n"
                         "gl_Position = vec4(gfx_position, 0.0, 1.0);\n"
                         "}";

// WebGL refuses the internal format 4.
const GLint gfx_bitmapformat = GL_RGBA;

// The quad's vertex buffer (x, y, s, t per corner) and index buffer, bound
// for the whole run.
static GLuint quad_vertices;
static GLuint quad_indices;

// ---------------------------------------------------------------- backend calls

// No clamp-to-border in WebGL (see above).
int gfx_wrapmode(int mode)
{
    return mode == GFX_WRAP_CLAMP_TO_BORDER ? GFX_WRAP_CLAMP_TO_EDGE : mode;
}

GLuint gfx_newframebuffer(GLuint texture, GLenum* status)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    *status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    return fbo;
}

void gfx_bindframebuffer(GLuint fbo)
{
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

// The image's GLSL 1.20, rewritten as GLSL ES 3.00.
void gfx_fragmentsource(GLuint shader, const char* text)
{
    std::string converted = glsl_fragment_to_es300(text);
    const char* es300 = converted.c_str();
    glShaderSource(shader, 1, &es300, nullptr);
}

// ---------------------------------------------------------------- video and context

int GFX_InitVideo(int width, int height, const char* title, bool fullscreen)
{
    // Full screen needs the viewer's gesture in a browser: the page asks
    // for it, not the program.
    (void)fullscreen;
    gfx_catchglfwerrors();
    if (!glfwInit())
        return -1;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GFX_window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (GFX_window == nullptr) {
        if (gfx_glfwerror[0] == 0)
            snprintf(gfx_glfwerror, sizeof gfx_glfwerror, "the browser gave no WebGL 2 context");
        glfwTerminate();
        return -1;
    }
    glfwMakeContextCurrent(GFX_window);
    glfwSwapInterval(1);
    gfx_contextchanged();

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);
    gfx_projectionwidth = (float)width;
    gfx_projectionheight = (float)height;

    glGenBuffers(1, &quad_vertices);
    glBindBuffer(GL_ARRAY_BUFFER, quad_vertices);
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(GLfloat), nullptr, GL_DYNAMIC_DRAW);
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

void GFX_CaptureCursor()
{
    // A captured pointer needs the viewer's gesture; the page hides the
    // cursor over the picture instead.
}

// ---------------------------------------------------------------- quads

void GFX_DrawQuad(float x, float y, float w, float h, float s0, float t0, float s1, float t1)
{
    // The desktop's projection: x from 0 to the width goes from -1 to 1,
    // y from 0 to the height from 1 down to -1.
    const float sx = 2.0f / gfx_projectionwidth, sy = -2.0f / gfx_projectionheight;
    const float left = x * sx - 1.0f, right = (x + w) * sx - 1.0f;
    const float top = y * sy + 1.0f, bottom = (y + h) * sy + 1.0f;
    const GLfloat corners[16] = {left,  top,    s0, t0, right, top,    s1, t0,
                                 right, bottom, s1, t1, left,  bottom, s0, t1};
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof corners, corners);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, (void*)0);
}
