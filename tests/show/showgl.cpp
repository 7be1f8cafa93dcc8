/*
 * Opens one OpenGL context for the test process and reads back what drawing left in it: bindings,
 * uniform values and pixels. OpenContext has to return true before the other OpenGL helpers run,
 * as they work on the current context. The texture helpers put the active unit back.
 */
#include "tests/show/showgl.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace showtest {

bool OpenContext()
{
    // A failure is remembered too, so later calls return false without trying to open the window
    // again.
    static int state = 0;  // 0 not tried, 1 open, -1 failed
    if (state == 0)
        state = GFX_InitVideo(1920, 1080, (char*)"show test", false) == 0 ? 1 : -1;
    return state == 1;
}

GLuint BoundTexture(int unit)
{
    GLint active = ActiveUnit();
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(active);
    return (GLuint)bound;
}

GLint ActiveUnit()
{
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    return active;
}

GLint CurrentProgram()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

float UniformF(int shader, const char* name, int component)
{
    GLuint program = GFX_shader[shader].program;
    GLint location = glGetUniformLocation(program, name);
    // The preset survives when the program has no active uniform of that name, so a misspelt one
    // reads as -12345.
    GLfloat v[4] = {-12345, -12345, -12345, -12345};
    if (location >= 0)
        glGetUniformfv(program, location, v);
    return v[component];
}

int UniformI(int shader, const char* name)
{
    GLuint program = GFX_shader[shader].program;
    GLint location = glGetUniformLocation(program, name);
    GLint v = -12345;
    if (location >= 0)
        glGetUniformiv(program, location, &v);
    return v;
}

GLuint NewTexture()
{
    GLuint t = 0;
    glGenTextures(1, &t);
    GLint active = ActiveUnit();
    glActiveTexture(GL_TEXTURE0 + 15);
    glBindTexture(GL_TEXTURE_2D, t);
    unsigned char px[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(active);
    return t;
}

s_bitmap BitmapOf(GLuint texture)
{
    s_bitmap b = {};
    b.textureid = texture;
    return b;
}

void ReadPixel(int framebuffer, int x, int y, unsigned char rgba[4])
{
    // Frame buffer 0 is bound afterwards, whatever was bound before, so a test that goes on
    // drawing must bind its target again.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GFX_framebufferdata[framebuffer].fbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

}  // namespace showtest
