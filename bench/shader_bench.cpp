// Cost of each of the show's shader files as one full-screen pass at
// 1920x1080, median of several draws, each finished before the next (the
// renderer would otherwise drop covered work), against a pass that reads one
// texture. Every unit holds a 1024x1024 picture of noise, so texture reads
// cost what the show's pictures cost. Each file is built with the folder's
// prelude.glsl before it, as the show builds it. Prints one line per file.
//
// usage: shader_bench [folder of .glsl files] [draws per file]

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/catalogue.h"
#include "gfx/gfx.h"
#include "gfx/shaderlog.h"
#include "platform/platform_time.h"

// ---------------------------------------------------------------- constants

static const int kWidth = 1920, kHeight = 1080;
// Carries its own #version line because it is built without the prelude.
static const char* const kTrivialShader = "#version 120\n"
                                          "uniform sampler2D texture0;\n"
                                          "varying vec2 texCoord;\n"
                                          "void main() { gl_FragColor = texture2D(texture0, texCoord); }\n";
// Takes only the file name from each catalogue entry and drops the global, so a shader added to
// the catalogue is measured here with no second list to maintain.
#define SHADER_FILE(file, global) file,
static const char* const kFiles[] = {CATALOGUE_SHADERS(SHADER_FILE)};
#undef SHADER_FILE

// ---------------------------------------------------------------- internal functions

static std::string read_text(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives the same
    // empty string as an empty one, and main reports both as missing.
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// Needs a current context with GLEW initialised. Compile results are not asked for separately: a
// shader that failed to compile makes the link fail too, so the link status covers both and 0
// stands for either failure.
static GLuint build(const char* fragment)
{
    GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
    const char* v = vv_default;
    glShaderSource(vs, 1, &v, nullptr);
    glShaderSource(fs, 1, &fragment, nullptr);
    glCompileShader(vs);
    glCompileShader(fs);
    GLuint p = glCreateProgram();
    glAttachShader(p, fs);
    glAttachShader(p, vs);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// Uniforms of a busy moment: a running scene half way through a transition,
// music at a middling level.
static void set_uniforms(GLuint p)
{
    // glUniform calls act on the program in use, so this comes before them.
    glUseProgram(p);
    char name[16];
    for (int unit = 0; unit < 10; unit++) {
        snprintf(name, sizeof name, "texture%d", unit);
        // Sampler textureN reads unit N, matching the ten units main fills. A name the program
        // lacks has location -1, which glUniform ignores, so one set of values serves every
        // shader.
        glUniform1i(glGetUniformLocation(p, name), unit);
    }
    glUniform2f(glGetUniformLocation(p, "resolution"), (float)kWidth, (float)kHeight);
    glUniform1f(glGetUniformLocation(p, "time"), 20.0f);
    glUniform1i(glGetUniformLocation(p, "state"), 1);
    glUniform1f(glGetUniformLocation(p, "statetime"), 2.0f);
    glUniform3f(glGetUniformLocation(p, "spectrum"), 5.0f, 4.0f, 3.0f);
    glUniform4f(glGetUniformLocation(p, "fft"), 5.0f, 4.0f, 4.0f, 3.0f);
    glUniform3f(glGetUniformLocation(p, "absfft"), 500.0f, 400.0f, 300.0f);
    glUniform1f(glGetUniformLocation(p, "blend"), 0.5f);
    glUniform1f(glGetUniformLocation(p, "timingProgress"), 0.5f);
    glUniform1f(glGetUniformLocation(p, "sintime"), 0.5f);
    glUniform1f(glGetUniformLocation(p, "curvetime"), 0.5f);
    glUniform3f(glGetUniformLocation(p, "color"), 1.0f, 1.0f, 1.0f);
    glUniform1i(glGetUniformLocation(p, "mode"), 1);
    glUniform1f(glGetUniformLocation(p, "value"), 0.5f);
    glUniform1f(glGetUniformLocation(p, "custom"), -85.0f);
}

// Returns the median time in milliseconds. With draws = 9 it draws ten times, keeps nine and
// returns t[4]; an even count gives the upper middle value, t[2] of four. draws must be at least
// 1, or t stays empty and the index is out of range.
static double draw_ms(GLuint program, int draws)
{
    set_uniforms(program);
    std::vector<double> t;
    for (int i = 0; i < draws + 1; i++) {
        double start = platform_now_ms();
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
        // Waits until the GPU is done. Without it the clock would measure only the queueing of the
        // commands.
        glFinish();
        if (i > 0)  // the first draw also compiles the program's code
            t.push_back(platform_now_ms() - start);
    }
    // A program still in use is only marked for deletion, so releasing it here lets main's
    // glDeleteProgram take effect at once.
    glUseProgram(0);
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// ---------------------------------------------------------------- public functions

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : OSKAV_SHADER_DIR;
    int draws = argc > 2 ? atoi(argv[2]) : 9;
    // atoi gives 0 for text that is not a number, which also ends up as one draw.
    if (draws < 1)
        draws = 1;
    if (!glfwInit()) {
        printf("shader_bench: no display\n");
        return 1;
    }
    // The window only supplies a context; drawing goes to the framebuffer object below, so its
    // 64x64 size does not matter.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "shader bench", nullptr, nullptr);
    if (window == nullptr) {
        printf("shader_bench: no OpenGL context\n");
        return 1;
    }
    glfwMakeContextCurrent(window);
    // Needs the current context, and loads the entry points that the framebuffer and shader calls
    // below go through.
    glewInit();

    GLuint target = 0, fbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    // The null pointer reserves storage without filling it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffersEXT(1, &fbo);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target, 0);
    // The viewport starts at the window's size, so it must be widened to the target or only a
    // 64x64 corner would be shaded.
    glViewport(0, 0, kWidth, kHeight);

    std::vector<unsigned char> noise((size_t)1024 * 1024 * 4);
    // A fixed seed gives the same noise on every run, so results can be compared.
    unsigned seed = 1;
    for (auto& b : noise) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. The first step gives 1015568748, whose top byte is 60.
        b = (unsigned char)(seed >> 24);
    }
    // Counting down leaves unit 0 active at the end. Unit 0 also loses its binding to the target
    // here, so no shader reads the texture it is drawing into.
    for (int unit = 9; unit >= 0; unit--) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, t);
        // The default minifying filter expects mipmaps; with only level 0 uploaded the texture
        // would be incomplete and not read the noise.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
    }

    GLuint trivial = build(kTrivialShader);
    // The divisor for every ratio printed below: a 6.0 ms shader against a 1.5 ms floor shows as
    // 4.00x.
    double floor_ms = draw_ms(trivial, draws);
    printf("shader_bench: %dx%d, median of %d draws; trivial pass %.1f ms\n", kWidth, kHeight, draws,
           floor_ms);
    std::string prelude = read_text(dir + "/prelude.glsl");
    for (const char* file : kFiles) {
        std::string text = read_text(dir + "/" + file);
        if (text.empty()) {
            printf("%-28s missing\n", file);
            continue;
        }
        // With no prelude in the folder, each file is built as it stands.
        if (!prelude.empty()) {
            char* joined = gfx_withprelude(text.c_str(), prelude.c_str());
            // The string copies the joined text, so the block can be freed straight after.
            text = joined;
            free(joined);
        }
        GLuint p = build(text.c_str());
        if (p == 0) {
            printf("%-28s does not build\n", file);
            continue;
        }
        double ms = draw_ms(p, draws);
        printf("%-28s %7.1f ms  %5.2fx\n", file, ms, ms / floor_ms);
        glDeleteProgram(p);
    }
    return 0;
}
