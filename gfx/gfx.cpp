// Graphics layer on the desktop, OpenGL 2.0 through GLFW and GLEW: the
// window and its fixed-function state, the quad drawn from client arrays,
// and the calls gfx_core.cpp leaves to the backend.

#include "gfx/gfx_internal.h"

// The OpenGL declarations come from gfx_internal.h.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stddef.h>

#include "platform/platform_sys.h"
#include "platform/platform_time.h"

// ---------------------------------------------------------------- module state

const char* vv_default = "#version 120\n"
                         "varying vec2 texCoord;\n"
                         "void main() {\n"
                         "texCoord = gl_MultiTexCoord0.xy;\n"
                         "gl_Position = ftransform();\n"
                         "}";

// Four 8-bit components.
const GLint gfx_bitmapformat = 4;

// ---------------------------------------------------------------- internal functions

#ifdef _WIN32
// GLFW loads XInput for joysticks and frees it in glfwTerminate. Wine's
// XInput runs a thread of its own that can still be inside the library when
// the library is unmapped, and the program then crashes as it ends (seen
// about once in fifteen runs with a core busy). Kept loaded, the library
// goes with the process.
static void keep_xinput_loaded()
{
    static const char* const kNames[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll", "xinput1_2.dll",
                                         "xinput1_1.dll"};
    for (const char* name : kNames) {
        if (platform_pinlibrary(name))
            return;
    }
}
#endif

static GLFWwindow* open_window(int width, int height, const char* title, bool fullscreen)
{
    if (!glfwInit())
        return nullptr;
#ifdef _WIN32
    keep_xinput_loaded();
#endif
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    GLFWwindow* window;
    if (fullscreen) {
        glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
        window = glfwCreateWindow(width, height, title, glfwGetPrimaryMonitor(), nullptr);
    } else {
        window = glfwCreateWindow(width, height, title, nullptr, nullptr);
    }
    if (window == nullptr)
        glfwTerminate();
    return window;
}

// ---------------------------------------------------------------- backend calls

int gfx_wrapmode(int mode)
{
    return mode;
}

// The frame buffer objects of the EXT extension, which OpenGL 2.0 drivers have.
GLuint gfx_newframebuffer(GLuint texture, GLenum* status)
{
    GLuint fbo = 0;
    glGenFramebuffersEXT(1, &fbo);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    *status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    return fbo;
}

void gfx_bindframebuffer(GLuint fbo)
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
}

void gfx_fragmentsource(GLuint shader, const char* text)
{
    glShaderSource(shader, 1, &text, nullptr);
}

// ---------------------------------------------------------------- video and context

int GFX_InitVideo(int width, int height, const char* title, bool fullscreen)
{
    gfx_catchglfwerrors();
    // A display that is busy (a virtual server resetting, a compositor
    // restarting) can refuse one connection; a few tries ride that out.
    const int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts && GFX_window == nullptr; attempt++) {
        if (attempt > 0)
            platform_sleep_until_ns(platform_now_ns() + 250000000ull);
        GFX_window = open_window(width, height, title, fullscreen);
    }
    if (GFX_window == nullptr)
        return -1;

    glfwMakeContextCurrent(GFX_window);
    glfwSwapInterval(1);
    gfx_contextchanged();

    glViewport(0, 0, width, height);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // One unit is one pixel, (0, 0) at the top-left, y growing downwards.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1] + viewport[3], viewport[1], -1, 1);
    gfx_projectionwidth = (float)viewport[2];
    gfx_projectionheight = (float)viewport[3];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    // The entry points of texture units, shaders and frame buffer objects are
    // assumed present on every driver the show targets.
    glewInit();
    return 0;
}

void GFX_CaptureCursor()
{
    glfwSetInputMode(GFX_window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
}

// ---------------------------------------------------------------- quads

void GFX_DrawQuad(float x, float y, float w, float h, float s0, float t0, float s1, float t1)
{
    const GLfloat vertices[12] = {x, y, 0, x + w, y, 0, x + w, y + h, 0, x, y + h, 0};
    const GLfloat texcoords[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, quad_index);
}
